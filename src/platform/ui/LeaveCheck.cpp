#include "platform/ui/LeaveCheck.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// One guard for all fields: a message box of one check moves the focus and
// must not start the check of another field.
bool g_checking = false;

} // namespace

void checkOnLeave(QWidget* field, std::function<bool()> check)
{
    QPointer<QWidget> watched(field);
    QObject::connect(qApp, &QApplication::focusChanged, field,
                     [watched, check = std::move(check)](QWidget* old, QWidget* now) {
                         if (g_checking || !watched || old != watched.data() || !now
                             || now->window() != watched->window())
                             return;
                         g_checking = true;
                         const bool ok = check();
                         g_checking = false;
                         if (!ok && watched)
                             watched->setFocus(Qt::OtherFocusReason);
                     });
}

} // namespace platform
