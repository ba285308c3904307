#pragma once

#include "mainwindow/ToolbarButton.h"

#include <QIcon>
#include <QImage>

/// The pictures the main window draws for itself: the toolbar's pictures the
/// icon themes have no name for, and the ads panel's picture while it shows no
/// ad. Four of them carry text, in bold faces of three sizes, and each size
/// loads a face of its own, which costs the window's thread several
/// milliseconds: they can be drawn on a thread of their own while the start
/// runs.
namespace WindowPictures {

/// The picture of `button` in a 48-pixel square, in the application's font
/// as it is now; a button without a drawing of its own gets a page outline.
/// Safe from any thread once the application exists.
QImage draw(ToolbarButton button);

/// Right after the application object is made: draws every picture of draw()
/// and the ads panel's picture on a thread of their own, once per process.
/// Does nothing without a QGuiApplication; the application waits for the
/// drawing before it goes.
void drawBeside();

/// The icon of `button`: the picture drawBeside() made when the application's
/// font is still the one it was drawn in, else drawn now. Waits for a drawing
/// begun and not done. The window's thread only
/// (`platform::WindowThread::expect`).
QIcon icon(ToolbarButton button);

/// The ads panel's picture as drawBeside() made it, on the terms of icon();
/// a null image when there is none to take (the panel then draws its own).
QImage adsPicture();

} // namespace WindowPictures
