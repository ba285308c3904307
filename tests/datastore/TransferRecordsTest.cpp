// The store of transfers in flight: what one run wrote, the next run reads
// (the second "process" starts from the files alone), damage is kept beside,
// a full disk refuses the record, and the local count settles what a run had
// booked already.
#include "DataStoreFixture.h"

#include "datastore/CipherKeys.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/StoreTables.h"
#include "datastore/TransferRecords.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/HeldForTests.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/StoreSeams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace transfer_records_test {

namespace {

using fvtest::PrintTo;
using fvtest::readBytes;
using TransferRecords::Kind;
using TransferRecords::State;
using TransferRecords::Verdict;
namespace F = modFileOperations;

constexpr qint32 kAnna = 41;
constexpr qint32 kForm = 12;

// Appends |value| to |body| in |bytes| bytes, lowest first, as the store writes numbers.
void putNumber(QByteArray& body, qint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        body.append(char((quint64(value) >> (8 * i)) & 0xff));
}

// A one-record transfer store of an older layout, up to the form's name:
// a load of anna's, 2 of form kForm from purchase 5.
QByteArray formerStore(char version, qint64 id, qint16 flags)
{
    QByteArray body("FVTR", 4);
    body.append(version).append('\x00').append('\x01').append('\x00');
    putNumber(body, id, 8);
    putNumber(body, 5, 4);
    putNumber(body, kAnna, 4);
    putNumber(body, flags, 2);
    putNumber(body, kForm, 4);
    putNumber(body, 9, 4);
    putNumber(body, 2, 4);
    putNumber(body, 5, 4);
    putNumber(body, 3, 4);
    putNumber(body, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch(), 8);
    putNumber(body, 3, 2);
    body.append("A-1");
    return body;
}

class TransferRecordsTest : public fvtest::DataStoreTest {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        TransferRecords::Reset();
        logInUserWithCopies(kAnna, kForm, 3);
    }
    void TearDown() override
    {
        TransferRecords::Reset();
        DataStoreTest::TearDown();
    }

    static void setCount(CopyBooking::List list, qint32 count)
    {
        CopyBooking::Book(list, kForm, [count](FormCounterRecord& r) { r.PCCount = count; });
        ASSERT_FALSE(CopyBooking::HasUnsaved());
    }
    static TransferRecords::Record record(Kind kind, qint32 copies, CopyBooking::List list = CopyBooking::List::Own)
    {
        TransferRecords::Record r;
        r.kind = kind;
        r.UserID = kAnna;
        r.list = list;
        r.FormID = kForm;
        r.FormName = QStringLiteral("A-1 Mietvertrag ä");
        r.PurchaseID = 9;
        r.Copies = copies;
        r.QuotaBefore = 5;
        r.PCBefore = 3;
        return r;
    }
    /// A new run: memory from the files alone.
    static void nextRun()
    {
        CopyBooking::Reset();
        TransferRecords::Reset();
        StoreTables::SetUsersForTest({});
        StoreTables::SetFormsStockForTest({});
        F::LoadUserData();
        F::LoadFormsData();
        TransferRecords::Load();
    }
    static QList<TransferRecords::Record> recordsOnDisk()
    {
        int error = 0;
        const QList<TransferRecords::Record> out = TransferRecords::Read(&error);
        EXPECT_TRUE(error == 0 || error == 53) << error;
        return out;
    }
};

/// A load's booking in the shared stock, named by its transfer.
void bookNamedInStock(qint64 id, qint32 copies)
{
    CopyBooking::Book(CopyBooking::List::Shared, kForm, [=](FormCounterRecord& r) {
        r.PCCount += copies;
        fvtest::withHeldTransfer(id, [&](const TransferRecords::Held& held) { TransferRecords::NameInBooking(r, held); });
    });
    ASSERT_FALSE(CopyBooking::HasUnsaved());
}

TEST_F(TransferRecordsTest, WhatOneRunWritesTheNextReadsWhole)
{
    TransferRecords::Record load = record(Kind::Load, 2);
    TransferRecords::Record move = record(Kind::MoveToQuota, 1, CopyBooking::List::Shared);
    ASSERT_TRUE(TransferRecords::Add(load));
    ASSERT_TRUE(TransferRecords::Add(move));
    EXPECT_NE(load.id, move.id);
    EXPECT_TRUE(load.time.isValid());

    nextRun();
    // The start decided both: the counts are as before, so not booked here.
    load.here = move.here = TransferRecords::Record::Here::NotBooked;
    const QList<TransferRecords::Entry> read = TransferRecords::Entries();
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.at(0).record, load);
    EXPECT_EQ(read.at(1).record, move);
    EXPECT_EQ(read.at(0).state, State::Open);
    // No plain text of the record lies in the data folder.
    EXPECT_FALSE(readBytes(TransferRecords::File()).contains("A-1"));
    EXPECT_EQ(QFileInfo(TransferRecords::File()).permissions(), QFileInfo(F::FormsStockFile()).permissions());

    // A record added after the restart gets an id of its own.
    TransferRecords::Record later = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(later));
    EXPECT_GT(later.id, move.id);
}

TEST_F(TransferRecordsTest, ARemovedRecordIsGoneForTheNextRun)
{
    TransferRecords::Record a = record(Kind::Load, 2);
    TransferRecords::Record b = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(a));
    ASSERT_TRUE(TransferRecords::Add(b));
    TransferRecords::Remove(a.id);
    const QList<TransferRecords::Record> left = recordsOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).id, b.id);
}

TEST_F(TransferRecordsTest, AFullDiskRefusesTheRecordAndLeavesTheStoreAsItWas)
{
    TransferRecords::Record first = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(first));
    const QByteArray before = readBytes(TransferRecords::File());
    TransferRecords::Record second = record(Kind::Load, 1);
    int error = 0;
    {
        platform::ScopedWriteFailure full(0);
        EXPECT_FALSE(TransferRecords::Add(second, &error));
    }
    EXPECT_EQ(error, 61);
    EXPECT_EQ(readBytes(TransferRecords::File()), before);
    EXPECT_EQ(TransferRecords::Entries().size(), 1);
}

