#pragma once

#include <Qt>

namespace platform {

/// Seam for the keyboard's modifier keys as they are held now, wherever a
/// held key changes what the program does (Shift skips the form update at
/// start and the viewer notice). The real one asks the window system, which
/// offscreen has no keyboard; tests install one that holds what they say.
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual Qt::KeyboardModifiers modifiers() const = 0;
};

/// The installed key state; the window system's when none is installed.
const KeyState& keyState();

/// Installs a key state (nullptr restores the window system's). The caller keeps ownership.
void setKeyState(const KeyState* state);

/// True while Shift is held, through the seam.
inline bool shiftHeld() { return keyState().modifiers().testFlag(Qt::ShiftModifier); }

/// Holds the given modifiers while it lives; installed by scope.
class ScopedKeyState final : public KeyState {
public:
    explicit ScopedKeyState(Qt::KeyboardModifiers held) : m_held(held) { setKeyState(this); }
    ~ScopedKeyState() override { setKeyState(nullptr); }
    ScopedKeyState(const ScopedKeyState&) = delete;
    ScopedKeyState& operator=(const ScopedKeyState&) = delete;

    Qt::KeyboardModifiers modifiers() const override { return m_held; }
    void hold(Qt::KeyboardModifiers held) { m_held = held; }

private:
    Qt::KeyboardModifiers m_held;
};

} // namespace platform
