#include "platform/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform::Termination {
namespace {

int g_pipe[2] = {-1, -1};
std::function<void(int)> g_handler;
QSocketNotifier* g_notifier = nullptr;

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing but write(2) here: it is safe in a handler, and a full pipe
    // already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void readSignals()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], numbers, sizeof numbers);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            if (g_handler)
                g_handler(numbers[i]);
        }
    }
}

} // namespace

void install()
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void setHandler(std::function<void(int signal)> handler)
{
    g_handler = std::move(handler);
    if (g_pipe[0] < 0 || g_notifier || !QCoreApplication::instance())
        return;
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { readSignals(); });
}

} // namespace platform::Termination
