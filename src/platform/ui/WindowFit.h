#pragma once

#include <QSize>

class QWidget;

namespace platform {

/// The size a window needs for its layout, wrapped texts included at the width
/// it gets, bounded by `available`. Qt sizes a window that has not been resized
/// by its size hint and stops at two thirds of the screen, which cuts wrapped
/// texts off on a small screen.
QSize neededWindowSize(QWidget& window, const QSize& available);

/// Resizes a window that is about to be shown to `neededWindowSize` within the
/// available area of its screen.
void fitWindowToContents(QWidget& window);

} // namespace platform
