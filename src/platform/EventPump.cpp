#include "platform/EventPump.h"

#include "platform/BusyPointer.h"
#include "platform/Logging.h"
#include "platform/Roles.h"
#include "platform/RunObjects.h"
#include "platform/WindowThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A time the last holds held the window, by the window system's clock: a
// click made then can reach the program long after its run ended (on X it
// may still wait in the connection), and must not land then either.
struct HeldSpan {
    quint32 from = 0;
    quint32 to = 0;
};

// Which clock the window system's input events carry.
enum class InputClock { Unknown,
                        XServer,
                        Compositor,
                        QtStamps };

class WindowSystemGate;

// The window's run state, read and written on the window's thread only: a
// guard taken elsewhere touches none of it, and the static members check
// (WindowThread::expect).
struct PumpState {
    PumpState() = default;
    PumpState(const PumpState&) = delete;
    PumpState& operator=(const PumpState&) = delete;
    ~PumpState();

    int runs = 0;
    // runs when the innermost dialog that waits for the user came up (0:
    // none): the runs above it hold the window.
    int waitBase = 0;
    QPointer<QWindow> inputWindow;
    // The modal window up when the hold began: a dialog the run goes inside,
    // which blocks the other windows for its own sake, not for the run's.
    QPointer<QWindow> holdHost;
    // The calls waiting for the window to be idle, each in a timer of its
    // context's, started when the last run ends.
    std::vector<QPointer<QTimer>> whenIdle;
    std::vector<QPointer<QWindow>> heldCloses;
    // The busy pointer of the hold.
    std::optional<BusyPointer> busy;
    std::array<HeldSpan, 32> spans {};
    std::size_t nextSpan = 0;
    quint32 holdFrom = 0;
    // The window system's clock (windowSystemNow) and, on X, when it was last asked.
    InputClock clock = InputClock::Unknown;
    QElapsedTimer sinceAsked;
    quint32 asked = 0;
    std::unique_ptr<WindowSystemGate> gate;
};

PumpState& state()
{
    return runObject<PumpState>();
}

bool holding()
{
    const PumpState& pump = state();
    return pump.runs > pump.waitBase;
}

bool guiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The window system's clock, the one its input events carry: the X server's
// time on X, the compositor's on Wayland, else the time Qt stamps the events
// with. 0 while unknown.
quint32 windowSystemNow()
{
    PumpState& pump = state();
    InputClock& clock = pump.clock;
    if (clock == InputClock::Unknown) {
        const QString platform = QGuiApplication::platformName();
        if (platform.isEmpty())
            return 0;
        clock = platform == QLatin1String("xcb")            ? InputClock::XServer
            : platform.startsWith(QLatin1String("wayland")) ? InputClock::Compositor
                                                            : InputClock::QtStamps;
    }
    if (clock == InputClock::QtStamps) {
        const QElapsedTimer& stamps = QWindowSystemInterfacePrivate::eventTime;
        return stamps.isValid() ? quint32(stamps.elapsed()) : 0;
    }
    if (clock == InputClock::Compositor) {
        // Wayland has no request for the compositor's time; weston, mutter,
        // kwin and wlroots stamp input with the monotonic clock's
        // milliseconds, the clock QElapsedTimer reads.
        QElapsedTimer monotonic;
        monotonic.start();
        return quint32(monotonic.msecsSinceReference());
    }
    // Asking the server costs a round trip and touches the root window: it
    // is asked now and then, the time between counted here.
    QElapsedTimer& sinceAsked = pump.sinceAsked;
    quint32& asked = pump.asked;
    if (!sinceAsked.isValid() || sinceAsked.elapsed() > 10000) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        QScreen* screen = QGuiApplication::primaryScreen();
        const quint32 server = native && screen
            ? quint32(reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", screen)))
            : 0;
        if (server != 0) {
            asked = server;
            sinceAsked.start();
        }
    }
    return sinceAsked.isValid() ? asked + quint32(sinceAsked.elapsed()) : 0;
}

// Whether input the window system stamped `timestamp` was made while a run
// held the window.
bool madeWhileHeld(ulong timestamp)
{
    const auto at = quint32(timestamp);
    if (at == 0)
        return false;
    for (const HeldSpan& span : state().spans) {
        // Modulo the clock's 32 bits: the X server's time wraps after 49 days.
        if (span.to != span.from && quint32(at - span.from) < quint32(span.to - span.from))
            return true;
    }
    return false;
}

void giveRefusalSign()
{
    if (!hasRole<RefusalSign>())
        return;
    RefusalSign& sign = role<RefusalSign>();
    if (sign.lastGiven.isValid() && sign.lastGiven.elapsed() < 300)
        return;
    sign.lastGiven.start();
    sign.give();
}

bool carriesTimestamp(int type)
{
    using W = QWindowSystemInterfacePrivate;
    switch (type) {
    case W::Mouse:
    case W::Wheel:
    case W::Key:
    case W::Touch:
    case W::Tablet:
    case W::TabletEnterProximity:
    case W::TabletLeaveProximity:
#ifndef QT_NO_GESTURES
    case W::Gesture:
#endif
        return true;
    default:
        return false;
    }
}