TEST_F(TransferRecordsTest, ARemovalTheDiskRefusedIsLeftOutOfTheNextWrite)
{
    TransferRecords::Record a = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(a));
    {
        platform::ScopedWriteFailure full(0);
        TransferRecords::Remove(a.id);
    }
    EXPECT_TRUE(TransferRecords::Entries().isEmpty());
    TransferRecords::Record b = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(b));
    const QList<TransferRecords::Record> left = recordsOnDisk();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).id, b.id);
}

TEST_F(TransferRecordsTest, ABookedRecordStaysOnDiskUntilItsListIsSaved)
{
    TransferRecords::Record a = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(a));
    {
        platform::ScopedWriteFailure full(0);
        CopyBooking::Book(CopyBooking::List::Own, kForm, [](FormCounterRecord& r) { r.PCCount += 2; });
        TransferRecords::MarkBookedUnsaved(a.id);
        TransferRecords::Settle();
    }
    EXPECT_EQ(recordsOnDisk().size(), 1);
    TransferRecords::MarkBookedUnsaved(a.id);
    EXPECT_EQ(TransferRecords::UnsavedTransfer(CopyBooking::List::Own, kAnna, kForm), Kind::Load);
    EXPECT_TRUE(TransferRecords::Unresolved(kAnna).isEmpty()) << "booked: nothing to resolve";
    ASSERT_TRUE(CopyBooking::SaveUnsaved());
    TransferRecords::Settle();
    EXPECT_TRUE(recordsOnDisk().isEmpty());
}

// --- the local check of the next run ----------------------------------------------------

/// A booking as the program makes it: named by the transfer (or, for a move
/// booked ahead, its booking back named as such).
void bookNamed(CopyBooking::List list, qint64 id, qint32 delta, bool settlement = false)
{
    CopyBooking::Book(list, kForm, [=](FormCounterRecord& r) {
        r.PCCount += delta;
        fvtest::withHeldTransfer(id, [&](const TransferRecords::Held& held) {
            settlement ? TransferRecords::NameSettled(r, held) : TransferRecords::NameInBooking(r, held);
        });
    });
    ASSERT_FALSE(CopyBooking::HasUnsaved());
}

/// Another program of the data folder uses copies of the form: a booking
/// that names no transfer of this store.
void otherProgramBooks(CopyBooking::List list, qint32 delta)
{
    CopyBooking::Book(list, kForm, [delta](FormCounterRecord& r) { r.PCCount += delta; });
    ASSERT_FALSE(CopyBooking::HasUnsaved());
}

struct LocalCase {
    const char* name;
    Kind kind;
    CopyBooking::List list;
    bool booked;          ///< the transfer's named booking reached the list before the run ended
    qint32 otherBookings; ///< copies another program booked before the next start
    bool kept;
};

class LocalCheck : public TransferRecordsTest, public ::testing::WithParamInterface<LocalCase> {};

// The list names what it holds: whatever else changed the count, a booked
// transfer is dropped once and an unbooked one waits for the server's list.
TEST_P(LocalCheck, BookedRecordsGoOthersWaitForTheServer)
{
    const LocalCase& c = GetParam();
    TransferRecords::Record r = record(c.kind, 2, c.list);
    ASSERT_TRUE(TransferRecords::Add(r));
    if (c.booked)
        bookNamed(c.list, r.id, c.kind == Kind::Load ? 2 : -2);
    if (c.otherBookings != 0)
        otherProgramBooks(c.list, c.otherBookings);
    nextRun();
    const QList<TransferRecords::Entry> left = TransferRecords::Entries();
    ASSERT_EQ(left.size(), c.kept ? 1 : 0);
    if (c.kept) {
        EXPECT_EQ(left.at(0).state, State::Open);
        EXPECT_EQ(left.at(0).record.here, TransferRecords::Record::Here::NotBooked);
    }
    // What the check dropped is gone from the file too.
    EXPECT_EQ(recordsOnDisk().size(), c.kept ? 1 : 0);
}

