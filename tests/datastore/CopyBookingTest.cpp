/*
 * Checks that a copy booking changes one form's record in either the user's own list or the shared
 * stock, and writes only that list's encrypted file. It also checks that a change whose write
 * failed stays in memory as unsaved until a later booking, SaveUnsaved or ReloadStock writes it.
 * Each parameterised test runs once per list through ListCase. SetUp saves forms 7 and 8, with 5
 * and 2 copies, to the stock file and to anna's record in the users file, then logs her in. The
 * helpers decrypt a list's file and look up a form's copies, so each test can compare memory, file
 * and the unsaved list after each step.
 */
#include "DataStoreFixture.h"

#include "datastore/CopyBooking.h"
#include "datastore/StoreTables.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"

#include <gtest/gtest.h>

namespace copy_booking_test {

namespace {

using CopyBooking::List;
using fvtest::PrintTo;
using fvtest::readBytes;
namespace F = modFileOperations;

// Anna is the logged-in user whose record List::Own books into; Bernd is a second user in the
// table, needed where another writer saves the users file.
constexpr qint32 kAnna = 41;
constexpr qint32 kBernd = 42;

// Builds a form record whose TotalBought is set to the same number as PCCount; its other fields
// keep their defaults.
FormCounterRecord counter(qint32 id, const QString& name, qint32 pcCount)
{
    FormCounterRecord r;
    r.FormID = id;
    r.FormName = name;
    r.PCCount = pcCount;
    r.TotalBought = pcCount;
    return r;
}

// Returns the change a booking applies, taking copies off the record's PCCount: lower(2) on form 7
// turns 5 into 3. The count is captured by value so the lambda outlives the call.
auto lower(qint32 copies)
{
    return [copies](FormCounterRecord& r) { r.PCCount -= copies; };
}

// One parameter: the list to book and the name gtest gives the instance.
struct ListCase {
    const char* name;
    List list;
};

// The fixture of the list-parameterised tests; CopyBookingStockTest derives from it so the
// stock-only tests get the same SetUp.
class CopyBookingTest : public fvtest::DataStoreTest, public ::testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it creates the data folder and clears the tables and
        // CopyBooking state that this SetUp then fills.
        DataStoreTest::SetUp();
        // Both lists hold form 7 with 5 copies and form 8 with 2, so a test of
        // one list also shows the other untouched.
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {counter(7, QStringLiteral("A 7, Mietvertrag"), 5), counter(8, QStringLiteral("B 8"), 2)}});
        // The stock file must exist before any test so its bytes can be compared later; the ASSERT
        // stops the test when it cannot be written.
        ASSERT_TRUE(F::SaveFormsData());
        UserRecord anna = UserRecord::empty();
        anna.UserID = kAnna;
        anna.UserName = QStringLiteral("anna");
        // Anna's list starts as a copy of the stock, so both hold the same counts in separate
        // records and separate files.
        anna.FormCounters = FormsStock();
        UserRecord bernd = UserRecord::empty();
        bernd.UserID = kBernd;
        bernd.UserName = QStringLiteral("bernd");
        StoreTables::SetUsersForTest({anna, bernd});
        ASSERT_TRUE(F::SaveUserData(anna, false));
        // Makes anna the current user, whose record List::Own books into.
        StoreTables::SetCurrentUserID(kAnna);
    }

    // Own bookings go to the users file and shared ones to the stock file; the tests use this to
    // check which file changed.
    static QString fileOf(List list) { return list == List::Shared ? F::FormsStockFile() : F::UsersFile(); }

    // The list as its file holds it.
    FormCounterList onDisk(List list) const
    {
        // A file that does not decrypt gives empty bytes, which the read below then parses.
        QByteArray plain = decrypted(fileOf(list));
        QBuffer buffer(&plain);
        buffer.open(QIODevice::ReadOnly);
        if (list == List::Shared) {
            FormCounterList stock;
            // EXPECT, not ASSERT, because the helper returns a value; a read error is reported and
            // whatever was read is still returned.
            EXPECT_EQ(stock.read(buffer), 0);
            return stock;
        }
        QList<UserRecord> users;
        EXPECT_EQ(UserFile::readList(buffer, users), 0);
        // Only anna's record is wanted; any other user is skipped.
        for (const UserRecord& u : users) {
            if (u.UserID == kAnna)
                return u.FormCounters;
        }
        ADD_FAILURE() << "no record of the user on disk";
        return {};
    }

    // Gives -1 when the form has no record, a value no expected count in these tests equals.
    static qint32 copiesIn(const FormCounterList& list, qint32 formId)
    {
        for (const FormCounterRecord& r : list.Items) {
            if (r.FormID == formId)
                return r.PCCount;
        }
        return -1;
    }
};

