#include "platform/WiringFaults.h"

#include "platform/Logging.h"

#include <QByteArray>
#include <QSet>

namespace platform::WiringFaults {

namespace {

// Once per name: a hook reached on every request would fill the log.
void logUnwiredOnce(const char* name)
{
    static QSet<QByteArray> reported;
    const QByteArray key(name);
    if (reported.contains(key))
        return;
    reported.insert(key);
    qCWarning(lcPlatform) << "not wired:" << name;
}

Handler g_wiringFaultHandler = &logUnwiredOnce;

} // namespace

Handler setHandler(Handler handler)
{
    const Handler before = g_wiringFaultHandler;
    g_wiringFaultHandler = handler ? handler : &logUnwiredOnce;
    return before;
}

void report(const char* name)
{
    g_wiringFaultHandler(name);
}

} // namespace platform::WiringFaults
