#include "platform/KeyState.h"

#include "platform/RunObjects.h"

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
// The run's key state, when one is installed.
struct KeyStateSeam {
    const KeyState* installed = nullptr;
};

} // namespace

const KeyState& keyState()
{
    const KeyState* installed = runObject<KeyStateSeam>().installed;
    return installed ? *installed : windowSystemKeyState;
}

void setKeyState(const KeyState* state)
{
    runObject<KeyStateSeam>().installed = state;
}

} // namespace platform