// Form -7 finds form 7, so the id is taken by its absolute value. After 2 of 5 copies are taken
// off, the outcome, the file, Find and the own user all show 3. Form 8 keeps 2, and the other
// list's file stays unchanged byte for byte.
TEST_P(CopyBookingTest, Booking_ChangesTheRecordAndWritesItsList)
{
    const List list = GetParam().list;
    const List other = list == List::Own ? List::Shared : List::Own;
    // The other file's raw bytes, read before the booking, show it is not rewritten.
    const QByteArray otherBefore = readBytes(fileOf(other));

    const CopyBooking::Outcome outcome = CopyBooking::Book(list, -7, lower(2));

    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.record.PCCount, 3);
    EXPECT_EQ(outcome.record.FormName, QStringLiteral("A 7, Mietvertrag"));
    EXPECT_EQ(copiesIn(onDisk(list), 7), 3);
    EXPECT_EQ(copiesIn(onDisk(list), 8), 2);
    EXPECT_EQ(readBytes(fileOf(other)), otherBefore);
    EXPECT_EQ(CopyBooking::Find(list, 7)->PCCount, 3);
    // The other list holds its own record of form 7, which still has 5.
    EXPECT_EQ(CopyBooking::Find(other, 7)->PCCount, 5);
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_TRUE(CopyBooking::Unsaved().isEmpty());
    // An own booking also reaches the current user's record in memory.
    if (list == List::Own) {
        EXPECT_EQ(CurrentUser().UserID, kAnna);
        EXPECT_EQ(copiesIn(CurrentUser().FormCounters, 7), 3);
    }
}

// Form 9 has no record in either list, so the booking adds one and 0 + 4 gives 4; the negative id
// is stored as 9.
TEST_P(CopyBookingTest, BookingOfAFormWithoutRecord_AddsItUnderItsAbsoluteId)
{
    const List list = GetParam().list;
    EXPECT_FALSE(CopyBooking::Find(list, 9).has_value());

    const CopyBooking::Outcome outcome = CopyBooking::Book(list, -9, [](FormCounterRecord& r) { r.PCCount += 4; });

    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.record.FormID, 9);
    EXPECT_EQ(copiesIn(onDisk(list), 9), 4);
}

TEST_P(CopyBookingTest, FullDisk_KeepsTheFileAndTheChangeInMemoryUntilTheNextBookingWritesBoth)
{
    const List list = GetParam().list;
    const QByteArray before = readBytes(fileOf(list));
    {
        // ScopedWriteFailure(0) makes writes fail from the first byte while it lives. The booking
        // still changes memory (5 - 1 = 4) but reports saved as false.
        platform::ScopedWriteFailure full(0);
        const CopyBooking::Outcome outcome = CopyBooking::Book(list, 7, lower(1));
        EXPECT_FALSE(outcome.saved);
        EXPECT_EQ(outcome.record.PCCount, 4);
    }
    // The failed write left the old file as it was and added no file to Fvs.
    EXPECT_EQ(readBytes(fileOf(list)), before);
    EXPECT_EQ(fvsFiles(), (QStringList{QStringLiteral("Fvf.sys"), QStringLiteral("Fvf.syt")}));
    EXPECT_EQ(CopyBooking::Find(list, 7)->PCCount, 4);
    EXPECT_TRUE(CopyBooking::IsUnsaved(list));
    // The unsaved entry names the list, form, name and new count; UserID is anna's for the own
    // list and 0 for the stock.
    const QList<CopyBooking::UnsavedForm> unsaved = CopyBooking::Unsaved();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_EQ(unsaved.at(0).list, list);
    EXPECT_EQ(unsaved.at(0).FormID, 7);
    EXPECT_EQ(unsaved.at(0).FormName, QStringLiteral("A 7, Mietvertrag"));
    EXPECT_EQ(unsaved.at(0).PCCount, 4);
    EXPECT_EQ(unsaved.at(0).UserID, list == List::Own ? kAnna : 0);

    // The next booking goes to the other form: the first one is written with
    // it, each exactly once.
    EXPECT_TRUE(CopyBooking::Book(list, 8, lower(1)).saved);
    // The booking of form 8 (2 - 1 = 1) wrote the whole list, so form 7's unsaved 4 is on disk too
    // and is not taken off a second time.
    EXPECT_EQ(copiesIn(onDisk(list), 7), 4);
    EXPECT_EQ(copiesIn(onDisk(list), 8), 1);
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_TRUE(CopyBooking::Unsaved().isEmpty());
}

