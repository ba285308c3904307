#pragma once

#include "mainwindow/ToolbarButton.h"
#include "platform/BesideTask.h"
#include "platform/FontConfiguration.h"

#include <QFont>
#include <QIcon>
#include <QImage>

#include <map>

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

/// Every picture of draw() and the ads panel's picture, drawn on a thread of
/// the run's (`platform::RunThreads`) while the start runs, in the
/// application's font as it was then. The run makes one and hands it to the
/// main window.
class DrawnAhead {
public:
    /// Draws after `fonts` were read and listed.
    DrawnAhead(platform::RunThreads& run, platform::FontConfiguration& fonts);

    /// Right after the application object is made: begins the drawing; a
    /// second call does nothing. Does nothing without a QGuiApplication.
    void drawBeside();

    /// The icon of `button`: the picture drawn beside when the application's
    /// font is still the one it was drawn in, else drawn now. Waits for a
    /// drawing begun and not done. The window's thread only
    /// (`platform::WindowThread::expect`).
    QIcon icon(ToolbarButton button);

    /// The ads panel's picture as drawn beside, on the terms of icon(); a null
    /// image when there is none to take (the panel then draws its own).
    QImage adsPicture();

private:
    // Whether a drawing was made, in the application's font as it is now;
    // waits for one begun and not done.
    bool holds();

    platform::FontConfiguration& m_fonts;
    // Written by the drawing's thread, read only after waiting for it.
    QFont m_font;
    std::map<qint32, QImage> m_pictures;
    QImage m_ads;
    bool m_drawn = false;
    // Last: the thread writes what comes before.
    platform::BesideTask m_drawing;
};

} // namespace WindowPictures