const LocalCase kLocalCases[] = {
    {"load booked own", Kind::Load, CopyBooking::List::Own, true, 0, false},
    {"load booked shared", Kind::Load, CopyBooking::List::Shared, true, 0, false},
    {"load not booked", Kind::Load, CopyBooking::List::Own, false, 0, true},
    // Counts would take these for unclear, or for the wrong outcome.
    {"load not booked, another program loaded two", Kind::Load, CopyBooking::List::Own, false, 2, true},
    {"load booked, another program printed one", Kind::Load, CopyBooking::List::Own, true, -1, false},
    {"load booked, another program printed two", Kind::Load, CopyBooking::List::Shared, true, -2, false},
    {"move booked", Kind::MoveToQuota, CopyBooking::List::Own, true, 0, false},
    {"move not booked", Kind::MoveToQuota, CopyBooking::List::Shared, false, 0, true},
    {"move not booked, another program printed two", Kind::MoveToQuota, CopyBooking::List::Own, false, -2, true},
    {"move booked, another program loaded one", Kind::MoveToQuota, CopyBooking::List::Own, true, 1, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LocalCheck, ::testing::ValuesIn(kLocalCases), fvtest::CaseName {});

struct AheadCase {
    const char* name;
    bool bookedAhead;     ///< the booking ahead reached the list
    bool givenBack;       ///< and its booking back too
    qint32 otherBookings; ///< copies another program booked meanwhile
    bool kept;
    bool stillAhead;
};

class BookedAhead : public TransferRecordsTest, public ::testing::WithParamInterface<AheadCase> {};

TEST_P(BookedAhead, TheListTellsWhetherTheBookingHappened)
{
    const AheadCase& c = GetParam();
    TransferRecords::Record r = record(Kind::MoveToQuota, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    ASSERT_TRUE(TransferRecords::MarkBookedAhead(r.id));
    if (c.bookedAhead)
        bookNamed(CopyBooking::List::Own, r.id, -2);
    if (c.givenBack)
        bookNamed(CopyBooking::List::Own, r.id, 2, true);
    if (c.otherBookings != 0)
        otherProgramBooks(CopyBooking::List::Own, c.otherBookings);
    nextRun();
    // Never dropped while booked ahead: the server's list decides.
    const QList<TransferRecords::Entry> left = TransferRecords::Entries();
    ASSERT_EQ(left.size(), c.kept ? 1 : 0);
    ASSERT_EQ(recordsOnDisk().size(), c.kept ? 1 : 0);
    if (!c.kept)
        return;
    EXPECT_EQ(left.at(0).record.bookedAhead, c.stillAhead);
    EXPECT_EQ(left.at(0).state, State::Open);
    EXPECT_EQ(recordsOnDisk().at(0).bookedAhead, c.stillAhead);
}

const AheadCase kAheadCases[] = {
    {"booked ahead before the end", true, false, 0, true, true},
    {"marked, the booking never happened", false, false, 0, true, false},
    {"booked ahead, another program printed one", true, false, -1, true, true},
    {"marked, never booked, another program printed two", false, false, -2, true, false},
    {"given back and saved before the end", true, true, 0, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, BookedAhead, ::testing::ValuesIn(kAheadCases), fvtest::CaseName {});

// --- the server's list decides ------------------------------------------------------------

struct JudgeCase {
    const char* name;
    Kind kind;
    /// The reads since the request: the purchase's copies in the quota (it
    /// had 5 before; 2 copies move) and the read's time after the record's,
    /// each on the clock of the computer that noted it.
    QList<std::pair<qint32, qint64>> reads;
    Verdict verdict;
    /// Another record of the purchase is open here.
    bool otherOpen = false;
    /// The request's age at the latest read as measured on one clock; below
    /// 0: the clocks agree, the latest read's time after the record's.
    qint64 provenSecs = -1;
};

class Judge : public TransferRecordsTest, public ::testing::WithParamInterface<JudgeCase> {};

/// How long the server may still apply a request in these cases.
constexpr qint64 kServerHolds = 210;

TEST_P(Judge, FromEveryReadOfThePurchasesQuota)
{
    const JudgeCase& c = GetParam();
    TransferRecords::Record r = record(c.kind, 2);
    r.time = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    qint64 latest = 0;
    for (const auto& [quota, age] : c.reads) {
        r.reads.append({quota, r.time.addSecs(age)});
        latest = std::max(latest, age);
    }
    const qint64 proven = c.provenSecs >= 0 ? c.provenSecs : latest;
    EXPECT_EQ(TransferRecords::judge(r, c.otherOpen, kServerHolds, proven * 1000), c.verdict);
}

const JudgeCase kJudgeCases[] = {
    {"no read yet", Kind::Load, {}, Verdict::MayStillApply},
    {"load applied once the server cannot hold it", Kind::Load, {{3, kServerHolds}}, Verdict::Applied},
    {"load not applied once the server cannot hold it", Kind::Load, {{5, kServerHolds}}, Verdict::NotApplied},
    {"load other PC took one", Kind::Load, {{4, kServerHolds}}, Verdict::Undecidable},
    {"load purchase gone from the list", Kind::Load, {{0, kServerHolds}}, Verdict::Undecidable},
    {"move applied", Kind::MoveToQuota, {{7, kServerHolds}}, Verdict::Applied},
    {"move not applied", Kind::MoveToQuota, {{5, 86400}}, Verdict::NotApplied},
    {"move quota changed otherwise", Kind::MoveToQuota, {{6, kServerHolds}}, Verdict::Undecidable},
    // The server may still hold a request its client gave up on: a read
    // before that decides nothing, applied or not.
    {"load unchanged right after", Kind::Load, {{5, 0}}, Verdict::MayStillApply},
    {"load unchanged just inside", Kind::Load, {{5, kServerHolds - 1}}, Verdict::MayStillApply},
    {"load applied right after", Kind::Load, {{3, 0}}, Verdict::MayStillApply},
    {"load changed otherwise right after", Kind::Load, {{4, 0}}, Verdict::Undecidable},
    {"load applied right after and once the server cannot hold it", Kind::Load, {{3, 0}, {3, kServerHolds}}, Verdict::Applied},
    // Reads that disagree: the server applied it late, or another transfer
    // of the purchase (the user's other computer) moved as many copies.
    {"load not applied right after then applied", Kind::Load, {{5, 0}, {3, kServerHolds}}, Verdict::Undecidable},
    {"load applied right after then not applied", Kind::Load, {{3, 0}, {5, kServerHolds}}, Verdict::Undecidable},
    {"move applied then back as before", Kind::MoveToQuota, {{7, 30}, {5, 86400}}, Verdict::Undecidable},
    {"load applied but another record of the purchase open", Kind::Load, {{3, kServerHolds}}, Verdict::Undecidable, true},
    {"load not applied but another record of the purchase open", Kind::Load, {{5, kServerHolds}}, Verdict::Undecidable, true},
    // The record's and the reads' times come from clocks that may be set
    // anywhere: only the age measured on one clock decides. A clock set back
    // must not keep a record for ever...
    {"load unchanged clock set back an hour", Kind::Load, {{5, -3600}}, Verdict::NotApplied, false, kServerHolds},
    // ...nor drop one the server may still apply.
    {"load unchanged clock set back a second", Kind::Load, {{5, -1}}, Verdict::MayStillApply, false, 1},
    {"move unchanged clock set back within the hold", Kind::MoveToQuota, {{5, -kServerHolds}}, Verdict::MayStillApply, false, kServerHolds - 1},
    // A clock set forward between the request and the read (or the
    // requesting computer's a day behind) decides nothing before its time.
    {"load unchanged reader's clock set a day forward", Kind::Load, {{5, 86400}}, Verdict::MayStillApply, false, 1},
    {"load applied requester's clock a day behind", Kind::Load, {{3, 86400}}, Verdict::MayStillApply, false, 30},
    {"move unchanged reader's clock set forward past the hold", Kind::MoveToQuota, {{5, 30}, {5, kServerHolds + 30}}, Verdict::MayStillApply, false, 60},
};

INSTANTIATE_TEST_SUITE_P(Table, Judge, ::testing::ValuesIn(kJudgeCases), fvtest::CaseName {});

// --- a request's age, on one clock ----------------------------------------------------------

struct AgeCase {
    const char* name;
    /// Seen by a later run of this boot, which found it on file, or by the run that made it.
    bool foundOnFile;
    /// How long ago the file seems written by the folder's clock: time that
    /// passed, or a step forward of that clock; only the boot's clock tells.
    qint64 fileAgeSecs;
    /// This computer's clock set forward, or time passing, after the request.
    bool clockSet;
    qint64 secs;
    /// The age told lies in [atLeast, below) seconds.
    qint64 atLeast;
    qint64 below;
};

class ProvenAge : public TransferRecordsTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(ProvenAge, IsMeasuredOnOneClockWhateverTheWallClockIsSetTo)
{
    const AgeCase& c = GetParam();
    fvtest::ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    if (c.foundOnFile) {
        ASSERT_TRUE(fvtest::makeOlder(TransferRecords::File(), c.fileAgeSecs));
        nextRun();
    }
    if (c.clockSet)
        clock.clock().set(clock.clock().now().addSecs(c.secs));
    else
        clock.clock().advanceSecs(c.secs);
    const qint64 age = TransferRecords::ProvenAgeMs(r.id);
    EXPECT_GE(age, c.atLeast * 1000);
    EXPECT_LT(age, c.below * 1000);
}

const AgeCase kAgeCases[] = {
    {"own request clock set a day forward", false, 0, true, 86400, 0, 60},
    {"own request five minutes pass", false, 0, false, 300, 300, 360},
    {"found on file clock set a day forward", true, 0, true, 86400, 0, 60},
    // Written by an earlier run of this boot: its age runs from its writing.
    {"found on file five minutes after its writing", true, 0, false, 300, 300, 360},
    // The folder's clock (and the computer's) set forward between the kill and
    // the start: no time passed for the request, whatever the file's time says.
    {"found on file the folder's clock three minutes ahead", true, 180, true, 180, 0, 60},
    {"found on file the folder's clock a day ahead", true, 86400, true, 86400, 0, 60},
    {"found on file clock set a day back", true, 3600, true, -86400, 0, 60},
};

INSTANTIATE_TEST_SUITE_P(Table, ProvenAge, ::testing::ValuesIn(kAgeCases), fvtest::CaseName {});

TEST_F(TransferRecordsTest, ALoadThatEmptiedThePurchaseIsAppliedWhenTheListNoLongerNamesIt)
{
    TransferRecords::Record r = record(Kind::Load, 5);
    r.time = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    r.reads = {{0, r.time.addSecs(kServerHolds)}};
    EXPECT_EQ(TransferRecords::judge(r, false, kServerHolds, kServerHolds * 1000), Verdict::Applied);
}

// --- the reads of the server's list -------------------------------------------------------

TEST_F(TransferRecordsTest, EveryReadOfTheListIsKeptWithTheRecordForTheNextRun)
{
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    const QDateTime t = r.time;
    ASSERT_TRUE(TransferRecords::NoteListRead(r.id, 5, t.addSecs(1)));
    // The same count again moves its time only.
    ASSERT_TRUE(TransferRecords::NoteListRead(r.id, 5, t.addSecs(30)));
    // The purchase gone from the list: none left in the quota.
    const std::optional<TransferRecords::Record> noted = TransferRecords::NoteListRead(r.id, std::nullopt, t.addSecs(300));
    ASSERT_TRUE(noted);
    const QList<TransferRecords::Record::ListRead> expected {{5, t.addSecs(30)}, {0, t.addSecs(300)}};
    EXPECT_EQ(noted->reads, expected);

    nextRun();
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).reads, expected);
    EXPECT_EQ(TransferRecords::Entries().at(0).record.reads, expected);
}

TEST_F(TransferRecordsTest, AReadTheDiskRefusedIsKeptInMemoryAndGoesWithTheNextWrite)
{
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    const QByteArray before = readBytes(TransferRecords::File());
    {
        platform::ScopedWriteFailure full(0);
        EXPECT_FALSE(TransferRecords::NoteListRead(r.id, 5, r.time.addSecs(1))) << "a read not written decides nothing";
    }
    EXPECT_EQ(readBytes(TransferRecords::File()), before);
    ASSERT_EQ(TransferRecords::Entries().size(), 1);
    EXPECT_EQ(TransferRecords::Entries().at(0).record.reads.size(), 1);
    // The next read is written with it: the two disagree.
    const std::optional<TransferRecords::Record> noted = TransferRecords::NoteListRead(r.id, 3, r.time.addSecs(300));
    ASSERT_TRUE(noted);
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).reads.size(), 2);
    EXPECT_EQ(TransferRecords::judge(recordsOnDisk().at(0), false, kServerHolds, kServerHolds * 1000), Verdict::Undecidable);
}

