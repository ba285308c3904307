#include "platform/BesideTask.h"

namespace platform {

void BesideTask::begin(std::function<void()> work)
{
    const std::lock_guard lock(m_mutex);
    if (!m_done.valid())
        m_done = std::async(std::launch::async, std::move(work)).share();
}

void BesideTask::wait()
{
    std::shared_future<void> done;
    {
        const std::lock_guard lock(m_mutex);
        done = m_done;
    }
    if (done.valid())
        done.wait();
}

} // namespace platform
