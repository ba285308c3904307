#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

class QJSEngine;

namespace viewer {

/// Interrupts a script engine whose script runs past a deadline, or whose run
/// lets the program grow by more than a cap. The script runs on the UI thread
/// and keeps it busy, so the watch runs on a thread of its own and uses the
/// engine's thread-safe interrupt.
class ScriptWatchdog {
public:
    explicit ScriptWatchdog(QJSEngine& engine);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    /// Starts (or restarts) the watch: after `budget` the engine is interrupted.
    void arm(std::chrono::milliseconds budget);
    /// The growth of the program's resident memory that a watched run may
    /// cause, counted from the watch's first look after arm(); 0 for no cap.
    /// While a run with a cap is watched, the watch looks every
    /// `MemoryCheckInterval`, so one step of the script (one string built) may
    /// still complete past the cap before the interrupt lands.
    void setGrowthCap(std::int64_t bytes);
    static constexpr std::chrono::milliseconds MemoryCheckInterval {5};
    /// The program's resident memory in bytes (0 where it cannot be read).
    static std::int64_t residentBytes();
    /// Stops the watch; an interrupt already sent stays sent.
    void disarm();
    /// The time left until the interrupt; nothing when the watch is not running.
    std::optional<std::chrono::milliseconds> remaining();
    /// Whether the last watch ended in an interrupt.
    bool fired() const { return m_fired.load(); }

private:
    void run();
    bool grownPastCap();

    QJSEngine& m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // The deadline the watch sleeps until; nothing while it sleeps without one.
    std::optional<std::chrono::steady_clock::time_point> m_waitingUntil;
    bool m_stop = false;
    std::int64_t m_growthCap = 0;
    // Each arm() starts a run; its baseline is taken at the watch's first look.
    std::uint64_t m_run = 0;
    std::uint64_t m_baselineRun = 0;
    std::int64_t m_baseline = 0;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace viewer
