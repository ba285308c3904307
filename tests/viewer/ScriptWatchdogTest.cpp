#include "viewer/ScriptWatchdog.h"

#include <QElapsedTimer>
#include <QJSEngine>

#include <gtest/gtest.h>
#include <thread>

namespace script_watchdog_test {

using namespace std::chrono_literals;
using viewer::ScriptWatchdog;

namespace {

// The watch is not woken for every script, only when it sleeps past the new
// deadline: these are the orders of watches where a missed wake or a stale
// deadline would show.
class ScriptWatchdogTest : public ::testing::Test {
protected:
    // Runs a script that never ends under a fresh watch of `budget`; the time
    // until it was stopped, or nothing when it ran past `patience`.
    std::optional<qint64> stopAfter(std::chrono::milliseconds budget, qint64 patience = 5000)
    {
        engine.setInterrupted(false);
        watchdog.arm(budget);
        QElapsedTimer t;
        t.start();
        const QJSValue r = engine.evaluate(
            QStringLiteral("var s = Date.now(); while (Date.now() - s < %1) {} 'ran out'").arg(patience));
        watchdog.disarm();
        engine.setInterrupted(false);
        if (!r.isError())
            return std::nullopt;
        return t.elapsed();
    }

    QJSEngine engine;
    ScriptWatchdog watchdog{engine};
};

TEST_F(ScriptWatchdogTest, AShortWatchAfterALongOneThatEnded_StopsAtItsOwnDeadline)
{
    // The watch still sleeps until the long deadline when the short one comes.
    watchdog.arm(60s);
    std::this_thread::sleep_for(50ms);
    watchdog.disarm();
    const auto stopped = stopAfter(100ms);
    ASSERT_TRUE(stopped.has_value()) << "the runaway script was not stopped";
    EXPECT_LT(*stopped, 2000);
    EXPECT_TRUE(watchdog.fired());
}

TEST_F(ScriptWatchdogTest, AnEndedWatch_StopsNothingWhenItsDeadlinePasses)
{
    watchdog.arm(100ms);
    watchdog.disarm();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(engine.evaluate(QStringLiteral("1 + 1")).toInt(), 2);
    EXPECT_FALSE(engine.isInterrupted());
    EXPECT_FALSE(watchdog.fired());
}

TEST_F(ScriptWatchdogTest, ARenewedWatch_CountsFromItsOwnStartNotTheEarlierDeadline)
{
    watchdog.arm(200ms);
    std::this_thread::sleep_for(100ms);
    watchdog.disarm();
    watchdog.arm(1500ms);
    // Runs past the first watch's deadline, well within its own.
    const QJSValue r = engine.evaluate(QStringLiteral("var s = Date.now(); while (Date.now() - s < 400) {} 'done'"));
    watchdog.disarm();
    EXPECT_EQ(r.toString(), QStringLiteral("done"));
    EXPECT_FALSE(watchdog.fired());
}

TEST_F(ScriptWatchdogTest, ManyShortWatchesInARow_ThenARunaway_IsStopped)
{
    for (int i = 0; i < 2000; ++i) {
        watchdog.arm(50ms);
        watchdog.disarm();
    }
    const auto stopped = stopAfter(150ms);
    ASSERT_TRUE(stopped.has_value()) << "the runaway script was not stopped";
    EXPECT_GE(*stopped, 100);
    EXPECT_LT(*stopped, 2000);
}

TEST_F(ScriptWatchdogTest, RemainingTime_FollowsTheCurrentWatchOnly)
{
    EXPECT_FALSE(watchdog.remaining().has_value());
    watchdog.arm(10s);
    watchdog.disarm();
    watchdog.arm(300ms);
    ASSERT_TRUE(watchdog.remaining().has_value());
    EXPECT_LE(*watchdog.remaining(), 300ms);
    watchdog.disarm();
    EXPECT_FALSE(watchdog.remaining().has_value());
}

} // namespace

} // namespace script_watchdog_test