TEST_P(CopyBookingTest, ClosingRetry_WritesTheUnsavedBookingAndAFailedOneStaysNamed)
{
    const List list = GetParam().list;
    // Writes fail for the whole test, so both bookings and the retry fail; 5 - 2 - 1 = 2 is what
    // the one unsaved entry for form 7 holds.
    platform::ScopedWriteFailure full(0);
    CopyBooking::Book(list, 7, lower(2));
    CopyBooking::Book(list, 7, lower(1));

    // SaveUnsaved returns false while writes still fail, and the entry stays.
    EXPECT_FALSE(CopyBooking::SaveUnsaved());
    ASSERT_EQ(CopyBooking::Unsaved().size(), 1) << "one form booked twice is named once";
    EXPECT_EQ(CopyBooking::Unsaved().at(0).PCCount, 2);
}

TEST_P(CopyBookingTest, ClosingRetry_AfterTheDiskHasRoomAgain_WritesEveryCopyOnce)
{
    const List list = GetParam().list;
    {
        // Only the booking fails; the retry after the scope can write.
        platform::ScopedWriteFailure full(0);
        CopyBooking::Book(list, 7, lower(2));
    }
    EXPECT_TRUE(CopyBooking::SaveUnsaved());
    EXPECT_FALSE(CopyBooking::IsUnsaved(list));
    EXPECT_EQ(copiesIn(onDisk(list), 7), 3);
    // A second retry with nothing unsaved still reports true, and the file keeps 3 rather than
    // losing the 2 copies again.
    EXPECT_TRUE(CopyBooking::SaveUnsaved()) << "nothing left: no write needed";
    EXPECT_EQ(copiesIn(onDisk(list), 7), 3);
}

// Each TEST_P runs once for the own list and once for the stock; the lambda names the instances by
// ListCase::name.
INSTANTIATE_TEST_SUITE_P(Lists, CopyBookingTest,
                         ::testing::Values(ListCase{"OwnList", List::Own}, ListCase{"SharedStock", List::Shared}),
                         [](const auto& info) { return std::string(info.param.name); });

// A subclass without parameters so TEST_F can reuse the SetUp above; its tests name List::Shared
// directly.
class CopyBookingStockTest : public CopyBookingTest {};

using NoteServerStatusTest = CopyBookingStockTest;

// A form's status on the server is noted in the stock without touching its
// paid copies or the own list, and nothing is written: the file stays as it
// was and no booking counts as unsaved.
TEST_F(NoteServerStatusTest, ChangesOnlyTheStatusInMemory)
{
    // Each case notes status 70 for one form. Form 8 has a record in both lists and form 9 in
    // neither, so the stock grows from 2 records to 3 while the own list gains nothing.
    struct Case {
        const char* name;
        qint32 formId;
        qint32 copies;     // the form's paid copies before (0: no record)
        qsizetype records; // the stock's records after
        bool inOwnList;
    };
    const Case cases[] = {
        {"form with a record", 8, 2, 2, true},
        {"form without a record", 9, 0, 3, false},
    };
    const QByteArray fileBefore = readBytes(F::FormsStockFile());
    // Anna's list is taken before, to show the server status never reaches it.
    const FormCounterList ownBefore = Users().at(0).FormCounters;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run against the same state in order, so the second sees the stock as the first
        // left it.
        CopyBooking::NoteServerStatus(c.formId, 70);
        const std::optional<FormCounterRecord> r = CopyBooking::Find(List::Shared, c.formId);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ServerStatus, 70);
        EXPECT_EQ(r->PCCount, c.copies);
        EXPECT_EQ(FormsStock().Items.size(), c.records);
        EXPECT_EQ(CopyBooking::Find(List::Own, c.formId).has_value(), c.inOwnList);
    }
    EXPECT_EQ(Users().at(0).FormCounters, ownBefore);
    EXPECT_EQ(readBytes(F::FormsStockFile()), fileBefore);
    EXPECT_FALSE(CopyBooking::HasUnsaved());
}

