#pragma once

#include <functional>
#include <future>
#include <mutex>

namespace platform {

/// Work that runs beside its caller on a thread of its own, begun at most once,
/// that any thread may wait for. The work's state waits for its thread when it
/// goes, so a process that ends at once does not leave the thread running
/// while it tears down.
class BesideTask {
public:
    /// Begins `work` unless this task was begun already.
    void begin(std::function<void()> work);
    /// Returns once the begun work is done; at once if none was begun.
    void wait();

private:
    std::mutex m_mutex;
    std::shared_future<void> m_done;
};

} // namespace platform
