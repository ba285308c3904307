/*
 * Compares the running thread with the application object's thread, and turns a call made anywhere
 * else into a critical log entry and, in a debug build, a stop.
 */
#include "platform/WindowThread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

namespace platform::WindowThread {

namespace {

Q_LOGGING_CATEGORY(lcWindowThread, "ferrovant.thread", QtWarningMsg)

} // namespace

bool current()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void expect(const char* where)
{
    if (current())
        return;
    qCCritical(lcWindowThread, "%s: called off the window's thread", where);
    Q_ASSERT_X(false, where, "called off the window's thread");
}

} // namespace platform::WindowThread
