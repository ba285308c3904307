#pragma once

namespace platform {

/// Shows the busy pointer for its lifetime, also when the scope is left by an
/// exception; guards nest. Without a screen (no QGuiApplication, as in tests
/// of the libraries below the windows) it does nothing. Uses Qt Gui only, so
/// the libraries that link no Widgets can use it too.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    bool m_active;
};

} // namespace platform
