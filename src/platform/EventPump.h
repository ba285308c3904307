#pragma once

#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

class QObject;
class QWindow;

namespace platform {

/// The program's one way to let pending events run inside a long step (a
/// print, a request, a save): paint, timers and network go on, what the user
/// does waits. Only a window a run declared as its own (its "Abbrechen") gets
/// input meanwhile, and only while it is the application-modal window, so Qt's
/// modality keeps every other window out of reach.
class EventPump {
public:
    /// Runs the events pending now.
    static void letEventsRun();
    /// Runs events for up to `ms` milliseconds, waiting for one if none is pending.
    static void waitForEvents(int ms);
    /// Runs `loop` until it quits, under the same rule.
    static void runUntilQuit(QEventLoop& loop);
    /// The flags every pump of the program uses now.
    static QEventLoop::ProcessEventsFlags flags();

    /// A pump for a loop of many small steps (the fields of a form): lets
    /// events run at most every 30 ms, since running them after every step
    /// would cost more than the steps themselves.
    EventPump();
    void letEventsRunIfDue();

private:
    QElapsedTimer m_clock;
};

/// Held by a run (a print, an order, a save, a transfer) from its first step
/// to its last. While one is held, the pump lets no user input through except
/// to the run's own window; what the user did meanwhile is dropped when the
/// last run ends, never replayed onto a window the run has changed. Runs nest.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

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

} // namespace platform
