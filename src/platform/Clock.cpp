#include "platform/Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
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
