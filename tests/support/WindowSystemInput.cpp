#include "support/WindowSystemInput.h"

#include <QWidget>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

namespace fvtest::WindowSystemInput {

namespace {

QWindow* windowOf(QWidget* widget)
{
    QWidget* top = widget->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}

} // namespace

void click(QWidget* widget, QPoint pos)
{
    QWindow* window = windowOf(widget);
    const QPointF local = widget->mapTo(widget->window(), pos);
    const QPointF global = widget->mapToGlobal(pos);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                             QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                                             QEvent::MouseButtonRelease);
}

void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWindow* window = windowOf(widget);
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
}

void closeBox(QWidget* widget)
{
    QWindowSystemInterface::handleCloseEvent(windowOf(widget));
}

} // namespace fvtest::WindowSystemInput
