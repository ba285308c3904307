#pragma once

#include "mainwindow/ToolbarButton.h"

#include <QIcon>
#include <QImage>

/// The toolbar's pictures the icon themes have no name for, drawn here as the
/// program's other pictures are. Three of them carry text, and each text size
/// loads a face of its own, which costs the window's thread several
/// milliseconds: they can be drawn on a thread of their own while the start
/// runs.
namespace ToolbarPictures {

/// The picture of `button` in a 48-pixel square, in the application's font
/// as it is now; a button without a drawing of its own gets a page outline.
/// Safe from any thread once the application exists.
QImage draw(ToolbarButton button);

/// Right after the application object is made: draws every picture of draw()
/// on a thread of its own, once per process. Does nothing without a
/// QGuiApplication; the application waits for the drawing before it goes.
void drawBeside();

/// The icon of `button`: the picture drawBeside() made when the application's
/// font is still the one it was drawn in, else drawn now. Waits for a drawing
/// begun and not done. The window's thread only.
QIcon icon(ToolbarButton button);

} // namespace ToolbarPictures
