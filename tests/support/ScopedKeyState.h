#pragma once

#include "platform/KeyState.h"

#include <Qt>

namespace platform {

/// Holds the given modifiers while it lives; installed by scope.
class ScopedKeyState final : public KeyState {
public:
    explicit ScopedKeyState(Qt::KeyboardModifiers held)
        : m_held(held)
    {
        setKeyState(this);
    }
    ~ScopedKeyState() override { setKeyState(nullptr); }
    ScopedKeyState(const ScopedKeyState&) = delete;
    ScopedKeyState& operator=(const ScopedKeyState&) = delete;

    Qt::KeyboardModifiers modifiers() const override { return m_held; }
    void hold(Qt::KeyboardModifiers held) { m_held = held; }

private:
    Qt::KeyboardModifiers m_held;
};

} // namespace platform
