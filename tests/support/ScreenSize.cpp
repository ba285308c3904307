#include "support/ScreenSize.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <qpa/qplatformnativeinterface.h>

namespace fvtest {
namespace {

// The headless platform takes a new screen set-up through its native interface;
// other platforms have no such entry and keep their screens.
using GetConfiguration = QJsonObject (*)(QPlatformNativeInterface*);
using SetConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);

QJsonObject configuration()
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* get = native ? native->nativeResourceForIntegration("configuration") : nullptr;
    return get ? reinterpret_cast<GetConfiguration>(get)(native) : QJsonObject();
}

void apply(const QJsonObject& config)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* set = native ? native->nativeResourceForIntegration("setConfiguration") : nullptr;
    if (!set || config.isEmpty())
        return;
    reinterpret_cast<SetConfiguration>(set)(config, native);
    // The screen's change arrives as a window-system event.
    QCoreApplication::processEvents();
}

} // namespace

ScopedScreenSize::ScopedScreenSize(const QSize& size) : m_before(configuration())
{
    QJsonObject config = m_before;
    QJsonArray screens = config.value(QStringLiteral("screens")).toArray();
    if (screens.isEmpty())
        return;
    QJsonObject first = screens.at(0).toObject();
    first[QStringLiteral("width")] = size.width();
    first[QStringLiteral("height")] = size.height();
    screens[0] = first;
    config[QStringLiteral("screens")] = screens;
    apply(config);
}

ScopedScreenSize::~ScopedScreenSize()
{
    apply(m_before);
}

} // namespace fvtest
