#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <utility>
#include <vector>

namespace platform {

namespace {

int g_runs = 0;
QPointer<QWindow> g_inputWindow;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenIdle;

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
    HeldInputDrop drop;
    QCoreApplication::instance()->installEventFilter(&drop);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // A nested pass of the event loop does not always deliver the window
    // system's queue (a run started from a queued call, under glib): what
    // it held back would still wait there and land once the run returned.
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
}

} // namespace

QEventLoop::ProcessEventsFlags EventPump::flags()
{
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
    loop.exec(EventPump::flags());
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
    ++g_runs;
}

RunGuard::~RunGuard()
{
    if (--g_runs > 0)
        return;
    g_inputWindow = nullptr;
    dropHeldInput();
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
