#pragma once

class QWidget;

namespace platform {

/// A modal window the user must answer opens above every window that stays
/// on top (a progress window, the splash): while such a window shows, the
/// modal one stays on top too, and not otherwise. Installed once for the
/// whole program (`installQtSeams` does it); installing again changes nothing.
void keepModalWindowsAbove();

/// Whether the window system keeps `window` above the others (its own flag
/// or the flag its native window was given).
bool staysOnTop(const QWidget& window);

} // namespace platform
