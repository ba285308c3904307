#include "platform/ui/FocusCheck.h"

#include "platform/RunObjects.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform::FocusCheck {

namespace {

using detail::Check;

Check* checkOf(QWidget* field)
{
    return field ? field->findChild<Check*>(QStringLiteral("FocusCheck"), Qt::FindDirectChildrenOnly) : nullptr;
}

const char* const PassesFreely = "focusCheckPassesFreely";

// The run's watch of the focus, on the window's thread.
struct FocusWatch {
    FocusWatch() = default;
    FocusWatch(const FocusWatch&) = delete;
    FocusWatch& operator=(const FocusWatch&) = delete;
    ~FocusWatch() { QObject::disconnect(connection); }

    // A check is running: the focus it puts back runs none.
    bool running = false;
    QMetaObject::Connection connection;
};

bool runCheck(QWidget* field)
{
    Check* check = checkOf(field);
    FocusWatch& watch = runObject<FocusWatch>();
    if (!check || watch.running)
        return true;
    watch.running = true;
    const QPointer<QWidget> guard(field);
    const bool ok = check->run();
    // Putting the focus back leaves the field the user went to: its check
    // must not run, or two refusing fields would pass the focus to and fro.
    if (!ok && guard)
        guard->setFocus(Qt::OtherFocusReason);
    runObject<FocusWatch>().running = false;
    return ok;
}

void watchFocus()
{
    FocusWatch& watch = runObject<FocusWatch>();
    if (watch.connection || !qApp)
        return;
    watch.connection = QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        // Leaving the window (another program, a message box) is no change of field.
        if (old && now && old->window() == now->window() && !now->property(PassesFreely).toBool())
            runCheck(old);
    });
}

} // namespace

namespace detail {

Check::Check(QWidget* field)
{
    delete checkOf(field);
    setParent(field);
    setObjectName(QStringLiteral("FocusCheck"));
    watchFocus();
}

} // namespace detail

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
