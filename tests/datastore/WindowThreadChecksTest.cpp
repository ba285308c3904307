// The stores' tables, bookings and records in flight are the window's
// thread's: each reached from a helper thread fails the test that does it,
// by the name of what was reached.
#include "DataStoreFixture.h"

#include "datastore/OutputRecords.h"
#include "datastore/SettlementNotes.h"
#include "datastore/TransferRecords.h"
#include "support/CasePrinter.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace fvtest::window_thread_checks_test {

namespace {

using fvtest::PrintTo;

struct Reached {
    const char* name;
    std::function<void()> call;
    // The function that checks, as the fault names it.
    const char* checked;
};

const Reached kReached[] = {
    {"TheUsersTable", [] { (void)Users(); }, "Users()"},
    {"TheCurrentUser", [] { (void)CurrentUser(); }, "CurrentUser()"},
    {"TheFormsStock", [] { (void)FormsStock(); }, "FormsStock()"},
    {"TheStoresWriteSide", [] { StoreTables::SetCurrentUserID(0); }, "SetCurrentUserID"},
    {"ASaveOfUnsavedBookings", [] { (void)CopyBooking::SaveUnsaved(); }, "SaveUnsaved"},
    {"TheOutputRecords", [] { (void)OutputRecords::Remove(4711); }, "store()"},
    {"TheTransferRecords", [] { (void)TransferRecords::Load(); }, "TransferRecords"},
    {"TheSettlementNotesSweep", [] { (void)SettlementNotes::RemoveOld(); }, "RemoveOld"},
};

class OffTheWindowsThread : public DataStoreTest, public ::testing::WithParamInterface<Reached> {};

// The failures `call` gives on a helper thread, caught instead of failing this test.
QStringList failuresOnAHelperThread(const std::function<void()>& call)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter catching(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        std::thread(call).join();
    }
    QStringList failures;
    for (int i = 0; i < results.size(); ++i)
        failures << QString::fromStdString(results.GetTestPartResult(i).message());
    return failures;
}

TEST_P(OffTheWindowsThread, FailsTheTestByTheNameOfWhatWasReached)
{
    const QStringList failures = failuresOnAHelperThread(GetParam().call);
    ASSERT_FALSE(failures.isEmpty()) << "reached from a helper thread without a word";
    EXPECT_TRUE(failures.first().contains(QLatin1String(GetParam().checked))) << failures.first().toStdString();
    EXPECT_TRUE(failures.first().contains(QLatin1String("called off the window's thread")));
}

TEST_P(OffTheWindowsThread, OnTheWindowsThreadIsNoFault)
{
    GetParam().call();
    EXPECT_FALSE(::testing::Test::HasFailure());
}

INSTANTIATE_TEST_SUITE_P(Stores, OffTheWindowsThread, ::testing::ValuesIn(kReached), fvtest::CaseName {});

} // namespace

} // namespace fvtest::window_thread_checks_test