TEST_F(TransferRecordsTest, AFileWithoutReadsReadsAndIsWrittenWithThem)
{
    // Version 3: bookings named, no reads kept; its run (nobody named) is gone.
    QByteArray body = formerStore('\x03', 78, 16);
    putNumber(body, 0, 2);
    putNumber(body, 0, 2);
    putNumber(body, 0, 4);
    putNumber(body, 0, 8);
    writeEncrypted(TransferRecords::File(), body + QCryptographicHash::hash(body, QCryptographicHash::Sha1));

    nextRun();
    ASSERT_EQ(TransferRecords::Unresolved(kAnna).size(), 1);
    const TransferRecords::Record read = TransferRecords::Unresolved(kAnna).at(0).record;
    EXPECT_EQ(read.id, 78);
    EXPECT_TRUE(read.namedInBooking);
    EXPECT_TRUE(read.reads.isEmpty());
    EXPECT_EQ(read.here, TransferRecords::Record::Here::NotBooked);
    ASSERT_TRUE(TransferRecords::NoteListRead(78, 5, read.time.addSecs(kServerHolds)));
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).reads.size(), 1);
    EXPECT_TRUE(prompt().texts().isEmpty());
}

// --- a list that did not read at the start -------------------------------------------------

TEST_F(TransferRecordsTest, ARecordWhoseListDidNotReadStaysAShownDebtUntilItReads)
{
    // A load booked and saved into the shared stock, named by its record;
    // the run ended before the record went.
    TransferRecords::Record r = record(Kind::Load, 2, CopyBooking::List::Shared);
    ASSERT_TRUE(TransferRecords::Add(r));
    bookNamedInStock(r.id, 2);
    ASSERT_EQ(CopyBooking::Find(CopyBooking::List::Shared, kForm)->PCCount, 5);
    const QByteArray before = readBytes(TransferRecords::File());

    // The next start cannot read the stock (no usable key then).
    CopyBooking::Reset();
    TransferRecords::Reset();
    StoreTables::SetUsersForTest({});
    StoreTables::SetFormsStockForTest({});
    F::LoadUserData();
    CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey);
    EXPECT_FALSE(F::LoadFormsData());
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    ASSERT_FALSE(F::StockKnownFromFile());
    TransferRecords::Load();

    // Not "not booked here" against an empty table: left as it is, listed.
    EXPECT_EQ(readBytes(TransferRecords::File()), before);
    EXPECT_TRUE(TransferRecords::Unresolved(kAnna).isEmpty()) << "the server's list must not decide it";
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    EXPECT_TRUE(TransferRecords::LeftForUnreadList(r.id));
    EXPECT_FALSE(TransferRecords::DecideLeftOver()) << "the stock still unread";

    // Once the stock reads, the list's name decides it: booked, the record goes.
    ASSERT_TRUE(F::LoadFormsData());
    EXPECT_TRUE(TransferRecords::DecideLeftOver());
    EXPECT_TRUE(recordsOnDisk().isEmpty());
    EXPECT_TRUE(TransferRecords::Unclear(kAnna).isEmpty());
    EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Shared, kForm)->PCCount, 5);
}

