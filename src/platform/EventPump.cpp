#include "platform/EventPump.h"

#include "platform/Logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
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
#include <utility>
#include <vector>

namespace platform {

namespace {

int g_runs = 0;
QPointer<QWindow> g_inputWindow;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenIdle;
std::vector<QPointer<QWindow>> g_heldCloses;

// Only the window's thread holds the window. A run on a helper thread (the
// start record's name lookup) waits on that thread's own events: the window
// system's queue, the held input and the count of runs are the window's
// thread's, and handed over from a helper they would paint and click there.
bool onHelperThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

// The window system's clock, the one its input events carry: the X server's
// time on X, else the time Qt stamps the events with. 0 while unknown.
quint32 windowSystemNow()
{
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!x11) {
        const QElapsedTimer& stamps = QWindowSystemInterfacePrivate::eventTime;
        return stamps.isValid() ? quint32(stamps.elapsed()) : 0;
    }
    // Asking the server costs a round trip and touches the root window: it
    // is asked now and then, the time between counted here.
    static QElapsedTimer sinceAsked;
    static quint32 asked = 0;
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

// The times the last runs held the window, by the window system's clock: a
// click made then can reach the program long after its run ended (on X it
// may still wait in the connection), and must not land then either.
struct HeldSpan {
    quint32 from = 0;
    quint32 to = 0;
};
std::array<HeldSpan, 32> g_spans;
std::size_t g_nextSpan = 0;
quint32 g_runFrom = 0;

bool madeWhileHeld(ulong timestamp)
{
    const auto at = quint32(timestamp);
    if (at == 0)
        return false;
    for (const HeldSpan& span : g_spans) {
        // Modulo the clock's 32 bits: the X server's time wraps after 49 days.
        if (span.to != span.from && quint32(at - span.from) < quint32(span.to - span.from))
            return true;
    }
    return false;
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

// Sees every event the window system hands to Qt, whenever Qt takes it from
// its queue: input made while a run held the window is refused by its own
// time, and a close asked for during a run waits for the run's end, since Qt
// would hand it to the window at once, from inside the run's last step, or
// discard it while the run's modal window blocks the window it was meant for.
class WindowSystemGate : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (carriesTimestamp(event->type)
            && madeWhileHeld(static_cast<QWindowSystemInterfacePrivate::UserEvent*>(event)->timestamp))
            return true;
        if (event->type == QWindowSystemInterfacePrivate::Close && g_runs > 0) {
            QWindow* window = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(event)->window.data();
            // A box of the run, or the run's own window, closes as it would.
            if (window && window != QGuiApplication::modalWindow()) {
                if (std::find(g_heldCloses.begin(), g_heldCloses.end(), window) == g_heldCloses.end())
                    g_heldCloses.emplace_back(window);
                return true;
            }
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }
};

void installGate()
{
    static bool installed = false;
    if (installed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    static WindowSystemGate gate;
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&gate);
    if (QWindowSystemInterfacePrivate::eventHandler != &gate)
        qCWarning(lcPlatform) << "another handler takes the window system's events: input is held by the queue only";
}

void deliverHeldCloses()
{
    if (g_runs > 0 || g_heldCloses.empty())
        return;
    QWindow* modal = QGuiApplication::modalWindow();
    auto held = std::exchange(g_heldCloses, {});
    for (const QPointer<QWindow>& window : held) {
        if (!window)
            continue;
        // A box opened after the run blocks the window: Qt would discard the
        // close, so it waits for the box too.
        if (modal && modal != window.data()) {
            g_heldCloses.push_back(window);
            continue;
        }
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(window);
    }
    if (!g_heldCloses.empty() && g_runs == 0)
        QTimer::singleShot(100, QCoreApplication::instance(), deliverHeldCloses);
}

// Eats what the user did while a run held the window: a click aimed at what
// was shown then must not land on what is shown after the run.
class HeldInputDrop : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override { return dynamic_cast<QInputEvent*>(event) != nullptr; }
};

void dropHeldInput()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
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
}

void callWhenIdle()
{
    auto waiting = std::exchange(g_whenIdle, {});
    for (auto& [context, then] : waiting) {
        if (context)
            QTimer::singleShot(0, context, then);
    }
    if (!g_heldCloses.empty() && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), deliverHeldCloses);
}

} // namespace

QEventLoop::ProcessEventsFlags EventPump::flags()
{
    if (onHelperThread())
        return QEventLoop::AllEvents;
    QWindow* own = g_inputWindow.data();
    if (g_runs > 0 && own && own->isVisible() && own->modality() == Qt::ApplicationModal
        && QGuiApplication::modalWindow() == own)
        return QEventLoop::AllEvents;
    return QEventLoop::ExcludeUserInputEvents;
}

void RunGuard::letEventsRun() const
{
    QCoreApplication::processEvents(EventPump::flags());
}

void RunGuard::waitForEvents(int ms) const
{
    QCoreApplication::processEvents(EventPump::flags() | QEventLoop::WaitForMoreEvents, ms);
}

void RunGuard::runUntilQuit(QEventLoop& loop) const
{
    if (onHelperThread()) {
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
{
    if (onHelperThread())
        return;
    if (g_runs++ > 0)
        return;
    installGate();
    g_runFrom = windowSystemNow();
}

RunGuard::~RunGuard()
{
    if (onHelperThread())
        return;
    if (g_runs > 1) {
        --g_runs;
        return;
    }
    g_inputWindow = nullptr;
    const quint32 to = windowSystemNow();
    if (g_runFrom != 0 && to != 0) {
        g_spans[g_nextSpan] = HeldSpan {g_runFrom, to};
        g_nextSpan = (g_nextSpan + 1) % g_spans.size();
    }
    // Still a run while its held input is dropped: a close that comes out of
    // the queue now waits for the run's caller to return.
    dropHeldInput();
    --g_runs;
    callWhenIdle();
}

bool RunGuard::active()
{
    return g_runs > 0;
}

void RunGuard::letInputReach(QWindow* window)
{
    g_inputWindow = window;
}

void RunGuard::whenIdle(QObject* context, std::function<void()> then)
{
    for (auto& entry : g_whenIdle) {
        if (entry.first == context) {
            entry.second = std::move(then);
            return;
        }
    }
    g_whenIdle.emplace_back(context, std::move(then));
    if (g_runs == 0)
        callWhenIdle();
}

} // namespace platform
