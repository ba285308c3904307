#include "platform/FontConfiguration.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

namespace platform {

FontConfiguration::FontConfiguration(RunThreads& run)
    : m_reading(run)
    , m_listing(run)
{
}

void FontConfiguration::readBeside()
{
    // fontconfig sets up its configuration once per process, thread-safely;
    // whoever asks for it later finds it set up.
    m_reading.begin([] { FcInit(); });
}

void FontConfiguration::waitUntilRead()
{
    m_reading.wait();
}

void FontConfiguration::listBeside()
{
    // The list needs the application, which the run ends it before.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Qt's font database may be used from any thread once the application
    // exists; the reading above is not done twice meanwhile.
    m_listing.begin([this] {
        waitUntilRead();
        QFontDatabase::families();
        // Loaded faces stay with the thread that loaded them, but the list of
        // fallback faces for the window's font is kept for every thread: the
        // first text of the window's thread finds it made.
        QFontMetrics(QGuiApplication::font()).height();
    });
}

void FontConfiguration::waitUntilListed()
{
    m_listing.wait();
}

} // namespace platform