// A click or a key the user meant to act: what the refusal answers with its
// sign (a move or a release was no act of its own).
bool isPress(const QWindowSystemInterfacePrivate::WindowSystemEvent* event)
{
    using W = QWindowSystemInterfacePrivate;
    switch (event->type) {
    case W::Mouse: return static_cast<const W::MouseEvent*>(event)->buttonType == QEvent::MouseButtonPress;
    case W::Key: return static_cast<const W::KeyEvent*>(event)->keyType == QEvent::KeyPress;
    default: return false;
    }
}

// Sees every event the window system hands to Qt, whenever Qt takes it from
// its queue: input made while a run held the window is refused by its own
// time, and a close asked for while a run holds waits for the run's end, since
// Qt would hand it to the window at once, from inside the run's last step, or
// discard it while the run's modal window blocks the window it was meant for.
class WindowSystemGate : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (carriesTimestamp(event->type)
            && madeWhileHeld(static_cast<QWindowSystemInterfacePrivate::UserEvent*>(event)->timestamp)) {
            if (isPress(event))
                giveRefusalSign();
            return true;
        }
        // Input reaches a run only through its own window (the pump lets it
        // through while that window is modal): the rest is refused now, and
        // answered, where Qt's modality would drop it without a word.
        if (holding() && carriesTimestamp(event->type)
            && static_cast<QWindowSystemInterfacePrivate::UserEvent*>(event)->window != QGuiApplication::modalWindow()) {
            if (isPress(event))
                giveRefusalSign();
            return true;
        }
        if (event->type == QWindowSystemInterfacePrivate::Close && holding()) {
            QWindow* window = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window.data();
            // A box of the run, or the run's own window, closes as it would.
            // A window that a dialog the run goes inside blocks takes no
            // close, run or not: Qt ignores it as every desktop does.
            PumpState& pump = state();
            const QWindow* host = pump.holdHost.data();
            const bool blockedByHost = host && host != window && host->isVisible() && host->modality() != Qt::NonModal;
            if (window && window != QGuiApplication::modalWindow() && !blockedByHost) {
                if (std::find(pump.heldCloses.begin(), pump.heldCloses.end(), window) == pump.heldCloses.end())
                    pump.heldCloses.emplace_back(window);
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

// The gate sees no event once its run has ended.
PumpState::~PumpState()
{
    if (gate)
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(gate.get());
}

void installGate()
{
    PumpState& pump = state();
    if (pump.gate || !guiApplication())
        return;
    pump.gate = std::make_unique<WindowSystemGate>();
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(pump.gate.get());
    if (QWindowSystemInterfacePrivate::eventHandler != pump.gate.get())
        qCWarning(lcPlatform) << "another handler takes the window system's events: input is held by the queue only";
}

void deliverHeldCloses()
{
    PumpState& pump = state();
    if (pump.runs > 0)
        return;
    // A window a box blocks by now takes no close: Qt ignores it.
    for (const QPointer<QWindow>& window : std::exchange(pump.heldCloses, {})) {
        if (window)
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window);
    }
}

// Eats what the user did while a run held the window: a click aimed at what
// was shown then must not land on what is shown after the run.
class HeldInputDrop : public QObject {
public:
    bool refusedAPress = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (dynamic_cast<QInputEvent*>(event) == nullptr)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: refusedAPress = true; break;
        default: break;
        }
        return true;
    }
};

void dropHeldInput()
{
    if (!guiApplication())
        return;
    // Only the window system's queue is emptied: what else waits (a call
    // queued for after the step, a timer) runs from the event loop once the
    // run's caller has returned, never from inside the run's end. Input the
    // window system still holds (X's connection) is refused by its time when
    // it comes.
    HeldInputDrop drop;
    QCoreApplication::instance()->installEventFilter(&drop);
    QWindowSystemInterface::sendWindowSystemEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(&drop);
    if (drop.refusedAPress)
        giveRefusalSign();
}

// The windows the hold keeps from the user show it at once: the run's own
// windows come up during the hold and keep their pointer.
void showBusyPointer()
{
    state().busy.emplace();
}

void hideBusyPointer()
{
    state().busy.reset();
}

void beginHold(QWindow* host)
{
    installGate();
    PumpState& pump = state();
    pump.holdFrom = windowSystemNow();
    pump.holdHost = host;
    showBusyPointer();
}

void endHold()
{
    PumpState& pump = state();
    const quint32 to = windowSystemNow();
    if (pump.holdFrom != 0 && to != 0) {
        pump.spans[pump.nextSpan] = HeldSpan {pump.holdFrom, to};
        pump.nextSpan = (pump.nextSpan + 1) % pump.spans.size();
    }
    // Still held while the input is dropped: a close that comes out of the
    // queue now is held as one asked for during the run.
    dropHeldInput();
    hideBusyPointer();
    pump.inputWindow = nullptr;
    pump.holdHost = nullptr;
}

