#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class QJSEngine;

namespace viewer {

/// Interrupts a script engine whose script runs past a deadline. The script
/// runs on the UI thread and keeps it busy, so the watch runs on a thread of
/// its own and uses the engine's thread-safe interrupt.
class ScriptWatchdog {
public:
    explicit ScriptWatchdog(QJSEngine& engine);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    /// Starts (or restarts) the watch: after `budget` the engine is interrupted.
    void arm(std::chrono::milliseconds budget);
    /// Stops the watch; an interrupt already sent stays sent.
    void disarm();
    /// The time left until the interrupt; nothing when the watch is not running.
    std::optional<std::chrono::milliseconds> remaining();
    /// Whether the last watch ended in an interrupt.
    bool fired() const { return m_fired.load(); }

private:
    void run();

    QJSEngine& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // The deadline the watch sleeps until; nothing while it sleeps without one.
    std::optional<std::chrono::steady_clock::time_point> m_waitingUntil;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace viewer