// --- the start's verdict ------------------------------------------------------------------

TEST_F(TransferRecordsTest, TheStartsVerdictIsKeptWhateverTheCountDoesLater)
{
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    nextRun();
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).here, TransferRecords::Record::Here::NotBooked);

    // The user prints one copy; the next start must not take that for a
    // count that fits neither outcome.
    setCount(CopyBooking::List::Own, 2);
    nextRun();
    const QList<TransferRecords::Entry> left = TransferRecords::Unresolved(kAnna);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).state, State::Open);
    EXPECT_TRUE(TransferRecords::Unclear(kAnna).isEmpty());
}

TEST_F(TransferRecordsTest, AnUnclearRecordStaysListedAcrossStarts)
{
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    nextRun();
    // The server's list could not decide it.
    ASSERT_TRUE(TransferRecords::MarkUnclear(r.id));
    setCount(CopyBooking::List::Own, 4);
    nextRun();
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);
    setCount(CopyBooking::List::Own, 3);
    nextRun();
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1) << "a count that fits later decides nothing";
    EXPECT_EQ(TransferRecords::Unclear(kAnna).at(0).id, r.id);
}

TEST_F(TransferRecordsTest, AFileOfTheFormerLayoutReadsAndItsRecordsAreDecided)
{
    // Version 1: no owner, no verdict; its run is gone.
    QByteArray body = formerStore('\x01', 77, 0);
    writeEncrypted(TransferRecords::File(), body + QCryptographicHash::hash(body, QCryptographicHash::Sha1));

    nextRun();
    const QList<TransferRecords::Entry> read = TransferRecords::Unresolved(kAnna);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read.at(0).record.id, 77);
    EXPECT_EQ(read.at(0).record.Copies, 2);
    EXPECT_EQ(read.at(0).record.FormName, QStringLiteral("A-1"));
    EXPECT_EQ(read.at(0).record.here, TransferRecords::Record::Here::NotBooked);
    EXPECT_TRUE(prompt().texts().isEmpty());
    // Written again in the current layout, its verdict with it.
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).here, TransferRecords::Record::Here::NotBooked);
}

// --- two programs on one store -----------------------------------------------------------

TEST_F(TransferRecordsTest, AnotherProgramsRecordStaysAndIsLeftToItWhileItRuns)
{
    nextRun();
    QProcess other;
    const qint64 theirs = startStoreChild(
        other, {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)});
    ASSERT_GT(theirs, 0);

    // This program writes its own record after the other one wrote its own.
    TransferRecords::Record mine = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(mine));
    QList<qint64> ids;
    for (const TransferRecords::Record& r : recordsOnDisk())
        ids.append(r.id);
    EXPECT_EQ(ids, (QList<qint64> {theirs, mine.id}));

    // A start while the other program runs: its record is not this one's to decide or resolve.
    nextRun();
    EXPECT_EQ(TransferRecords::Entries().size(), 2);
    for (const TransferRecords::Entry& e : TransferRecords::Unresolved(kAnna))
        EXPECT_NE(e.record.id, theirs);
    TransferRecords::Remove(mine.id);
    ASSERT_EQ(recordsOnDisk().size(), 1);
    EXPECT_EQ(recordsOnDisk().at(0).here, TransferRecords::Record::Here::Undecided);

    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));
    // Once it is gone, the next start decides it (its count is as before).
    nextRun();
    const QList<TransferRecords::Entry> left = TransferRecords::Unresolved(kAnna);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).record.id, theirs);
    EXPECT_EQ(left.at(0).record.here, TransferRecords::Record::Here::NotBooked);
}

