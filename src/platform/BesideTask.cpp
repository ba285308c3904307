/*
 * Runs one piece of work on a thread of its own through std::async. The task is registered with
 * its RunThreads for its whole life, and both the destructor and the run's end wait for the work.
 */
#include "platform/BesideTask.h"

#include "platform/Logging.h"

#include <exception>

namespace platform {

BesideTask::BesideTask(RunThreads& run)
    : m_run(run)
{
    m_run.add(*this);
}

BesideTask::~BesideTask()
{
    m_run.remove(*this);
    endBeforeQt();
}

void BesideTask::begin(std::function<void()> work)
{
    const std::lock_guard lock(m_mutex);
    if (!m_done.valid())
        m_done = std::async(std::launch::async, std::move(work)).share();
}

void BesideTask::wait()
{
    // The future is copied under the lock and waited on outside it, so a long wait never blocks
    // begin.
    std::shared_future<void> done;
    {
        const std::lock_guard lock(m_mutex);
        done = m_done;
    }
    if (done.valid())
        done.get();
}

void BesideTask::endBeforeQt()
{
    try {
        wait();
    } catch (const std::exception& e) {
        qCWarning(lcPlatform) << "work beside the start failed:" << e.what();
    } catch (...) {
        qCWarning(lcPlatform) << "work beside the start failed";
    }
}

} // namespace platform
