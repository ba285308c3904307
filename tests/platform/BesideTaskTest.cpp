// Work begun beside its caller: it runs once however often it is begun, every
// waiter, on any thread, returns only after it is done and learns what it
// threw; the run that owns it ends it, and everything else registered with
// it, before the application goes, the last registered first.
#include "platform/BesideTask.h"

#include "platform/RunThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace beside_task_test {

namespace {

using platform::BesideTask;
using platform::RunThreads;

TEST(BesideTask, WaitWithoutWorkReturnsAtOnce)
{
    RunThreads run;
    BesideTask task(run);
    const auto before = std::chrono::steady_clock::now();
    task.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(BesideTask, RunsOnceAndEveryWaiterSeesItDone)
{
    RunThreads run;
    BesideTask task(run);
    std::atomic<int> runs {0};
    std::atomic<bool> release {false};
    task.begin([&] {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs;
    });
    // Begun again while it runs, from other threads: nothing more runs.
    std::vector<std::thread> others;
    std::atomic<int> sawDone {0};
    for (int i = 0; i < 4; ++i) {
        others.emplace_back([&] {
            task.begin([&] { ++runs; });
            task.wait();
            if (runs.load() == 1)
                ++sawDone;
        });
    }
    release = true;
    for (std::thread& t : others)
        t.join();
    task.wait();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sawDone.load(), 4);
}

// What the work threw reaches every thread that waits for it, each time it
// waits; the run's end only logs it.
TEST(BesideTask, EveryWaiterLearnsWhatTheWorkThrew)
{
    RunThreads run;
    BesideTask task(run);
    task.begin([] { throw std::runtime_error("Schriftliste nicht gelesen"); });
    std::atomic<int> told {0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            try {
                task.wait();
            } catch (const std::runtime_error& e) {
                told += std::string(e.what()) == "Schriftliste nicht gelesen";
            }
        });
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(told.load(), 3);
    EXPECT_THROW(task.wait(), std::runtime_error) << "and again at the next wait";
    EXPECT_NO_THROW(run.endAll());
}

// Something registered with the run: notes when it was ended.
class Noted final : public platform::EndsBeforeQt {
public:
    Noted(RunThreads& run, std::vector<int>& order, int number)
        : m_order(order)
        , m_number(number)
    {
        run.add(*this);
    }
    void endBeforeQt() override { m_order.push_back(m_number); }

private:
    std::vector<int>& m_order;
    int m_number;
};

TEST(RunThreads, EndsWhatIsRegisteredTheLastFirstAndEachOnce)
{
    std::vector<int> order;
    RunThreads run;
    Noted first(run, order, 1);
    Noted second(run, order, 2);
    Noted third(run, order, 3);
    run.endAll();
    run.endAll();
    EXPECT_EQ(order, (std::vector<int> {3, 2, 1}));
}

// Its end returns only once the work of every task is done, a task's work
// that waits for another's included.
TEST(RunThreads, ItsEndWaitsForEveryTasksWork)
{
    std::atomic<int> done {0};
    {
        RunThreads run;
        BesideTask reading(run);
        BesideTask listing(run);
        reading.begin([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++done;
        });
        listing.begin([&] {
            reading.wait();
            ++done;
        });
        run.endAll();
        EXPECT_EQ(done.load(), 2);
    }
}

// A task that goes before its run ends its work itself and is not ended
// again by the run.
TEST(RunThreads, ATaskGoneFirstEndsItsWorkItselfAndLeavesTheRun)
{
    std::vector<int> order;
    RunThreads run;
    Noted before(run, order, 1);
    std::atomic<bool> done {false};
    {
        BesideTask task(run);
        task.begin([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
    run.endAll();
    EXPECT_EQ(order, std::vector<int> {1});
}

// What is registered after an end waits for the next one: a run's object
// made during its end is not lost.
TEST(RunThreads, WhatIsRegisteredAfterAnEndEndsWithTheNext)
{
    std::vector<int> order;
    RunThreads run;
    Noted first(run, order, 1);
    run.endAll();
    Noted later(run, order, 2);
    EXPECT_EQ(order, std::vector<int> {1});
    run.endAll();
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
}

} // namespace

} // namespace beside_task_test
