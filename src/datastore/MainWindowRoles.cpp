#include "datastore/MainWindowRoles.h"

#include "datastore/Logging.h"

#include <QSet>

namespace MainWindow {

namespace {

// Before the window loads and in a program built without it, a caller that
// reaches a role would have done nothing unseen; now it leaves one line in
// the log per role, and the run goes on as before.
void logMissingRole(const char* role)
{
    static QSet<QByteArray> reported;
    const QByteArray name(role);
    if (reported.contains(name))
        return;
    reported.insert(name);
    qCWarning(lcDatastore) << "main-window role not registered:" << role;
}

MissingRoleHandler g_handler = &logMissingRole;

} // namespace

MissingRoleHandler setMissingRoleHandler(MissingRoleHandler handler)
{
    const MissingRoleHandler before = g_handler;
    g_handler = handler ? handler : &logMissingRole;
    return before;
}

void reportMissingRole(const char* role)
{
    g_handler(role);
}

} // namespace MainWindow
