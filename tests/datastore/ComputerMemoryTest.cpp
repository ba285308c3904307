// What this computer remembers of the data folder's stores of work in flight:
// the line of writes it last read or wrote (an older copy, a store gone), when
// this boot first saw a transfer, and how the folder's clock stood against the
// boot's own (a clock set forward is no time passed, nor any silence).
#include "DataStoreFixture.h"

#include "datastore/ComputerMemory.h"
#include "datastore/FileHeartbeat.h"
#include "datastore/ProcessOwner.h"
#include "datastore/TransferRecords.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/ScriptedSeams.h"
#include "support/StoreSeams.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace computer_memory_test {

namespace {

using ComputerMemory::Age;
using fvtest::PrintTo;
using Store = SettlementNotes::Store;

const QByteArray kOtherMachine = "0123456789abcdef0123456789abcdef";
const QByteArray kOtherBoot = "fedcba9876543210fedcba9876543210";

class ComputerMemoryTest : public fvtest::DataStoreTest {};

// --- the line of writes --------------------------------------------------------------------

struct LineCase {
    const char* name;
    /// Lines this computer read or wrote, in order ({lineage, sequence}).
    QList<ComputerMemory::Line> noted;
    /// A store's file as it stands now.
    ComputerMemory::Line file;
    Age age;
};

class LinesSeen : public ComputerMemoryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LinesSeen, TellAnOlderCopyFromANewerOrAnUnknownFile)
{
    const LineCase& c = GetParam();
    for (const ComputerMemory::Line& line : c.noted)
        ComputerMemory::noteLine(Store::Transfers, line);
    EXPECT_EQ(ComputerMemory::ageOf(Store::Transfers, c.file), c.age);
    // Each store is remembered apart.
    EXPECT_EQ(ComputerMemory::ageOf(Store::Outputs, c.file), Age::Unknown);
}

const LineCase kLines[] = {
    {"NothingRemembered", {}, {7, 3}, Age::Unknown},
    {"TheLineAsLastWritten", {{7, 1}, {7, 3}}, {7, 3}, Age::Known},
    {"TheLineWrittenOnByAnotherComputer", {{7, 3}}, {7, 9}, Age::Known},
    {"TheLineWithFewerWrites", {{7, 1}, {7, 3}}, {7, 2}, Age::Older},
    {"AnEarlierLine", {{7, 3}, {9, 1}}, {7, 3}, Age::Older},
    {"AnEarlierLineWrittenOnSince", {{7, 3}, {9, 1}}, {7, 8}, Age::Older},
    {"ALineMadeElsewhere", {{7, 3}}, {11, 1}, Age::Unknown},
    {"AFileOfALayoutWithoutLines", {{7, 3}}, {0, 0}, Age::Unknown},
    // A read of fewer writes (another program's memory behind) never moves the line back.
    {"ALaterReadOfFewerWritesKeepsTheMost", {{7, 3}, {7, 2}}, {7, 2}, Age::Older},
};

INSTANTIATE_TEST_SUITE_P(Cases, LinesSeen, ::testing::ValuesIn(kLines), fvtest::CaseName {});

TEST_F(ComputerMemoryTest, AStoreToldGoneIsNoLongerKnownButItsLineStaysAnEarlierOne)
{
    ComputerMemory::noteLine(Store::Outputs, {5, 4});
    ASSERT_TRUE(ComputerMemory::knew(Store::Outputs));
    ComputerMemory::noteGone(Store::Outputs);
    EXPECT_FALSE(ComputerMemory::knew(Store::Outputs));
    EXPECT_EQ(ComputerMemory::ageOf(Store::Outputs, {5, 4}), Age::Older) << "a copy of the gone file put back";
}

// --- the file itself ----------------------------------------------------------------------

TEST_F(ComputerMemoryTest, WhatIsWrittenReadsBackTheSameAndNothingElseReads)
{
    ComputerMemory::Content c;
    c.boot = QByteArray(16, 'b');
    c.leastClockOffsetMs = -123456789;
    c.stores = {{Store::Transfers, {7, 3}, {1, 2}}, {Store::Outputs, {9, 1}, {}}};
    c.seen = {{42, 1000}, {43, 2000}};
    const QByteArray bytes = ComputerMemory::encode(c);
    ComputerMemory::Content read;
    ASSERT_TRUE(ComputerMemory::decode(bytes, read));
    EXPECT_EQ(read, c);
    for (qsizetype cut : {qsizetype(0), qsizetype(4), bytes.size() / 2, bytes.size() - 1}) {
        ComputerMemory::Content partial;
        EXPECT_FALSE(ComputerMemory::decode(bytes.left(cut), partial)) << cut;
    }
    QByteArray altered = bytes;
    altered[10] = char(altered.at(10) ^ 0x01);
    EXPECT_FALSE(ComputerMemory::decode(altered, read));
}

