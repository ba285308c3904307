/*
 * Feeds clicks, keys and close requests to Qt through its window-system interface, as the platform
 * plugin would, so that they are queued and count as real user input. Each call first finds the
 * widget's top-level QWindow, creating the native window if it has none yet, and hands the events
 * to that window. Clicks carry a timestamp from the window system's clock, which now() reads.
 * queued() tells a test whether Qt still has some of these events waiting.
 */
#include "support/WindowSystemInput.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

namespace fvtest::WindowSystemInput {

namespace {

// The window-system interface only takes a QWindow, and a widget's top-level gets one only once
// its native window exists.
QWindow* windowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    // winId() creates the native window on demand, so windowHandle() is set after it.
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

} // namespace

void click(QWidget* widget, QPoint pos)
{
    click(widget, pos, now());
}

void click(QWidget* widget, QPoint pos, unsigned long timestamp)
{
    QWindow* window = windowOf(widget);
    // The position goes to the QWindow of the top-level widget, so it is mapped into that widget's
    // coordinates, not left in `widget`'s own.
    const QPointF local = widget->mapTo(widget->window(), pos);
    const QPointF global = widget->mapToGlobal(pos);
    // Press and release share one timestamp; the press reports the left button as down, the
    // release reports no button down.
    QWindowSystemInterface::handleMouseEvent(window, timestamp, local, global, Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(window, timestamp, local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

unsigned long now()
{
    // What the window system stamps its input with: Wayland's compositors
    // the monotonic clock, Qt its own where it stamps the input itself.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A timer started just now gives the monotonic clock's milliseconds since its reference,
        // cut to 32 bits by quint32.
        QElapsedTimer monotonic;
        monotonic.start();
        return quint32(monotonic.msecsSinceReference());
    }
    return QWindowSystemInterfacePrivate::eventTime.elapsed();
}

void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWindow* window = windowOf(widget);
    // Press and release carry the same key, modifiers and text.
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
}

void type(QWidget* widget, const QString& text)
{
    // Qt's key codes of Latin-1 are the code points of the upper-case letters.
    for (const QChar c : text)
        key(widget, int(c.toUpper().unicode()), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
}

void closeBox(QWidget* widget)
{
    QWindowSystemInterface::handleCloseEvent(windowOf(widget));
}

bool queued()
{
    return QWindowSystemInterface::windowSystemEventsQueued() > 0;
}

} // namespace fvtest::WindowSystemInput
