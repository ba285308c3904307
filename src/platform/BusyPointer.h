#pragma once

#include <QCursor>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace platform {

/// The program's one busy pointer: for its lifetime every window on screen as
/// it begins shows `shape`, but the window a run lets the user reach (its
/// progress window with "Abbrechen", `RunGuard::letInputReach`), which keeps
/// its own pointer. A window that comes up later (a box, a run's progress
/// window) shows its own pointer too. At its end each window it changed gets
/// its pointer back, unless the window set another one meanwhile; also when
/// the scope is left by an exception. Guards nest: a window that already shows
/// the shape is left to the guard that gave it. A run's hold shows one.
///
/// Without a screen (no QGuiApplication, as in tests of the libraries below
/// the windows) and off the window's thread it does nothing. Uses Qt Gui only,
/// so the libraries that link no Widgets can use it too.
class BusyPointer {
public:
    explicit BusyPointer(Qt::CursorShape shape = Qt::WaitCursor);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

    /// Gives `window` its own pointer back for the rest of the guard's life.
    void spare(const QWindow* window);

private:
    struct Changed {
        QPointer<QWindow> window;
        QCursor before;
    };
    void giveBack(Changed& changed) const;

    Qt::CursorShape m_shape;
    std::vector<Changed> m_changed;
};

} // namespace platform
