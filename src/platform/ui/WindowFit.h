#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace platform {

/// The size a window needs for its layout, wrapped texts included at the width
/// it gets, bounded by `available`. Qt sizes a window that has not been resized
/// by its size hint and stops at two thirds of the screen, which cuts wrapped
/// texts off on a small screen.
QSize neededWindowSize(QWidget& window, const QSize& available);

/// The width a window needs for its title bar to show its title whole: the
/// title in the bar's (bold) font and the room of the bar's buttons.
int titleBarWidth(const QWidget& window);

/// Resizes a window that is about to be shown to `neededWindowSize` within the
/// available area of its screen, less the frame the desktop draws around it,
/// and never narrower than its title needs.
void fitWindowToContents(QWidget& window);

/// The frame between a window's frame geometry `outer` and its inside
/// `inner`; nothing while the desktop has drawn none or has not yet placed
/// it around the inside.
std::optional<QMargins> frameAround(const QRect& outer, const QRect& inner);

/// The frame the desktop draws around `window`: its own once the desktop has
/// told it (for a window made but not shown, where the desktop tells it that
/// early), before that the frame of another shown window (the desktop draws
/// the same one around each), else none.
QMargins windowFrame(const QWidget& window);

/// `rect` (a window's inside) moved and, where it is larger, shrunk so that
/// it and its `frame` lie within `area`.
QRect boundedTo(const QRect& rect, const QRect& area, const QMargins& frame = QMargins());

/// A stored window place made fit for today's screens. `stored` and the
/// result are as windows keep them: the frame's top left corner (`pos()`) and
/// the inside's size (`size()`). The window stays on the screen it was on (else
/// the primary one), never larger than that screen's available area and wholly
/// on it: every window that reopens where it was uses it, since the screen
/// may have become smaller since.
QRect boundedToScreen(const QWidget& window, const QRect& stored);

/// Moves a window without a parent, about to be shown, over the middle of the
/// window the user works in (the active one), or, where none is active (the
/// start, before any window is up), over the middle of its screen: wholly on
/// that screen, not where the window manager would put it (a corner, part of
/// it off the screen, away from the window it belongs to).
void placeOverActiveWindow(QWidget& window);

} // namespace platform