TEST_F(NoteServerStatusTest, TheFreeFirstRecordTakesTheForm)
{
    // A stock with one default record: noting form 12 takes over that record instead of appending,
    // so the size stays 1.
    StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {FormCounterRecord()}});
    CopyBooking::NoteServerStatus(12, 100);
    ASSERT_EQ(FormsStock().Items.size(), 1);
    EXPECT_EQ(FormsStock().Items.at(0).FormID, 12);
    EXPECT_EQ(FormsStock().Items.at(0).ServerStatus, 100);
}

TEST_F(CopyBookingStockTest, ReloadStock_NeverReadsTheFileOverAnUnsavedBooking)
{
    {
        platform::ScopedWriteFailure full(0);
        // The booking's write fails, so ReloadStock returns false instead of replacing the 4 in
        // memory with the file's 5.
        CopyBooking::Book(List::Shared, 7, lower(1));
        EXPECT_FALSE(CopyBooking::ReloadStock());
    }
    EXPECT_EQ(CopyBooking::Find(List::Shared, 7)->PCCount, 4);

    // Written on the way, then read again.
    EXPECT_TRUE(CopyBooking::ReloadStock());
    // With writes allowed again, ReloadStock first writes the unsaved booking and then reads the
    // file, so memory and disk both show 4.
    EXPECT_EQ(CopyBooking::Find(List::Shared, 7)->PCCount, 4);
    EXPECT_EQ(copiesIn(onDisk(List::Shared), 7), 4);
}

TEST_F(CopyBookingStockTest, ReloadStock_BringsWhatAnotherWriterSaved)
{
    // Acts as another writer: the file gets 11 for the first record, form 7, while memory is set
    // back to 5, so only a reload can show 11.
    const FormCounterList saved = FormsStock();
    FormCounterList theirs = saved;
    theirs.Items[0].PCCount = 11;
    StoreTables::SetFormsStockForTest(theirs);
    ASSERT_TRUE(F::SaveFormsData());
    StoreTables::SetFormsStockForTest(saved);

    EXPECT_TRUE(CopyBooking::ReloadStock());
    EXPECT_EQ(CopyBooking::Find(List::Shared, 7)->PCCount, 11);
}

TEST_F(CopyBookingStockTest, AnotherWritersFailedUsersSave_IsWrittenByTheNextBooking)
{
    {
        // Bernd's change fails under a full disk, and KeepUsersUnsaved marks the users file as
        // still owed a write.
        platform::ScopedWriteFailure full(0);
        UserRecord bernd = Users().at(1);
        bernd.AccountStatus = 20;
        EXPECT_FALSE(F::SaveUserData(bernd, true));
        CopyBooking::KeepUsersUnsaved();
    }
    // The stock booking also writes the waiting users file: afterwards nothing is unsaved, and the
    // file holds both users with bernd's status 20.
    EXPECT_TRUE(CopyBooking::Book(List::Shared, 7, lower(1)).saved);
    EXPECT_FALSE(CopyBooking::HasUnsaved());

    QByteArray plain = decrypted(F::UsersFile());
    QBuffer buffer(&plain);
    buffer.open(QIODevice::ReadOnly);
    QList<UserRecord> users;
    ASSERT_EQ(UserFile::readList(buffer, users), 0);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users.at(1).AccountStatus, 20);
}

} // namespace

} // namespace copy_booking_test
