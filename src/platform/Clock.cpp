/*
 * Chooses the run's clock: setClock stores a non-owning pointer in a per-run ClockSeam, and
 * clock() returns it, or a static system clock when it is null.
 */
#include "platform/Clock.h"

#include "platform/RunObjects.h"

#include <chrono>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override
    {
        // Only differences of two readings mean anything: steady_clock never goes back and its
        // epoch is unspecified.
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

const SystemClock systemClock;
// The run's clock, when one is installed.
struct ClockSeam {
    const Clock* installed = nullptr;
};

} // namespace

const Clock& clock()
{
    const Clock* installed = runObject<ClockSeam>().installed;
    return installed ? *installed : systemClock;
}

void setClock(const Clock* c)
{
    runObject<ClockSeam>().installed = c;
}

} // namespace platform
