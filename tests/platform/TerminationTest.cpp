// SIGTERM, SIGINT and SIGHUP reach the program's handler through the event
// loop, not inside the signal: the handler may then write files and end the
// run. One signal that came before the handler was set is not lost.
#include "platform/Termination.h"

#include "platform/Roles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>

#include <gtest/gtest.h>

#include <csignal>

namespace termination_test {

namespace {

QList<int> handledWithin(int ms, qsizetype wanted, QList<int>& handled)
{
    QElapsedTimer t;
    t.start();
    while (handled.size() < wanted && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return handled;
}

// Notes the signals that reach the run's end, registered while it lives.
class SignalRecorder final : public platform::Termination::Ending {
public:
    explicit SignalRecorder(QList<int>& handled)
        : m_handled(handled)
    {
    }
    void endOnSignal(int signal) override { m_handled.append(signal); }

private:
    QList<int>& m_handled;
    platform::RegisteredRoles<platform::Termination::Ending> m_registered {this};
};

TEST(Termination, EachSignalReachesTheHandlerInTheEventLoopAndNoneBeforeIt)
{
    platform::Termination::install();
    QList<int> handled;
    // Before a handler: the signal waits and does not end the test program.
    ASSERT_EQ(::raise(SIGHUP), 0);
    SignalRecorder recorder(handled);
    platform::Termination::listen();
    EXPECT_TRUE(handled.isEmpty()) << "not inside the call that began listening";
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(handled.size(), 0) << "not inside the signal";
    EXPECT_EQ(handledWithin(5000, 3, handled), (QList<int> {SIGHUP, SIGTERM, SIGINT}));

    // The test program ends by these signals again, as before.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
}

} // namespace

} // namespace termination_test
