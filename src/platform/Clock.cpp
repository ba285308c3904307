#include "platform/Clock.h"

#include <chrono>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 elapsedMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

const SystemClock systemClock;
const Clock* installedClock = nullptr;

} // namespace

const Clock& clock()
{
    return installedClock ? *installedClock : systemClock;
}

void setClock(const Clock* c)
{
    installedClock = c;
}

} // namespace platform
