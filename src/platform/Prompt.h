#pragma once

#include <QString>

namespace platform {

/// Button, icon and default-button flags of a message box, with the values the
/// system's callers combine ("vbYesNo + vbQuestion").
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton1 = 0,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};

/// The button the user chose.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

/// What a message box shows: title, text (lines separated by CR LF or LF) and
/// the combined style flags. The text is shown as plain text, never as rich
/// text: it may come from a form, a file or a server.
struct PromptRequest {
    QString title;
    QString text;
    int style = vbOKOnly;
    /// The caption of a check box below the text; empty: no check box.
    QString checkBox;

    int buttons() const { return style & 0x7; }
    int icon() const { return style & 0x70; }
    int defaultButton() const { return (style & 0x300) >> 8; }
};

/// Seam for every message box and question. Production installs the Qt box;
/// tests install a scripted double that answers and records what was shown.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual int ask(const PromptRequest& request) = 0;
    /// The same for a box with a check box (`request.checkBox`): `ticked`
    /// tells whether the user left it ticked. A prompt that shows no check box
    /// leaves it unticked.
    virtual int askWithCheckBox(const PromptRequest& request, bool& ticked)
    {
        ticked = false;
        return ask(request);
    }
};

/// The installed prompt; without one, a headless default that logs the text and
/// answers with the box's default button.
Prompt& prompt();

/// Installs a prompt (nullptr restores the headless default). The caller keeps
/// ownership and must uninstall it before destroying it.
void setPrompt(Prompt* prompt);

/// The answer a box gives without a user: its default button.
int defaultAnswer(int style);

/// Shows a message box through the seam. An empty title becomes the program's
/// name, as the system's boxes do.
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = QString());

/// The same with a check box captioned `checkBox` below the text; `ticked`
/// tells whether the user ticked it.
int MsgBoxWithCheckBox(const QString& text, int style, const QString& title, const QString& checkBox, bool& ticked);

} // namespace platform
