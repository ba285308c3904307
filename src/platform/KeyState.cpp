#include "platform/KeyState.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace platform {
namespace {

class WindowSystemKeyState final : public KeyState {
public:
    Qt::KeyboardModifiers modifiers() const override
    {
        // A program without a window system (a console tool, a core test) holds no key.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return Qt::NoModifier;
        return QGuiApplication::queryKeyboardModifiers();
    }
};

const WindowSystemKeyState windowSystemKeyState;
const KeyState* installedKeyState = nullptr;

} // namespace

const KeyState& keyState()
{
    return installedKeyState ? *installedKeyState : windowSystemKeyState;
}

void setKeyState(const KeyState* state)
{
    installedKeyState = state;
}

} // namespace platform
