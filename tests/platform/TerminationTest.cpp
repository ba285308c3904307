// SIGTERM, SIGINT and SIGHUP reach the program's handler through the event
// loop, not inside the signal: the handler may then write files and end the
// run. One signal that came before the handler was set is not lost.
#include "platform/Termination.h"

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

TEST(Termination, EachSignalReachesTheHandlerInTheEventLoopAndNoneBeforeIt)
{
    platform::Termination::install();
    QList<int> handled;
    // Before a handler: the signal waits and does not end the test program.
    ASSERT_EQ(::raise(SIGHUP), 0);
    platform::Termination::setHandler([&handled](int signal) { handled.append(signal); });
    EXPECT_TRUE(handled.isEmpty()) << "not inside the call that set the handler";
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(handled.size(), 0) << "not inside the signal";
    EXPECT_EQ(handledWithin(5000, 3, handled), (QList<int> {SIGHUP, SIGTERM, SIGINT}));

    // The test program ends by these signals again, as before.
    platform::Termination::setHandler({});
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
}

} // namespace

} // namespace termination_test
