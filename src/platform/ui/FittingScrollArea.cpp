#include "platform/ui/FittingScrollArea.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace platform {

FittingScrollArea::FittingScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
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
    const int width = contents ? contents->minimumSizeHint().width() + scrollBar : QScrollArea::minimumSizeHint().width();
    // A few lines always show, however small the screen.
    return QSize(width + 2 * frameWidth(), 4 * fontMetrics().height());
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContents();
    }
    return QScrollArea::eventFilter(watched, event);
}

void FittingScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeContents();
}

void FittingScrollArea::placeContents()
{
    QWidget* contents = widget();
    if (!contents)
        return;
    const int width = viewport()->width();
    int height = contents->hasHeightForWidth() ? contents->heightForWidth(width) : contents->sizeHint().height();
    height = std::max({height, contents->minimumSizeHint().height(), viewport()->height()});
    if (contents->size() != QSize(width, height))
        contents->resize(width, height);
}

} // namespace platform
