// A run ended by SIGTERM, SIGINT or SIGHUP ends as closing the window does:
// bookings the disk refused earlier are written, the stores' locks go, and
// no box waits for an answer.
#include "datastore/DataStoreFixture.h"

#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "support/CasePrinter.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace signal_bookings_test {

namespace {

using fvtest::PrintTo;
namespace F = modFileOperations;

// The user, the form and the number of copies shared by the stock and the user's counters.
constexpr qint32 kAnna = 41;
constexpr qint32 kForm = 7;
constexpr qint32 kCopies = 20;

// Builds a counter list of the current version holding one record for kForm. The count of copies
// is used both as the PC count and as the total bought.
FormCounterList listOf(qint32 copies)
{
    FormCounterRecord r;
    r.FormID = kForm;
    r.FormName = QStringLiteral("Formular 7");
    r.PCCount = copies;
    r.TotalBought = copies;
    FormCounterList list;
    list.Version = FormCounterList::CurrentVersion;
    list.Items = {r};
    return list;
}

// Gives the PC count of kForm's record, or -1 when the list has no such record, so a missing
// record can never equal an expected count.
qint32 copiesIn(const FormCounterList& list)
{
    for (const FormCounterRecord& r : list.Items) {
        if (r.FormID == kForm)
            return r.PCCount;
    }
    return -1;
}

struct SignalCase {
    const char* name;
    int signal;
};

const SignalCase kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

class SignalWithUnsavedBookings : public fvtest::DataStoreTest, public ::testing::WithParamInterface<SignalCase> {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        StoreTables::SetFormsStockForTest(listOf(kCopies));
        // The stock and the user are each written to disk with 20 copies. The child's booking of
        // one copy is what the test looks for on disk afterwards.
        ASSERT_TRUE(F::SaveFormsData());
        UserRecord anna = UserRecord::empty();
        anna.UserID = kAnna;
        anna.UserName = QStringLiteral("anna");
        anna.FormCounters = listOf(kCopies);
        StoreTables::SetUsersForTest({anna});
        ASSERT_TRUE(F::SaveUserData(anna, false));
        // The child process reads the store keys from these environment variables.
        qputenv("FV_STORE_FILE_KEY", fvtest::kStoreFileKey.toUtf8());
        qputenv("FV_STORE_PASSWORD_KEY", fvtest::kStorePasswordKey.toUtf8());
    }
};

TEST_P(SignalWithUnsavedBookings, WritesThemReleasesTheLocksAndAsksNothing)
{
    QProcess program;
    program.start(QStringLiteral(FV_STORE_CHILD),
                  {QStringLiteral("unsaved"), DataPath, QString::number(kAnna), QString::number(kForm)});
    ASSERT_TRUE(program.waitForStarted(10000));
    // The signal is sent only after the child's first output reads "bereit". If the child prints
    // nothing within 30 s, its error output is shown.
    ASSERT_TRUE(program.waitForReadyRead(30000)) << program.readAllStandardError().toStdString();
    ASSERT_EQ(program.readAllStandardOutput().trimmed(), QByteArray("bereit"));

    ::kill(program.processId(), GetParam().signal);
    const bool ended = program.waitForFinished(15000);
    // A child that does not end on the signal is killed before the test fails, so it does not
    // outlive the test.
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 0 is required; code 5 is read as a message box having waited for an
    // answer.
    EXPECT_EQ(program.exitCode(), 0) << "5: a box waited for an answer";

    // What a later start reads.
    F::LoadFormsData();
    F::LoadUserData();
    // Both stores on disk hold the booked copy: 20 copies become 19 in the stock and in the user's
    // counters.
    EXPECT_EQ(copiesIn(FormsStock()), kCopies - 1);
    ASSERT_FALSE(Users().isEmpty());
    EXPECT_EQ(copiesIn(Users().at(0).FormCounters), kCopies - 1);
    for (const QString& file : {F::UsersFile(), F::FormsStockFile()}) {
        // A new lock on each store file must be held, which requires that the child left no lock
        // on that file.
        const StoreLock lock(file, 0);
        EXPECT_TRUE(lock.held()) << "a lock was left held";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithUnsavedBookings, ::testing::ValuesIn(kSignals), fvtest::CaseName {});

} // namespace

} // namespace signal_bookings_test
