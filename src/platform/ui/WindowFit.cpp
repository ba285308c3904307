/*
 * Sizes and places top-level windows so they fit the screen they are on. neededWindowSize works
 * out what the layout wants, including wrapped text at the width it ends up with.
 * fitWindowToContents bounds that by the screen's available area less the desktop frame, and by
 * the title width. windowFrame reads the frame from the window itself, from its QWindow, or else
 * from another framed window. boundedTo and boundedToScreen move and shrink a rectangle onto an
 * area, and placeOverActiveWindow uses them to centre a window.
 */
#include "platform/ui/WindowFit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

QSize neededWindowSize(QWidget& window, const QSize& available)
{
    QLayout* layout = window.layout();
    if (!layout)
        return window.sizeHint().expandedTo(window.minimumSizeHint()).boundedTo(available);
    // Activating first makes the layout's hints reflect the current contents before they are read.
    layout->activate();
    QSize size = layout->totalSizeHint().expandedTo(layout->totalMinimumSize());
    size.setWidth(std::min(size.width(), available.width()));
    // Wrapped labels need more height at a narrower width, so the height comes from the already
    // clamped width. For example, if the width is clamped to 400 and totalHeightForWidth(400) is
    // 300 against a hint of 200, the height becomes 300 before it is bounded by the available
    // height.
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    size.setHeight(std::min(size.height(), available.height()));
    return size;
}

std::optional<QMargins> frameAround(const QRect& outer, const QRect& inner)
{
    // Between being mapped and being framed by the desktop, X reports a frame
    // of a single pixel at the window's corner: that is no frame to reckon with.
    if (outer == inner || !outer.contains(inner))
        return std::nullopt;
    // QRect's right() and bottom() are inclusive, so both sides subtract alike. Outer (0,0
    // 810x630) and inner (5,25 800x600) give left 5, top 25, right 809−804=5 and bottom 629−624=5.
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QMargins windowFrame(const QWidget& window)
{
    // A window just shown may not know its frame yet (the desktop tells it later).
    if (window.isVisible()) {
        if (const auto own = frameAround(window.frameGeometry(), window.geometry()))
            return *own;
    } else if (const QWindow* handle = window.windowHandle()) {
        // Some desktops tell the frame of a window made but not yet shown.
        if (const QMargins told = handle->frameMargins(); !told.isNull())
            return told;
    }
    // Frameless windows, popups and tooltips get no desktop frame, so they cannot stand in for
    // this window's frame.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && !(w->windowFlags() & Qt::FramelessWindowHint)
            && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            if (const auto other = frameAround(w->frameGeometry(), w->geometry()))
                return *other;
    return QMargins();
}

int titleBarWidth(const QWidget& window)
{
    // Window menu, minimise, maximise and close, and the bar's margins.
    constexpr int kButtons = 4 * 26 + 24;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kButtons;
}

void fitWindowToContents(QWidget& window)
{
    const QScreen* screen = window.screen();
    const QMargins frame = windowFrame(window);
    // Without a screen the size is left unbounded.
    const QSize available = screen ? screen->availableGeometry().marginsRemoved(frame).size()
                                   : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize size = neededWindowSize(window, available);
    // The width is raised to what the title needs, but the available width still wins when the two
    // conflict.
    size.setWidth(std::min(std::max(size.width(), titleBarWidth(window)), available.width()));
    window.resize(size);
}

QRect boundedTo(const QRect& rect, const QRect& area, const QMargins& frame)
{
    // With the default empty frame, the rectangle is bounded by the area itself.
    const QRect inside = area.marginsRemoved(frame);
    QRect r = rect;
    r.setWidth(std::min(r.width(), inside.width()));
    r.setHeight(std::min(r.height(), inside.height()));
    // The rectangle is shrunk first, so it always fits inside; each move below only slides it and
    // keeps its size.
    if (r.right() > inside.right())
        r.moveRight(inside.right());
    if (r.bottom() > inside.bottom())
        r.moveBottom(inside.bottom());
    if (r.left() < inside.left())
        r.moveLeft(inside.left());
    if (r.top() < inside.top())
        r.moveTop(inside.top());
    return r;
}

void placeOverActiveWindow(QWidget& window)
{
    const QWidget* over = QApplication::activeWindow();
    const QScreen* shownOn = window.screen();
    // The window's own frame is never used as the reference. A null QRect is invalid, so a window
    // with neither an active window nor a screen stays where it is.
    const QRect around = over && over != &window ? over->frameGeometry()
        : shownOn                                ? shownOn->availableGeometry()
                                                 : QRect();
    if (!around.isValid())
        return;
    // This is the top-left corner that puts the window's centre on the centre of the reference
    // area.
    const QPoint topLeft = around.center() - QPoint(window.width() / 2, window.height() / 2);
    // boundedToScreen treats the corner as the frame's top left and adds the frame before it keeps
    // the window on screen.
    window.move(boundedToScreen(window, QRect(topLeft, window.size())).topLeft());
}

QRect boundedToScreen(const QWidget& window, const QRect& stored)
{
    // The screen is chosen by the stored top-left point alone.
    QScreen* screen = QGuiApplication::screenAt(stored.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return stored;
    const QMargins frame = windowFrame(window);
    // The frame is added to the inside size so the whole framed window is bounded, then removed
    // again. For example, a 1000x800 inside with frame margins 5,25,5,5 is bounded as 1010x830.
    const QRect outer = boundedTo(QRect(stored.topLeft(), stored.size().grownBy(frame)), screen->availableGeometry());
    return QRect(outer.topLeft(), outer.size().shrunkBy(frame));
}

} // namespace platform