struct DamageCase {
    const char* name;
    enum class Thing { Garbage,
                       Folder,
                       Pipe } thing;
};

class MemoryNotRead : public ComputerMemoryTest, public ::testing::WithParamInterface<DamageCase> {};

// A memory that does not read is as if nothing was remembered: no store is
// taken for an older copy by it. Something else at its name stays as it
// stands, and nothing waits on a pipe.
TEST_P(MemoryNotRead, RemembersNothingAndWritesNothingOverAnotherThing)
{
    const DamageCase& c = GetParam();
    ComputerMemory::noteLine(Store::Transfers, {7, 3});
    const QString file = ComputerMemory::File();
    ASSERT_TRUE(QFile::remove(file));
    const QByteArray name = QFile::encodeName(file);
    switch (c.thing) {
    case DamageCase::Thing::Garbage: fvtest::writeBytes(file, "FVRM kaputt"); break;
    case DamageCase::Thing::Folder: ASSERT_TRUE(QDir().mkpath(file)); break;
    case DamageCase::Thing::Pipe: ASSERT_EQ(::mkfifo(name.constData(), 0660), 0); break;
    }
    EXPECT_EQ(ComputerMemory::ageOf(Store::Transfers, {7, 1}), Age::Unknown);
    ComputerMemory::noteLine(Store::Transfers, {7, 9});
    struct stat st {};
    ASSERT_EQ(::lstat(name.constData(), &st), 0);
    switch (c.thing) {
    case DamageCase::Thing::Garbage:
        // Written anew from what this run knows now.
        EXPECT_EQ(ComputerMemory::ageOf(Store::Transfers, {7, 1}), Age::Older);
        break;
    case DamageCase::Thing::Folder: EXPECT_TRUE(S_ISDIR(st.st_mode)); break;
    case DamageCase::Thing::Pipe: EXPECT_TRUE(S_ISFIFO(st.st_mode)); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Things, MemoryNotRead,
                         ::testing::Values(DamageCase {"Garbage", DamageCase::Thing::Garbage},
                                           DamageCase {"Folder", DamageCase::Thing::Folder},
                                           DamageCase {"Pipe", DamageCase::Thing::Pipe}),
                         fvtest::CaseName {});

// Each computer of a shared folder remembers its own: a copied installation
// (same machine id, another host name) is another computer.
TEST_F(ComputerMemoryTest, IsKeptPerComputer)
{
    ComputerMemory::noteLine(Store::Transfers, {7, 3});
    ProcessOwner copy = ProcessOwner::self();
    copy.host = QStringLiteral("buero-pc-kopie");
    const fvtest::ScopedIdentity other(copy);
    EXPECT_EQ(ComputerMemory::ageOf(Store::Transfers, {7, 1}), Age::Unknown);
    EXPECT_NE(ComputerMemory::File(), QString());
}

// --- sights of this boot --------------------------------------------------------------------

TEST_F(ComputerMemoryTest, AFirstSightIsKeptForTheBootAndNeverMovedLater)
{
    fvtest::ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    clock.clock().advanceSecs(100);
    ComputerMemory::noteSeen({5, 6}, platform::elapsedMs());
    clock.clock().advanceSecs(50);
    ComputerMemory::noteSeen({6, 7}, platform::elapsedMs());
    EXPECT_EQ(ComputerMemory::firstSeenMs(5), 100'000);
    EXPECT_EQ(ComputerMemory::firstSeenMs(6), 100'000);
    EXPECT_EQ(ComputerMemory::firstSeenMs(7), 150'000);
    EXPECT_FALSE(ComputerMemory::firstSeenMs(8));
    // A time ahead of the clock read now was taken on another clock: it says nothing.
    ComputerMemory::noteSeen({9}, platform::elapsedMs() + 60'000);
    EXPECT_FALSE(ComputerMemory::firstSeenMs(9));
    // Another boot's sights mean nothing on this one.
    ProcessOwner rebooted = ProcessOwner::self();
    rebooted.boot = QByteArray::fromHex(kOtherBoot);
    const fvtest::ScopedIdentity nextBoot(rebooted);
    EXPECT_FALSE(ComputerMemory::firstSeenMs(5));
}

TEST_F(ComputerMemoryTest, SightsAreBoundedTheNewestKept)
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= ComputerMemory::kMostSeen + 10; ++id)
        ids.append(id);
    ComputerMemory::noteSeen(ids, 0);
    EXPECT_FALSE(ComputerMemory::firstSeenMs(1));
    EXPECT_TRUE(ComputerMemory::firstSeenMs(ComputerMemory::kMostSeen + 10));
    EXPECT_LE(QFileInfo(ComputerMemory::File()).size(), 64 * 1024);
}

// --- the folder's clock against the boot's --------------------------------------------------

struct StepCase {
    const char* name;
    /// How far the folder's clock stood behind when a program of this boot
    /// first compared them (its clock set forward since by as much); negative:
    /// ahead (set back since).
    qint64 stepSecs;
    /// How long the heartbeat has been silent by the folder's clock.
    qint64 silentSecs;
    bool gone;
    bool removedAtTheStart;
};

class FolderClockStep : public ComputerMemoryTest, public ::testing::WithParamInterface<StepCase> {};

// A run of another computer whose heartbeat the folder's clock shows silent:
// a step forward of that clock since this boot first compared it is no
// silence, neither for taking the run for gone nor for removing its file.
TEST_P(FolderClockStep, IsNoSilence)
{
    const StepCase& c = GetParam();
    const QString probe = fvs(QStringLiteral("x"));
    QDir().mkpath(QFileInfo(probe).absolutePath());
    const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(probe);
    ASSERT_TRUE(now);
    // What a program of this boot saw of the folder's clock before it was set.
    ComputerMemory::folderClockStepMs(*now - c.stepSecs * 1000, ComputerMemory::sinceBootMs());

    ProcessOwner owner = ProcessOwner::self();
    owner.computer = QByteArray::fromHex(kOtherMachine);
    owner.host = QStringLiteral("buero-pc-2");
    owner.boot = QByteArray::fromHex(kOtherBoot);
    owner.pid = 4711;
    QDir().mkpath(QFileInfo(owner.heartbeatFile()).absolutePath());
    fvtest::writeBytes(owner.heartbeatFile(), "buero-pc-2 4711\n");
    ASSERT_TRUE(fvtest::setFileAge(owner.heartbeatFile(), c.silentSecs));
    const QString store = fvs(QStringLiteral("Fvf.syq"));
    fvtest::writeBytes(store, "records");

    EXPECT_EQ(ownerIsGone(owner, store), c.gone);
    ProcessOwner::removeSilentHeartbeats();
    EXPECT_EQ(!QFileInfo::exists(owner.heartbeatFile()), c.removedAtTheStart);
}

const StepCase kSteps[] = {
    {"NoStep_SilentElevenMinutes_IsGone", 0, 11 * 60, true, false},
    {"NoStep_SilentADay_IsGoneAndRemoved", 0, 25 * 3600, true, true},
    {"ClockSetADayForward_SilentFiveMinutesBefore_IsLeftAndKept", 24 * 3600, 24 * 3600 + 300, false, false},
    {"ClockSetThreeMinutesForward_SilentTenAndAHalf_IsLeft", 180, 10 * 60 + 30, false, false},
    {"ClockSetThreeMinutesForward_SilentFifteen_IsGone", 180, 15 * 60, true, false},
    // A clock set back makes silences look shorter: that only waits longer.
    {"ClockSetADayBack_SilentElevenMinutes_IsGone", -24 * 3600, 11 * 60, true, false},
};

INSTANTIATE_TEST_SUITE_P(Steps, FolderClockStep, ::testing::ValuesIn(kSteps), fvtest::CaseName {});

// A transfer written by an earlier run of this boot is as old as the boot's
// clock says since its writing, whatever the folder's clock shows.
TEST_F(ComputerMemoryTest, ATransfersAgeRunsFromItsWritingOnThisBoot)
{
    fvtest::ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
    logInUserWithCopies(41, 12, 3);
    TransferRecords::Record r;
    r.UserID = 41;
    r.FormID = 12;
    r.PurchaseID = 9;
    r.Copies = 2;
    ASSERT_TRUE(TransferRecords::Add(r));
    clock.clock().advanceSecs(90);
    // A new run: what this run saw is forgotten, the computer's memory is not.
    TransferRecords::Reset();
    TransferRecords::Load();
    ASSERT_TRUE(fvtest::makeOlder(TransferRecords::File(), 86400));
    clock.clock().advanceSecs(30);
    const qint64 age = TransferRecords::ProvenAgeMs(r.id);
    EXPECT_GE(age, 120'000);
    EXPECT_LT(age, 130'000);
    // Where the memory was lost, this run's own sight stands in: later, never earlier.
    ASSERT_TRUE(QFile::remove(ComputerMemory::File()));
    TransferRecords::Reset();
    TransferRecords::Load();
    clock.clock().advanceSecs(10);
    const qint64 sinceSeen = TransferRecords::ProvenAgeMs(r.id);
    EXPECT_GE(sinceSeen, 10'000);
    EXPECT_LT(sinceSeen, 20'000);
}

} // namespace

} // namespace computer_memory_test
