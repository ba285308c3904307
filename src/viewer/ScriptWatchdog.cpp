#include "viewer/ScriptWatchdog.h"

#include <QJSEngine>

#include <algorithm>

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

void ScriptWatchdog::arm(std::chrono::milliseconds budget)
{
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_deadline = deadline;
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
}

std::optional<std::chrono::milliseconds> ScriptWatchdog::remaining()
{
    std::lock_guard lock(m_mutex);
    if (!m_deadline)
        return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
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
        const auto deadline = *m_deadline;
        m_waitingUntil = deadline;
        if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout && m_deadline == deadline) {
            m_deadline.reset();
            m_fired = true;
            m_engine.setInterrupted(true);
        }
    }
}

} // namespace viewer
