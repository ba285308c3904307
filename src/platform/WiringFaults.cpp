#include "platform/WiringFaults.h"

#include "platform/Logging.h"
#include "platform/RunObjects.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>

namespace platform::WiringFaults {

namespace {

void logUnwiredOnce(const char* name);

// The run's handler, and the names it logged: any thread may report.
struct Faults {
    QMutex lock;
    Handler handler = &logUnwiredOnce;
    QSet<QByteArray> logged;
};

// Once per name: a hook reached on every request would fill the log.
void logUnwiredOnce(const char* name)
{
    Faults& faults = runObject<Faults>();
    const QByteArray key(name);
    {
        const QMutexLocker lock(&faults.lock);
        if (faults.logged.contains(key))
            return;
        faults.logged.insert(key);
    }
    qCWarning(lcPlatform) << "not wired:" << name;
}

} // namespace

Handler setHandler(Handler handler)
{
    Faults& faults = runObject<Faults>();
    const QMutexLocker lock(&faults.lock);
    const Handler before = faults.handler;
    faults.handler = handler ? handler : &logUnwiredOnce;
    return before;
}

void report(const char* name)
{
    Faults& faults = runObject<Faults>();
    Handler handler = nullptr;
    {
        const QMutexLocker lock(&faults.lock);
        handler = faults.handler;
    }
    handler(name);
}

} // namespace platform::WiringFaults
