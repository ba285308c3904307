#include "platform/Termination.h"

#include "platform/Roles.h"
#include "platform/RunObjects.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform::Termination {
namespace {

// Process-wide by nature: the signal handler writes to it, and a handler
// reaches nothing but what every thread shares.
int g_pipe[2] = {-1, -1};

// The run's reading end of the pipe, once it listens.
struct Listening {
    QPointer<QSocketNotifier> notifier;
};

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
            if (hasRole<Ending>())
                role<Ending>().endOnSignal(numbers[i]);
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

void listen()
{
    Listening& listening = runObject<Listening>();
    if (g_pipe[0] < 0 || listening.notifier || !QCoreApplication::instance())
        return;
    listening.notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(listening.notifier, &QSocketNotifier::activated, [] { readSignals(); });
}

} // namespace platform::Termination
