// Work begun beside its caller: it runs once however often it is begun, and
// every waiter, on any thread, returns only after it is done.
#include "platform/BesideTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace beside_task_test {

namespace {

using platform::BesideTask;

TEST(BesideTask, WaitWithoutWorkReturnsAtOnce)
{
    BesideTask task;
    const auto before = std::chrono::steady_clock::now();
    task.wait();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(BesideTask, RunsOnceAndEveryWaiterSeesItDone)
{
    BesideTask task;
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

} // namespace

} // namespace beside_task_test
