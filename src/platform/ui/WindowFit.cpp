#include "platform/ui/WindowFit.h"

#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

QSize neededWindowSize(QWidget& window, const QSize& available)
{
    QLayout* layout = window.layout();
    if (!layout)
        return window.sizeHint().expandedTo(window.minimumSizeHint()).boundedTo(available);
    layout->activate();
    QSize size = layout->totalSizeHint().expandedTo(layout->totalMinimumSize());
    size.setWidth(std::min(size.width(), available.width()));
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    size.setHeight(std::min(size.height(), available.height()));
    return size;
}

void fitWindowToContents(QWidget& window)
{
    const QScreen* screen = window.screen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window.resize(neededWindowSize(window, available));
}

} // namespace platform
