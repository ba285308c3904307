/*
 * Sets the busy shape on each visible top-level window and records each window's previous cursor.
 * These are restored at destruction, or one at a time through spare. giveBack is the one restore
 * path that both share.
 */
#include "platform/BusyPointer.h"

#include "platform/EventPump.h"
#include "platform/WindowThread.h"

#include <QGuiApplication>

#include <algorithm>

namespace platform {

BusyPointer::BusyPointer(Qt::CursorShape shape)
    : m_shape(shape)
{
    if (!qobject_cast<const QGuiApplication*>(QCoreApplication::instance()) || !WindowThread::current())
        return;
    const QWindow* spared = RunGuard::inputWindow();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A window already showing the shape is left to an outer guard, so an inner guard never
        // records the busy shape as the cursor to restore.
        if (!window->isVisible() || window == spared || window->cursor().shape() == m_shape)
            continue;
        m_changed.push_back({window, window->cursor()});
        window->setCursor(m_shape);
    }
}

BusyPointer::~BusyPointer()
{
    for (Changed& changed : m_changed)
        giveBack(changed);
}

void BusyPointer::spare(const QWindow* window)
{
    const auto it = std::find_if(m_changed.begin(), m_changed.end(),
                                 [window](const Changed& changed) { return changed.window == window; });
    if (it == m_changed.end())
        return;
    giveBack(*it);
    // It is erased so the destructor does not restore this window a second time.
    m_changed.erase(it);
}

void BusyPointer::giveBack(Changed& changed) const
{
    // A pointer the window set itself meanwhile stays.
    if (changed.window && changed.window->cursor().shape() == m_shape)
        changed.window->setCursor(changed.before);
}

} // namespace platform
