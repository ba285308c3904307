#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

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
/// reach. The windows it holds show the busy pointer. What the user did
/// meanwhile is dropped when the hold ends, never replayed onto a window the
/// run has changed, and the user hears the system's sign for it. Runs nest.
///
/// A dialog or box that waits for the user inside a run (`UserWait`) ends the
/// hold until it is answered: the runs that go on under it (its own requests)
/// hold the window again, each span by itself.
///
/// The pump's calls are members, so no code can let events run without a run
/// holding the window. A guard on another thread than the window's (a helper
/// thread's wait) is no run of the window: its members run that thread's own
/// events and it touches nothing of the window's.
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

    /// True while a run of the window is under way, a dialog it waits on
    /// included: a close the program's own code asks for waits for it.
    static bool active();
    /// Lets the user reach `window` (the run's progress window with its
    /// "Abbrechen") while it is shown application-modal; cleared when the
    /// run's hold ends or by nullptr.
    static void letInputReach(QWindow* window);
    /// The window `letInputReach` named, while the hold that it belongs to lasts.
    static QWindow* inputWindow();
    /// Calls `then` once no run holds the window (at once, queued, if none does).
    /// A second call for the same `context` replaces the first; nothing is
    /// called once `context` is gone.
    static void whenIdle(QObject* context, std::function<void()> then);

private:
    /// Taken on the window's thread: a run of the window.
    bool m_window;
};

/// Held while a dialog or a box waits for the user (the show-modal and prompt
/// seams hold one around their loop). The run it opens in stops holding the
/// window meanwhile: input made up to here is refused, the dialog takes the
/// user's input as it would outside a run, and a close of a window the dialog
/// blocks is ignored as on every desktop. A close held before the dialog came
/// up is dropped with it: the dialog's "Abbrechen" never ends the program.
/// Nests, and does nothing off the window's thread.
class UserWait {
public:
    UserWait();
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

private:
    bool m_window;
    int m_base = 0;
    QPointer<QWindow> m_inputWindow;
    QPointer<QWindow> m_host;
};

/// The sign given when the user's click or key is refused because a run
/// held the window: a role (`platform::role`) of whoever gives it (the Qt
/// seams register the system's beep, `installQtSeams`); none while nobody
/// registered one. Each is given at most once in 300 ms, so a burst of typing is one sign.
class RefusalSign {
public:
    static constexpr const char* kRoleName = "RefusalSign";
    class Nothing;
    virtual ~RefusalSign() = default;
    virtual void give() = 0;

    /// When the pump gave this sign last; invalid before its first.
    QElapsedTimer lastGiven;
};

class RefusalSign::Nothing final : public RefusalSign {
public:
    void give() override {}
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