// Another user of a shared data folder replaces the heartbeat of a program
// that died with a record in flight by a pipe: the next start, which judges
// that record while it holds the transfers' lock, never waits on it.
TEST_F(TransferRecordsTest, APipeAtAnotherProgramsHeartbeatNeverHoldsUpTheStart)
{
    ProcessOwner died = ProcessOwner::self();
    died.pid = 4711;
    died.started = 815;
    {
        const fvtest::ScopedIdentity itsRun(died);
        TransferRecords::Record inFlight = record(Kind::Load, 1);
        ASSERT_TRUE(TransferRecords::Add(inFlight));
    }
    // That program's heartbeat no longer beats.
    FileHeartbeat::stop(QFile::encodeName(died.heartbeatFile()));
    ASSERT_TRUE(fvtest::plant(fvtest::Planted::Pipe, died.heartbeatFile(), QString(), QString()));

    EXPECT_TRUE(fvtest::finishesWithin(
        3000, [] { nextRun(); }, died.heartbeatFile()));

    EXPECT_EQ(fvtest::entryKind(died.heartbeatFile()), 'p');
    EXPECT_EQ(TransferRecords::Entries().size(), 1);
}

// --- damage ------------------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    /// The file's bytes made from the good ones; or, when `plain` is set, a
    /// file that decrypts to these plain bytes.
    QByteArray (*damage)(QByteArray);
    const char* plain = nullptr;
    int plainSize = 0;
};

class Damage : public TransferRecordsTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, IsKeptBesideReportedAndNeverWrittenOver)
{
    const DamageCase& c = GetParam();
    TransferRecords::Record r = record(Kind::Load, 2);
    ASSERT_TRUE(TransferRecords::Add(r));
    if (c.plain)
        writeEncrypted(TransferRecords::File(), QByteArray(c.plain, c.plainSize));
    else
        ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), c.damage(readBytes(TransferRecords::File()))));
    const QByteArray damaged = readBytes(TransferRecords::File());

    TransferRecords::Reset();
    EXPECT_EQ(TransferRecords::Load(), 0);
    EXPECT_TRUE(TransferRecords::Entries().isEmpty());
    const QString kept = TransferRecords::File() + fvtest::kKeptSuffix;
    EXPECT_EQ(readBytes(kept), damaged);
    EXPECT_FALSE(QFileInfo::exists(TransferRecords::File()));
    ASSERT_EQ(prompt().texts().size(), 1);
    EXPECT_TRUE(prompt().texts().at(0).contains(kept));
}

TEST_F(TransferRecordsTest, ADamagedStoreKeepsTheRecordsThisProgramKnowsOfEveryOwner)
{
    // Another program's load in flight.
    QProcess other;
    const qint64 theirs = startStoreChild(
        other, {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)});
    ASSERT_GT(theirs, 0);
    TransferRecords::Record mine = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(mine));
    // The file is damaged meanwhile; this program's next change keeps what it knew.
    ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), "kaputt"));
    TransferRecords::Record later = record(Kind::Load, 3);
    ASSERT_TRUE(TransferRecords::Add(later));
    QList<qint64> ids;
    for (const TransferRecords::Record& r : recordsOnDisk())
        ids.append(r.id);
    EXPECT_EQ(ids, (QList<qint64> {theirs, mine.id, later.id}));
    EXPECT_TRUE(QFileInfo::exists(TransferRecords::File() + fvtest::kKeptSuffix));
    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));
}

TEST_F(TransferRecordsTest, ARewriteOverADamagedStoreNeverBringsBackARecordSettledSince)
{
    // A load of a program that was killed, read by this program's start ...
    QProcess other;
    const qint64 theirs = startStoreChild(
        other, {QStringLiteral("transfer"), DataPath, QString::number(kAnna), QString::number(kForm)});
    ASSERT_GT(theirs, 0);
    other.kill();
    ASSERT_TRUE(other.waitForFinished(10000));
    nextRun();
    ASSERT_EQ(TransferRecords::Entries().size(), 1);
    const QByteArray withTheirs = readBytes(TransferRecords::File());
    TransferRecords::Remove(theirs);
    const QByteArray settled = readBytes(TransferRecords::File());
    ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), withTheirs));
    nextRun();
    ASSERT_EQ(TransferRecords::Entries().size(), 1);
    // ... settled by another program (the store written without it), then
    // the store damaged before this program read it again.
    ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), settled));
    ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), "kaputt"));
    TransferRecords::Record mine = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(mine));
    QList<qint64> ids;
    for (const TransferRecords::Record& r : recordsOnDisk())
        ids.append(r.id);
    EXPECT_EQ(ids, QList<qint64> {mine.id}) << "the settled record stays settled";
}

struct OwnTransferCase {
    const char* name;
    enum Meanwhile {
        Nothing,
        KeptBeside,              ///< another start kept the store beside as damaged
        MadeAnewWithoutIt,       ///< another program made the store anew without it
        OlderCopyInItsPlace,     ///< a copy of the store from before it was written put back
        SettledElsewhere,        ///< another program settled it: its entry names it
        TakenOutEntryGone,       ///< taken out by a later write of the store, its entry gone since
        MadeAnewOlderNote,       ///< made anew, and a note of an older program names it
        MadeAnewOlderNoteUnread, ///< made anew, and something unreadable stands at the note's name
    } meanwhile;
    TransferRecords::Standing standing;
    /// On file afterwards, marked lost when |standing| is Undecided.
    bool onFileAfter;
    /// What the run learns another program decided.
    std::optional<SettlementNotes::Settlement> decided = std::nullopt;
};

using SN = SettlementNotes::Settlement;
using SD = SettlementNotes::Decision;
using SB = SettlementNotes::By;

