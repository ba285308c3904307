#pragma once

#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

class QObject;
class QWindow;

namespace platform {

/// Held by a run (a print, an order, a save, a transfer, a request, a start
/// step) from its first step to its last, and the program's one way to let
/// pending events run meanwhile: paint, timers and network go on, what the
/// user does waits. Only a window a run declared as its own (its
/// "Abbrechen") gets input meanwhile, and only while it is the
/// application-modal window, so Qt's modality keeps every other window out of
/// reach. What the user did meanwhile is dropped when the last run ends,
/// never replayed onto a window the run has changed. Runs nest.
///
/// The pump's calls are members, so no code can let events run without a run
/// holding the window. Only the window's thread holds it: a run taken on a
/// helper thread lets that thread's own events run and nothing else.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    /// Runs the events pending now.
    void letEventsRun() const;
    /// Runs events for up to `ms` milliseconds, waiting for one if none is pending.
    void waitForEvents(int ms) const;
    /// Runs `loop` until it quits, under the same rule.
    void runUntilQuit(QEventLoop& loop) const;

    /// True while any run holds the window.
    static bool active();
    /// Lets the user reach `window` (the run's progress window with its
    /// "Abbrechen") while it is shown application-modal; cleared when the last
    /// run ends or by nullptr.
    static void letInputReach(QWindow* window);
    /// Calls `then` once no run holds the window (at once, queued, if none does).
    /// A second call for the same `context` replaces the first; nothing is
    /// called once `context` is gone.
    static void whenIdle(QObject* context, std::function<void()> then);
};

/// A pump for a loop of many small steps (the fields of a form) inside a run:
/// lets events run at most every 30 ms, since running them after every step
/// would cost more than the steps themselves.
class EventPump {
public:
    explicit EventPump(const RunGuard& run);
    void letEventsRunIfDue();

    /// The flags every pump of the program uses now.
    static QEventLoop::ProcessEventsFlags flags();

private:
    const RunGuard& m_run;
    QElapsedTimer m_clock;
};

} // namespace platform
