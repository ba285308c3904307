/*
 * Lets a scroll area ask for the full height of its contents, and keeps its window tall enough for
 * them within the screen. placeContents sizes the contents on each resize of the area and on each
 * layout request from the contents. Such a request, or a showing, also queues one growWindow for
 * the next event-loop turn, which adds the missing height to the window.
 */
#include "platform/ui/FittingScrollArea.h"

#include "platform/ui/WindowFit.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace platform {

FittingScrollArea::FittingScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The area sizes the contents itself, so they can be taller than the viewport and scroll
    // instead of being squashed to it.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(contents);
    // A change of the contents (a text that wraps to more lines) asks the
    // window's layout again.
    contents->installEventFilter(this);
}

QSize FittingScrollArea::sizeHint() const
{
    const QWidget* contents = widget();
    if (!contents)
        return QScrollArea::sizeHint();
    // The larger of wish and minimum, then the height that wrapping needs at that width: a hint of
    // 300x120 with heightForWidth(300) of 160 gives 300x160.
    QSize size = contents->sizeHint().expandedTo(contents->minimumSizeHint());
    if (contents->hasHeightForWidth())
        size.setHeight(std::max(size.height(), contents->heightForWidth(size.width())));
    const int frame = 2 * frameWidth();
    return size + QSize(frame, frame);
}

QSize FittingScrollArea::minimumSizeHint() const
{
    const QWidget* contents = widget();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Room for the vertical scroll bar, which shows whenever the contents are cut.
    const int width = contents ? contents->minimumSizeHint().width() + scrollBar : QScrollArea::minimumSizeHint().width();
    // A few lines always show, however small the screen.
    return QSize(width + 2 * frameWidth(), 4 * fontMetrics().height());
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContents();
        growWindowLater();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FittingScrollArea::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // A window shown at a size of its own takes the room its contents need at once,
    // not at the first change of its contents.
    growWindowLater();
}

void FittingScrollArea::growWindowLater()
{
    // After the window's own layout has taken the change.
    if (m_growPending)
        return;
    m_growPending = true;
    // The flag folds many requests within one turn into a single grow; the timer is tied to this
    // object and goes with it.
    QTimer::singleShot(0, this, [this] {
        m_growPending = false;
        growWindow();
    });
}

void FittingScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeContents();
}

int FittingScrollArea::contentsHeight(int width) const
{
    const QWidget* contents = widget();
    const int height = contents->hasHeightForWidth() ? contents->heightForWidth(width) : contents->sizeHint().height();
    return std::max(height, contents->minimumSizeHint().height());
}

void FittingScrollArea::growWindow()
{
    QWidget* win = window();
    if (!widget() || !win || win == this)
        return;
    // Example: contents that need 700 in a viewport 500 high lack 200; with a free area 900 high
    // and a window 800 high, the window grows by 100 only, and the rest scrolls.
    const int lacking = contentsHeight(viewport()->width()) - viewport()->height();
    const QScreen* screen = win->screen();
    if (lacking <= 0 || !screen)
        return;
    const QMargins frame = windowFrame(*win);
    const QRect area = screen->availableGeometry().marginsRemoved(frame);
    const int grow = std::min(lacking, area.height() - win->height());
    if (grow <= 0)
        return;
    QRect inside = win->geometry();
    inside.setHeight(inside.height() + grow);
    win->setGeometry(boundedTo(inside, area));
}

void FittingScrollArea::placeContents()
{
    QWidget* contents = widget();
    if (!contents)
        return;
    const int width = viewport()->width();
    // At least the viewport's height, so short contents still fill it; the width is always the
    // viewport's, since nothing scrolls sideways.
    const int height = std::max(contentsHeight(width), viewport()->height());
    if (contents->size() != QSize(width, height))
        contents->resize(width, height);
}

} // namespace platform