const OwnTransferCase kOwnTransfer[] = {
    {"NothingHappened_Stands", OwnTransferCase::Nothing, TransferRecords::Standing::Stands, true},
    {"StoreKeptBesideByAnotherStart_PutBackUndecided", OwnTransferCase::KeptBeside,
     TransferRecords::Standing::Undecided, true},
    {"MadeAnewWithoutItByAnotherProgram_PutBackUndecided", OwnTransferCase::MadeAnewWithoutIt,
     TransferRecords::Standing::Undecided, true},
    {"AnOlderCopyOfTheStoreInItsPlace_PutBackUndecided", OwnTransferCase::OlderCopyInItsPlace,
     TransferRecords::Standing::Undecided, true},
    {"SettledByAnotherProgram_ItsEntrySaysHow", OwnTransferCase::SettledElsewhere,
     TransferRecords::Standing::SettledElsewhere, false, SN {SD::GivenBack, SB::List}},
    {"TakenOutByALaterWriteOfItsStore_EntryGone_Settled", OwnTransferCase::TakenOutEntryGone,
     TransferRecords::Standing::SettledElsewhere, false, SN {}},
    {"MadeAnew_AnOlderProgramsNoteNamesIt_Settled", OwnTransferCase::MadeAnewOlderNote,
     TransferRecords::Standing::SettledElsewhere, false, SN {SD::NotBooked, SB::Unknown}},
    {"MadeAnew_TheOlderNoteCannotBeRead_PutBackUndecided", OwnTransferCase::MadeAnewOlderNoteUnread,
     TransferRecords::Standing::Undecided, true},
};

class OwnTransfer : public TransferRecordsTest, public ::testing::WithParamInterface<OwnTransferCase> {
protected:
    TransferRecords::Content storeOnFile() const
    {
        TransferRecords::Content content;
        EXPECT_EQ(TransferRecords::decode(decrypted(TransferRecords::File()), content), 0);
        return content;
    }
    void writeStore(const TransferRecords::Content& content) const
    {
        writeEncrypted(TransferRecords::File(), TransferRecords::encode(content));
    }
    static QString olderNote(const TransferRecords::Record& r)
    {
        return fvs(QStringLiteral("Abgeschlossen/")) + QFileInfo(r.owner.heartbeatFile()).completeBaseName()
            + QStringLiteral("-t") + QString::number(quint64(r.id), 16);
    }
};

TEST_P(OwnTransfer, IsConfirmedBeforeItsRequestOnlyWhileItStands)
{
    const OwnTransferCase& c = GetParam();
    TransferRecords::Record before = record(Kind::Load, 1);
    ASSERT_TRUE(TransferRecords::Add(before));
    const QByteArray withoutMine = readBytes(TransferRecords::File());
    TransferRecords::Record mine = record(Kind::MoveToQuota, 2);
    mine.bookedAhead = true;
    ASSERT_TRUE(TransferRecords::Add(mine));
    TransferRecords::Content now = storeOnFile();
    const auto withoutIt = [&mine](TransferRecords::Content content) {
        content.records.removeIf([&mine](const TransferRecords::Record& r) { return r.id == mine.id; });
        return content;
    };
    switch (c.meanwhile) {
    case OwnTransferCase::Nothing:
        break;
    case OwnTransferCase::KeptBeside:
        ASSERT_TRUE(QFile::rename(TransferRecords::File(), TransferRecords::File() + fvtest::kKeptSuffix));
        break;
    case OwnTransferCase::MadeAnewWithoutIt:
    case OwnTransferCase::MadeAnewOlderNote:
    case OwnTransferCase::MadeAnewOlderNoteUnread: {
        TransferRecords::Content anew = withoutIt(now);
        anew.lineage = now.lineage + 1;
        anew.sequence = 1;
        writeStore(anew);
        ASSERT_TRUE(QDir().mkpath(fvs(QStringLiteral("Abgeschlossen"))));
        if (c.meanwhile == OwnTransferCase::MadeAnewOlderNote)
            fvtest::writeBytes(olderNote(mine), "n");
        if (c.meanwhile == OwnTransferCase::MadeAnewOlderNoteUnread) {
            fvtest::writeBytes(path(QStringLiteral("anderswo")), "n");
            ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("anderswo"))).constData(),
                                QFile::encodeName(olderNote(mine)).constData()),
                      0);
        }
        break;
    }
    case OwnTransferCase::OlderCopyInItsPlace:
        ASSERT_TRUE(platform::AtomicFile::writeAll(TransferRecords::File(), withoutMine));
        break;
    case OwnTransferCase::SettledElsewhere:
    case OwnTransferCase::TakenOutEntryGone: {
        // As a program of the data folder writes it: one more write of the line.
        TransferRecords::Content settled = withoutIt(now);
        ++settled.sequence;
        if (c.meanwhile == OwnTransferCase::SettledElsewhere)
            settled.settled.append({quint64(mine.id), mine.owner, *c.decided, 1});
        writeStore(settled);
        break;
    }
    }

    TransferRecords::Decided decided;
    EXPECT_EQ(TransferRecords::Confirm(mine.id, &decided), c.standing);
    EXPECT_EQ(decided, c.decided);
    std::optional<TransferRecords::Record> onFile;
    for (const TransferRecords::Record& r : recordsOnDisk()) {
        if (r.id == mine.id)
            onFile = r;
    }
    EXPECT_EQ(onFile.has_value(), c.onFileAfter);
    if (onFile) {
        EXPECT_EQ(onFile->here == TransferRecords::Record::Here::Lost, c.standing == TransferRecords::Standing::Undecided);
        EXPECT_TRUE(onFile->bookedAhead) << "put back as this run knew it";
    }
    if (c.standing == TransferRecords::Standing::Undecided) {
        EXPECT_EQ(TransferRecords::Confirm(mine.id), TransferRecords::Standing::Undecided) << "and stays so";
        const QList<TransferRecords::Record> unclear = TransferRecords::Unclear(kAnna);
        EXPECT_TRUE(std::any_of(unclear.cbegin(), unclear.cend(),
                                [&mine](const TransferRecords::Record& r) { return r.id == mine.id; }))
            << "listed for the user";
    }
    if (c.meanwhile == OwnTransferCase::SettledElsewhere) {
        EXPECT_TRUE(storeOnFile().settled.isEmpty()) << "read by the only run it was for";
        decided.reset();
        EXPECT_EQ(TransferRecords::Confirm(mine.id, &decided), TransferRecords::Standing::SettledElsewhere);
        EXPECT_EQ(decided, c.decided) << "what it learned stays";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OwnTransfer, ::testing::ValuesIn(kOwnTransfer), fvtest::CaseName {});

