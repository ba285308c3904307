#include "platform/FontConfiguration.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

namespace platform::FontConfiguration {
namespace {

std::mutex g_mutex;
// Made by std::async: the last copy of each waits for its thread when it
// goes, so a run that ends at once does not leave a thread inside fontconfig
// while the process tears down.
std::shared_future<void> g_reading;
std::shared_future<void> g_listing;

std::shared_future<void> current(const std::shared_future<void>& which)
{
    const std::lock_guard lock(g_mutex);
    return which;
}

} // namespace

void readBeside()
{
    const std::lock_guard lock(g_mutex);
    if (g_reading.valid())
        return;
    // fontconfig sets up its configuration once per process, thread-safely;
    // whoever asks for it later finds it set up.
    g_reading = std::async(std::launch::async, [] { FcInit(); }).share();
}

void waitUntilRead()
{
    const std::shared_future<void> reading = current(g_reading);
    if (reading.valid())
        reading.wait();
}

void listBeside()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const std::lock_guard lock(g_mutex);
    if (g_listing.valid())
        return;
    // Qt's font database may be used from any thread once the application
    // exists; the reading above is not done twice meanwhile.
    g_listing = std::async(std::launch::async, [] {
                    waitUntilRead();
                    QFontDatabase::families();
                }).share();
}

void waitUntilListed()
{
    const std::shared_future<void> listing = current(g_listing);
    if (listing.valid())
        listing.wait();
}

} // namespace platform::FontConfiguration
