#include "platform/FontConfiguration.h"

#include "platform/BesideTask.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <mutex>

#include <fontconfig/fontconfig.h>

namespace platform::FontConfiguration {
namespace {

BesideTask g_reading;
BesideTask g_listing;

} // namespace

void readBeside()
{
    // fontconfig sets up its configuration once per process, thread-safely;
    // whoever asks for it later finds it set up.
    g_reading.begin([] { FcInit(); });
}

void waitUntilRead()
{
    g_reading.wait();
}

void listBeside()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The list needs the application: whatever way it goes (a run that ends
    // without its end steps, a test), it waits for the list first.
    static std::once_flag waitAtTheEnd;
    std::call_once(waitAtTheEnd, [] { qAddPostRoutine(waitUntilListed); });
    // Qt's font database may be used from any thread once the application
    // exists; the reading above is not done twice meanwhile.
    g_listing.begin([] {
        waitUntilRead();
        QFontDatabase::families();
        // Loaded faces stay with the thread that loaded them, but the list of
        // fallback faces for the window's font is kept for every thread: the
        // first text of the window's thread finds it made.
        QFontMetrics(QGuiApplication::font()).height();
    });
}

void waitUntilListed()
{
    g_listing.wait();
}

} // namespace platform::FontConfiguration
