#include "platform/ui/FocusCheck.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform::FocusCheck {

namespace {

/// Holds a field's check as its child, so it goes with the field.
class Check final : public QObject {
public:
    Check(QWidget* field, std::function<bool()> check) : QObject(field), run(std::move(check))
    {
        setObjectName(QStringLiteral("FocusCheck"));
    }
    std::function<bool()> run;
};

Check* checkOf(QWidget* field)
{
    return field ? field->findChild<Check*>(QStringLiteral("FocusCheck"), Qt::FindDirectChildrenOnly) : nullptr;
}

const char* const PassesFreely = "focusCheckPassesFreely";

bool g_running = false;

bool runCheck(QWidget* field)
{
    Check* check = checkOf(field);
    if (!check || g_running)
        return true;
    g_running = true;
    const QPointer<QWidget> guard(field);
    const bool ok = check->run();
    // Putting the focus back leaves the field the user went to: its check
    // must not run, or two refusing fields would pass the focus to and fro.
    if (!ok && guard)
        guard->setFocus(Qt::OtherFocusReason);
    g_running = false;
    return ok;
}

void watchFocus()
{
    static bool connected = false;
    if (connected || !qApp)
        return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        // Leaving the window (another program, a message box) is no change of field.
        if (old && now && old->window() == now->window() && !now->property(PassesFreely).toBool())
            runCheck(old);
    });
}

} // namespace

void attach(QWidget* field, std::function<bool()> check)
{
    delete checkOf(field);
    new Check(field, std::move(check));
    watchFocus();
}

bool checkFocused(QWidget* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !window || focused->window() != window->window())
        return true;
    return runCheck(focused);
}

void passFreely(QWidget* control)
{
    if (control)
        control->setProperty(PassesFreely, true);
}

} // namespace platform::FocusCheck
