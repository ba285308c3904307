#pragma once

#include "platform/RunThreads.h"

#include <functional>
#include <future>
#include <mutex>

namespace platform {

/// Work that runs beside its caller on a thread of its own, begun at most
/// once, that any thread may wait for. Its run's `RunThreads` ends it before
/// the application object goes (it waits for the work there), and the task's
/// own end waits for it in any case, so no thread of it outlives its owner.
class BesideTask final : public EndsBeforeQt {
public:
    /// A task of `run`, which ends it.
    explicit BesideTask(RunThreads& run);
    /// Waits for the work begun and takes the task out of its run.
    ~BesideTask();
    BesideTask(const BesideTask&) = delete;
    BesideTask& operator=(const BesideTask&) = delete;

    /// Begins `work` unless this task was begun already.
    void begin(std::function<void()> work);
    /// Returns once the begun work is done; at once if none was begun. What
    /// the work threw is thrown here, to every thread that waits.
    void wait();
    /// Waits as `wait` does; what the work threw goes to the log.
    void endBeforeQt() override;

private:
    RunThreads& m_run;
    std::mutex m_mutex;
    std::shared_future<void> m_done;
};

} // namespace platform
