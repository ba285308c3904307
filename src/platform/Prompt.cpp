/*
 * Routes every message box through one replaceable prompt held in a run object. prompt() hands out
 * the installed prompt or, without one, a headless prompt that logs the text and answers with the
 * default button. MsgBox and MsgBoxWithCheckBox build the request and pass it on.
 */
#include "platform/Prompt.h"
#include "platform/Logging.h"
#include "platform/RunObjects.h"

#include <QDebug>

namespace platform {
namespace {

class HeadlessPrompt final : public Prompt {
public:
    int ask(const PromptRequest& request) override
    {
        qCWarning(lcPlatform).noquote() << "Meldung ohne Bildschirm:" << request.title << "-" << request.text;
        return defaultAnswer(request.style);
    }
};

// The run's prompt: the one installed, else the headless one.
struct PromptSeam {
    HeadlessPrompt headless;
    Prompt* installed = nullptr;
};

} // namespace

Prompt& prompt()
{
    PromptSeam& seam = runObject<PromptSeam>();
    return seam.installed ? *seam.installed : seam.headless;
}

void setPrompt(Prompt* p)
{
    runObject<PromptSeam>().installed = p;
}

int defaultAnswer(int style)
{
    // Rows are the button sets 0 to 5 and columns the default button 1 to 3. For example, vbYesNo
    // + vbDefaultButton2 = 260 gives row 4, column 1, which is vbNo.
    static const int answers[6][3] = {
        {vbOK, vbOK, vbOK},
        {vbOK, vbCancel, vbCancel},
        {vbAbort, vbRetry, vbIgnore},
        {vbYes, vbNo, vbCancel},
        {vbYes, vbNo, vbNo},
        {vbRetry, vbCancel, vbCancel},
    };
    const int buttons = style & 0x7;
    const int index = (style & 0x300) >> 8;
    // Button sets above 5 give vbOK, and default-button bits of 3 fall back to the first button.
    if (buttons > 5)
        return vbOK;
    return answers[buttons][index > 2 ? 0 : index];
}

int MsgBox(const QString& text, int style, const QString& title)
{
    PromptRequest request;
    request.title = title.isEmpty() ? QStringLiteral("Ferrovant") : title;
    request.text = text;
    request.style = style;
    return prompt().ask(request);
}

int MsgBoxWithCheckBox(const QString& text, int style, const QString& title, const QString& checkBox, bool& ticked)
{
    PromptRequest request;
    request.title = title.isEmpty() ? QStringLiteral("Ferrovant") : title;
    request.text = text;
    request.style = style;
    request.checkBox = checkBox;
    ticked = false;
    return prompt().askWithCheckBox(request, ticked);
}

} // namespace platform
