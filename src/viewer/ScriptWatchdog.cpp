#include "viewer/ScriptWatchdog.h"

#include <QJSEngine>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace viewer {

ScriptWatchdog::ScriptWatchdog(QJSEngine& engine)
    : m_engine(engine)
    , m_thread([this] { run(); })
{
}

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ScriptWatchdog::arm(std::chrono::steady_clock::duration budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_deadline = deadline;
        // One read of a small file per run: the run's own growth is what is
        // counted, so its start must be known before it allocates.
        m_baseline = m_growthCap > 0 ? residentBytes() : 0;
        m_fired = false;
        wake = !m_waitingUntil || deadline < *m_waitingUntil;
    }
    // A form runs many short scripts one after another (a format for every
    // field shown): waking the watch for each would cost more than the
    // scripts. It is woken only when it sleeps past the new deadline.
    if (wake)
        m_wake.notify_all();
}

void ScriptWatchdog::disarm()
{
    // The watch wakes at the deadline it waits for, finds it gone and sleeps on.
    std::lock_guard lock(m_mutex);
    m_deadline.reset();
    if (m_baseline > 0) {
        // Memory a run gave back (a collection) counts against what earlier
        // runs took, never below nothing.
        m_grown = std::max<std::int64_t>(0, m_grown + residentBytes() - m_baseline);
        m_baseline = 0;
        m_pastCap = m_pastCap || m_grown > m_growthCap;
    }
}

bool ScriptWatchdog::pastGrowthCap()
{
    std::lock_guard lock(m_mutex);
    return m_pastCap;
}

void ScriptWatchdog::forgiveGrowth()
{
    std::lock_guard lock(m_mutex);
    m_grown = 0;
    m_pastCap = false;
}

std::optional<std::chrono::steady_clock::duration> ScriptWatchdog::remaining()
{
    std::lock_guard lock(m_mutex);
    if (!m_deadline)
        return std::nullopt;
    return std::max(*m_deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
}

void ScriptWatchdog::setGrowthCap(std::int64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_growthCap = std::max<std::int64_t>(bytes, 0);
}

std::int64_t ScriptWatchdog::residentBytes()
{
    // The second number of statm is the resident set in pages; one read of a
    // small file, so cheap enough to repeat every few milliseconds.
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const char* p = text;
    while (*p && *p != ' ')
        ++p;
    std::int64_t pages = 0;
    for (++p; *p >= '0' && *p <= '9'; ++p)
        pages = pages * 10 + (*p - '0');
    return pages * ::sysconf(_SC_PAGESIZE);
}

bool ScriptWatchdog::grownPastCap()
{
    if (m_growthCap <= 0 || m_baseline <= 0)
        return false;
    if (m_grown + residentBytes() - m_baseline > m_growthCap)
        m_pastCap = true;
    return m_pastCap;
}

void ScriptWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_deadline) {
            m_waitingUntil.reset();
            m_wake.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= *m_deadline || grownPastCap()) {
            m_deadline.reset();
            m_fired = true;
            m_engine.setInterrupted(true);
            continue;
        }
        // A run with a memory cap is looked at often: a script can take
        // gigabytes well within its time.
        const auto wakeAt = m_growthCap > 0 ? std::min(*m_deadline, now + MemoryCheckInterval) : *m_deadline;
        m_waitingUntil = wakeAt;
        m_wake.wait_until(lock, wakeAt);
    }
}

} // namespace viewer
