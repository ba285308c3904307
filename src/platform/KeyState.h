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

} // namespace platform