// --- the user's settlement is reported done only when it is -------------------------------

struct UserSettlementCase {
    const char* name;
    enum class Fault { NotesFolderAFile,
                       DiskFullBelowTheNotes,
                       DiskFullAtTheStoresWrite } fault;
};

const UserSettlementCase kUserSettlement[] = {
    {"NotesFolderAFile", UserSettlementCase::Fault::NotesFolderAFile},
    {"DiskFullBelowTheNotes", UserSettlementCase::Fault::DiskFullBelowTheNotes},
    {"DiskFullAtTheStoresWrite", UserSettlementCase::Fault::DiskFullAtTheStoresWrite},
};

class UserSettlement : public TransferRecordsTest, public ::testing::WithParamInterface<UserSettlementCase> {
protected:
    static bool onFile(qint64 id)
    {
        const QList<TransferRecords::Record> records = recordsOnDisk();
        return std::any_of(records.cbegin(), records.cend(), [id](const TransferRecords::Record& r) { return r.id == id; });
    }
    static qint64 sizeOf(const QString& file) { return QFileInfo(file).size(); }
};

TEST_P(UserSettlement, IsReportedDoneOnlyWhenItsRecordLeftTheStore)
{
    using Fault = UserSettlementCase::Fault;
    const UserSettlementCase& c = GetParam();
    // A load of another computer's run that the server's list could not decide.
    ProcessOwner other = ProcessOwner::self();
    other.host = QStringLiteral("buero-pc-2");
    other.pid += 1;
    TransferRecords::Record theirs = record(Kind::Load, 2);
    {
        const fvtest::ScopedIdentity elsewhere(other);
        ASSERT_TRUE(TransferRecords::Add(theirs));
    }
    ASSERT_TRUE(TransferRecords::MarkUnclear(theirs.id));
    ASSERT_EQ(TransferRecords::Unclear(kAnna).size(), 1);

    QString error;
    bool settled = false;
    {
        std::optional<platform::ScopedWriteFailure> full;
        const QString notes = fvs(QStringLiteral("Abgeschlossen"));
        if (c.fault == Fault::NotesFolderAFile)
            fvtest::writeBytes(notes, "kein Ordner");
        if (c.fault == Fault::DiskFullBelowTheNotes) {
            ASSERT_TRUE(QDir().mkpath(notes));
            full.emplace(0, platform::ScopedWriteFailure::Mode::DiskFull, notes);
        }
        if (c.fault == Fault::DiskFullAtTheStoresWrite) {
            // Records of this run's own make the store's write the largest
            // one: a disk that fills up past the lists' writes refuses it.
            const qint64 lists = std::max(sizeOf(fvs(QStringLiteral("Fvf.syt"))), sizeOf(fvs(QStringLiteral("Fvf.sys"))));
            for (int i = 0; i < 200 && sizeOf(TransferRecords::File()) < 3 * lists + 2048; ++i) {
                TransferRecords::Record mine = record(Kind::Load, 1);
                ASSERT_TRUE(TransferRecords::Add(mine));
            }
            ASSERT_GE(sizeOf(TransferRecords::File()), 3 * lists + 2048);
            full.emplace(2 * lists + 1024);
        }
        settled = TransferRecords::SettleByUser(theirs.id, true, &error);
        if (c.fault == Fault::NotesFolderAFile) {
            ASSERT_TRUE(QFile::remove(notes));
        }
    }
    EXPECT_NE(settled, onFile(theirs.id)) << "reported done exactly when its record left the store";
    if (!settled) {
        EXPECT_FALSE(error.isEmpty()) << "the user is told why";
        EXPECT_EQ(TransferRecords::Unclear(kAnna).size(), 1) << "still listed for the user to settle";
    }

    // Answered again once the fault is gone: done, and booked once.
    if (onFile(theirs.id)) {
        ASSERT_TRUE(TransferRecords::SettleByUser(theirs.id, true, &error)) << error.toStdString();
    }
    EXPECT_FALSE(onFile(theirs.id));
    EXPECT_TRUE(TransferRecords::Unclear(kAnna).isEmpty());
    nextRun();
    EXPECT_EQ(CopyBooking::Find(CopyBooking::List::Own, kForm)->PCCount, 3 + 2);
}

INSTANTIATE_TEST_SUITE_P(Table, UserSettlement, ::testing::ValuesIn(kUserSettlement), fvtest::CaseName {});

// Magic, version 2, no records, and a 20-byte check that does not fit.
const char kOtherVersion[] = "FVTR\x02\x00\x00\x00" "0123456789abcdefghij";
// Version 1 with 1 record announced but none there (the check fits nothing either).
const char kShortList[] = "FVTR\x01\x00\x01\x00" "0123456789abcdefghij";

const DamageCase kDamageCases[] = {
    {"a byte changed in the middle", [](QByteArray b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x5a); return b; }},
    {"cut short", [](QByteArray b) { return b.left(b.size() - 8); }},
    {"not encrypted at all", [](QByteArray) { return QByteArray("FVTR\x01\x00\x00\x00", 8); }},
    {"another layout version", nullptr, kOtherVersion, int(sizeof kOtherVersion) - 1},
    {"records announced but missing", nullptr, kShortList, int(sizeof kShortList) - 1},
};

INSTANTIATE_TEST_SUITE_P(Table, Damage, ::testing::ValuesIn(kDamageCases), fvtest::CaseName {});

} // namespace

} // namespace transfer_records_test
