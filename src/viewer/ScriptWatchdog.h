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

/// Interrupts a script engine whose script runs past a deadline, or whose runs
/// together let the program grow by more than a cap. The script runs on the
/// UI thread and keeps it busy, so the watch runs on a thread of its own and
/// uses the engine's thread-safe interrupt.
///
/// The growth is counted over every run of the engine's life, each from its
/// arm() to its disarm(): scripts that each keep a large value stay below
/// any cap one by one, and what the program grew outside the runs (pages
/// drawn, files read) is not theirs.
class ScriptWatchdog {
public:
    explicit ScriptWatchdog(QJSEngine& engine);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog&) = delete;
    ScriptWatchdog& operator=(const ScriptWatchdog&) = delete;

    /// Starts (or restarts) the watch: after `budget` the engine is interrupted.
    void arm(std::chrono::steady_clock::duration budget);
    /// The growth of the program's resident memory that the engine's runs
    /// may cause together (see above); 0 for no cap. Set before arm(). While
    /// a run with a cap is watched, the watch looks every
    /// `MemoryCheckInterval`, so one step of the script (one string built) may
    /// still complete past the cap before the interrupt lands.
    void setGrowthCap(std::int64_t bytes);
    static constexpr std::chrono::milliseconds MemoryCheckInterval {5};
    /// The program's resident memory in bytes (0 where it cannot be read).
    static std::int64_t residentBytes();
    /// Stops the watch; an interrupt already sent stays sent.
    void disarm();
    /// The time left until the interrupt, to the clock's own precision (a
    /// time carried over many short runs must not lose a millisecond on
    /// each); nothing when the watch is not running.
    std::optional<std::chrono::steady_clock::duration> remaining();
    /// Whether the last watch ended in an interrupt.
    bool fired() const { return m_fired.load(); }
    /// Whether the runs so far have grown the program past the cap (the last
    /// interrupt, if any, was for memory).
    bool pastGrowthCap();
    /// Starts the count of growth anew (the runs that took the memory will not
    /// run again).
    void forgiveGrowth();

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
    // The resident size at the running run's arm(); 0 when no run with a cap
    // is watched.
    std::int64_t m_baseline = 0;
    // What the finished runs grew the program by, together.
    std::int64_t m_grown = 0;
    bool m_pastCap = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

} // namespace viewer