QWindow* modalWindowNow()
{
    return guiApplication() ? QGuiApplication::modalWindow() : nullptr;
}

void callWhenIdle()
{
    PumpState& pump = state();
    for (const QPointer<QTimer>& waiting : std::exchange(pump.whenIdle, {})) {
        if (waiting)
            waiting->start();
    }
    if (!pump.heldCloses.empty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), deliverHeldCloses);
}

} // namespace

QEventLoop::ProcessEventsFlags EventPump::flags()
{
    QWindow* own = state().inputWindow.data();
    if (holding() && own && own->isVisible() && own->modality() == Qt::ApplicationModal
        && QGuiApplication::modalWindow() == own)
        return QEventLoop::AllEvents;
    return QEventLoop::ExcludeUserInputEvents;
}

void RunGuard::letEventsRun() const
{
    QCoreApplication::processEvents(m_window ? EventPump::flags() : QEventLoop::AllEvents);
}

void RunGuard::waitForEvents(int ms) const
{
    QCoreApplication::processEvents((m_window ? EventPump::flags() : QEventLoop::AllEvents) | QEventLoop::WaitForMoreEvents, ms);
}

void RunGuard::runUntilQuit(QEventLoop& loop) const
{
    if (!m_window) {
        loop.exec();
        return;
    }
    // The run's own window may come up, or go, while the loop waits: each
    // pass looks again, and the loop starts anew under the flags of now.
    constexpr int kFlagsChanged = INT_MIN + 1;
    for (;;) {
        const QEventLoop::ProcessEventsFlags flags = EventPump::flags();
        QMetaObject::Connection watch;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
            watch = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop, [&loop, flags] {
                if (loop.isRunning() && EventPump::flags() != flags)
                    loop.exit(kFlagsChanged);
            });
        }
        // What the window system queued meanwhile woke the dispatcher under
        // the old flags already: handed over from inside the loop (a quit it
        // causes must find the loop running), it does not wait for the next
        // event to come.
        QMetaObject::invokeMethod(
            &loop, [flags] { QWindowSystemInterface::sendWindowSystemEvents(flags); }, Qt::QueuedConnection);
        const int code = loop.exec(flags);
        QObject::disconnect(watch);
        if (code != kFlagsChanged)
            return;
    }
}

EventPump::EventPump(const RunGuard& run)
    : m_run(run)
{
    m_clock.start();
}

void EventPump::letEventsRunIfDue()
{
    if (m_clock.elapsed() >= 30) {
        m_run.letEventsRun();
        m_clock.restart();
    }
}

RunGuard::RunGuard()
    : m_window(WindowThread::current())
{
    if (!m_window)
        return;
    PumpState& pump = state();
    if (pump.runs++ == pump.waitBase)
        beginHold(modalWindowNow());
}

RunGuard::~RunGuard()
{
    if (!m_window)
        return;
    PumpState& pump = state();
    if (pump.runs - 1 == pump.waitBase)
        endHold();
    if (--pump.runs == 0)
        callWhenIdle();
}

bool RunGuard::active()
{
    WindowThread::expect(Q_FUNC_INFO);
    return state().runs > 0;
}

void RunGuard::letInputReach(QWindow* window)
{
    WindowThread::expect(Q_FUNC_INFO);
    PumpState& pump = state();
    pump.inputWindow = window;
    if (pump.busy)
        pump.busy->spare(window);
}

QWindow* RunGuard::inputWindow()
{
    return state().inputWindow.data();
}

void RunGuard::whenIdle(QObject* context, std::function<void()> then)
{
    WindowThread::expect(Q_FUNC_INFO);
    PumpState& pump = state();
    // The call waits in a timer of the context's own: it goes with the
    // context, and a later call for the same context takes its place.
    for (QPointer<QTimer>& waiting : pump.whenIdle) {
        if (waiting && waiting->parent() == context)
            delete waiting.data();
    }
    std::erase_if(pump.whenIdle, [](const QPointer<QTimer>& waiting) { return waiting.isNull(); });
    auto* timer = new QTimer(context);
    timer->setSingleShot(true);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, context, std::move(then));
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    pump.whenIdle.emplace_back(timer);
    if (pump.runs == 0)
        callWhenIdle();
}

UserWait::UserWait()
    : m_window(WindowThread::current())
{
    if (!m_window)
        return;
    PumpState& pump = state();
    m_base = pump.waitBase;
    m_inputWindow = pump.inputWindow;
    m_host = pump.holdHost;
    if (holding())
        endHold();
    pump.heldCloses.clear();
    pump.waitBase = pump.runs;
}

UserWait::~UserWait()
{
    if (!m_window)
        return;
    PumpState& pump = state();
    pump.waitBase = m_base;
    pump.inputWindow = m_inputWindow;
    if (holding())
        beginHold(m_host);
}

} // namespace platform
