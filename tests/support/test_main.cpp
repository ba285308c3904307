// The one main() of every test program: a headless QApplication, then GoogleTest.
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/WiringFaults.h"
#include "platform/ui/DesktopSettings.h"
#include "support/ScriptedSeams.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <execinfo.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// What only the window's thread may use, reached from another thread, fails
// the test that did it (platform::WindowThread::expect). Every message is
// written as Qt writes it.
void failOffWindowThread(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg && context.category && std::strcmp(context.category, "ferrovant.thread") == 0)
        ADD_FAILURE() << message.toStdString();
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(line));
    if (type == QtFatalMsg)
        std::abort();
}

// A test process that ends by abort() (an exception nothing caught, one
// thrown through a function that may throw none, a fatal message) says where
// and why before it goes: its output may be all that is left of a rare run.
void sayWhereAndAbort(int)
{
    static const char line[] = "Abgebrochen (SIGABRT); Aufrufkette:\n";
    (void)::write(STDERR_FILENO, line, sizeof line - 1);
    void* frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    ::signal(SIGABRT, SIG_DFL);
    ::raise(SIGABRT);
}

void sayTheExceptionAndAbort()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const platform::RuntimeError& e) {
            std::fprintf(stderr, "Nicht gefangener Laufzeitfehler %d: %s (%s)\n", e.number(),
                         qPrintable(e.description()), qPrintable(e.source()));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Nicht gefangene Ausnahme: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Nicht gefangene Ausnahme unbekannter Art\n");
        }
    } else {
        std::fprintf(stderr, "std::terminate ohne Ausnahme\n");
    }
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    std::set_terminate(sayTheExceptionAndAbort);
    ::signal(SIGABRT, sayWhereAndAbort);
    // What the layers keep for the run, as main() owns it; a test that wants
    // it fresh makes its own owner.
    platform::RunObjects objects;
    // Before QApplication exists, and also when ctest only lists the tests.
    // FV_TEST_PLATFORM=xcb runs them in a real display instead, to look at the windows.
    const QByteArray platform = qgetenv("FV_TEST_PLATFORM");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    // CI runs as root, where the browser engine cannot start its sandbox; the
    // program itself never switches it off, whoever starts it may.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The program's own locale, as main() settles it.
    platform::settleLocale();
    QApplication app(argc, argv);
    // Qt's German texts and the icon theme, as the program settles them.
    platform::settleDesktop();
    // Saved passwords never reach the desktop's keyring from a test.
    fvtest::MemoryCredentials keyring;
    // A caller that reaches a hook or main-window role nobody set fails its
    // test: the test wires a stand-in for everything its code reaches.
    platform::WiringFaults::setHandler([](const char* name) { ADD_FAILURE() << "not wired: " << name; });
    qInstallMessageHandler(failOffWindowThread);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
