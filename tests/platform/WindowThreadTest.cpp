// What only the window's thread may use says so by checking: a call from
// another thread is named in the log as critical, and the tests' main makes
// it a failed test.
#include "platform/WindowThread.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace fvtest::window_thread_test {

namespace {

bool currentOnAHelperThread()
{
    bool current = true;
    std::thread([&current] { current = platform::WindowThread::current(); }).join();
    return current;
}

TEST(WindowThread, IsTheApplicationsThreadAndNoOther)
{
    EXPECT_TRUE(platform::WindowThread::current());
    EXPECT_FALSE(currentOnAHelperThread());
}

TEST(WindowThread, ACallFromAnotherThreadFailsTheTestByItsName)
{
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { platform::WindowThread::expect("Kasse::buchen"); }).join(),
        "Kasse::buchen: called off the window's thread");
}

} // namespace

} // namespace fvtest::window_thread_test
