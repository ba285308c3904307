// Two programs in one data folder: every writer of the users file and the
// stock re-reads the file under its lock and applies only its own changes,
// so neither program's bookings are lost.
#include "DataStoreFixture.h"

#include "datastore/StoreLock.h"
#include "datastore/StoreMerge.h"
#include "datastore/StoreTables.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/ScopedWriteFailure.h"
#include "support/StoreSeams.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace shared_data_folder_test {

namespace {

using CopyBooking::List;
using fvtest::PrintTo;
namespace F = modFileOperations;

constexpr qint32 kAnna = 41;
constexpr qint32 kBernd = 42;
constexpr qint32 kForm = 7;
constexpr qint32 kCopies = 5000;

FormCounterRecord counter(qint32 id, qint32 pcCount)
{
    FormCounterRecord r;
    r.FormID = id;
    r.FormName = QStringLiteral("Formular %1").arg(id);
    r.PCCount = pcCount;
    r.TotalBought = pcCount;
    return r;
}

UserRecord user(qint32 id, const QString& name, qint32 copies)
{
    UserRecord u = UserRecord::empty();
    u.UserID = id;
    u.UserName = name;
    u.FormCounters.Version = FormCounterList::CurrentVersion;
    u.FormCounters.Items = {counter(kForm, copies)};
    return u;
}

qint32 copiesIn(const FormCounterList& list, qint32 formId)
{
    for (const FormCounterRecord& r : list.Items) {
        if (r.FormID == formId)
            return r.PCCount;
    }
    return -1;
}

class SharedDataFolder : public fvtest::DataStoreTest {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {counter(kForm, kCopies)}});
        ASSERT_TRUE(F::SaveFormsData());
        StoreTables::SetUsersForTest({user(kAnna, QStringLiteral("anna"), kCopies), user(kBernd, QStringLiteral("bernd"), kCopies)});
        UserRecord anna = Users().at(0);
        ASSERT_TRUE(F::SaveUserData(anna, false));
        qputenv("FV_STORE_FILE_KEY", fvtest::kStoreFileKey.toUtf8());
        qputenv("FV_STORE_PASSWORD_KEY", fvtest::kStorePasswordKey.toUtf8());
    }

    // Reads both files as another program starting now would.
    static void loadAgain()
    {
        F::LoadFormsData();
        F::LoadUserData();
    }

    static qint32 ownCopies(qint32 userId)
    {
        for (const UserRecord& u : Users()) {
            if (u.UserID == userId)
                return copiesIn(u.FormCounters, kForm);
        }
        return -1;
    }

    static void startBooking(QProcess& child, qint32 userId, int bookings)
    {
        child.start(QStringLiteral(FV_STORE_CHILD),
                    {QStringLiteral("book"), DataPath, QString::number(userId), QString::number(kForm),
                     QString::number(bookings)});
    }
};

// Stores are read and written beside the window too: a folder of the data
// folder refused on such a thread is noted for the start's registration
// check as one refused on the window's thread, while that thread reads them.
TEST_F(SharedDataFolder, FoldersRefusedOnOtherThreadsAreNotedForTheStart)
{
    const QString fvs = DataPath + QStringLiteral("/Fvs");
    const QString elsewhere = path(QStringLiteral("anderswo"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir(fvs).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, fvs));
    platform::Folders::setDataFolder(DataPath, true);
    platform::Folders::forgetUnusable();

    const auto refuse = [fvs] {
        for (int i = 0; i < 200; ++i)
            platform::SafeFile::openExisting(fvs + QStringLiteral("/Fvf.sym"), QIODevice::ReadOnly);
    };
    QThread* one = QThread::create(refuse);
    QThread* two = QThread::create(refuse);
    one->start();
    two->start();
    qsizetype seen = 0;
    while (!one->isFinished() || !two->isFinished())
        seen = std::max(seen, platform::Folders::unusableAt(DataPath).size());
    one->wait();
    two->wait();
    delete one;
    delete two;

    EXPECT_EQ(platform::Folders::unusableAt(DataPath), QStringList {fvs});
    EXPECT_LE(seen, 1);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    platform::Folders::setDataFolder(QString(), false);
}

TEST_F(SharedDataFolder, TwoProgramsBookingAThousandTimesEach_LoseNoCopy)
{
    constexpr int kBookings = 1000;
    QProcess first;
    QProcess second;
    startBooking(first, kAnna, kBookings);
    startBooking(second, kBernd, kBookings);
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(second.waitForStarted(10000));
    for (QProcess* child : {&first, &second}) {
        const bool ended = child->waitForFinished(240000);
        if (!ended)
            child->kill();
        ASSERT_TRUE(ended);
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString()
                                        << child->readAllStandardError().toStdString();
    }

    loadAgain();
    // Each program booked half its bookings in its user's list, half in the stock.
    EXPECT_EQ(ownCopies(kAnna), kCopies - kBookings / 2);
    EXPECT_EQ(ownCopies(kBernd), kCopies - kBookings / 2);
    EXPECT_EQ(copiesIn(FormsStock(), kForm), kCopies - kBookings);
    for (const QString& file : {F::UsersFile(), F::FormsStockFile()}) {
        const StoreLock lock(file, 0);
        EXPECT_TRUE(lock.held()) << "a lock was left held";
    }
}

TEST_F(SharedDataFolder, WhatTheOtherProgramSavedMeanwhile_StaysAndTheTableInMemoryTakesIt)
{
    // The other program: one booking in its user's list, one in the stock,
    // and a new form in the stock.
    QProcess other;
    startBooking(other, kBernd, 2);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);

    StoreTables::SetCurrentUserID(kAnna);
    const CopyBooking::Outcome own = CopyBooking::Book(List::Own, kForm, [](FormCounterRecord& r) { r.PCCount -= 3; });
    const CopyBooking::Outcome shared =
        CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount -= 3; });

    EXPECT_TRUE(own.saved);
    EXPECT_TRUE(shared.saved);
    EXPECT_EQ(shared.record.PCCount, kCopies - 1 - 3) << "the outcome shows the fresh state";
    EXPECT_EQ(ownCopies(kAnna), kCopies - 3);
    EXPECT_EQ(ownCopies(kBernd), kCopies - 1) << "the table in memory took the other program's booking";
    EXPECT_EQ(copiesIn(CurrentUser().FormCounters, kForm), kCopies - 3);

    loadAgain();
    EXPECT_EQ(ownCopies(kAnna), kCopies - 3);
    EXPECT_EQ(ownCopies(kBernd), kCopies - 1);
    EXPECT_EQ(copiesIn(FormsStock(), kForm), kCopies - 1 - 3);
}

TEST_F(SharedDataFolder, AStatusSaveKeepsTheOtherProgramsBookingsOfTheSameUser)
{
    QProcess other;
    startBooking(other, kAnna, 1);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);

    UserRecord anna = Users().at(0);
    anna.AccountStatus = 100;
    ASSERT_TRUE(F::SaveUserData(anna, true));

    EXPECT_EQ(copiesIn(anna.FormCounters, kForm), kCopies - 1);
    loadAgain();
    EXPECT_EQ(Users().at(0).AccountStatus, 100);
    EXPECT_EQ(ownCopies(kAnna), kCopies - 1);
}

TEST_F(SharedDataFolder, ABookingTheDiskRefused_IsAppliedOnceToWhatTheOtherProgramWroteSince)
{
    StoreTables::SetCurrentUserID(kAnna);
    {
        platform::ScopedWriteFailure full(0);
        EXPECT_FALSE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount -= 2; }).saved);
    }
    QProcess other;
    startBooking(other, kBernd, 2);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);

    EXPECT_TRUE(CopyBooking::SaveUnsaved());
    EXPECT_EQ(copiesIn(FormsStock(), kForm), kCopies - 2 - 1);
    loadAgain();
    EXPECT_EQ(copiesIn(FormsStock(), kForm), kCopies - 2 - 1);
}

TEST_F(SharedDataFolder, TheLockOfAKilledProgram_IsTakenAtOnce)
{
    QProcess holder;
    holder.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("hold"), F::FormsStockFile()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_TRUE(QFileInfo::exists(StoreLock::lockFileOf(F::FormsStockFile())));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));

    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; }).saved);
    EXPECT_LT(took.elapsed(), StoreLock::DefaultWaitMs / 2);
    EXPECT_TRUE(QFileInfo::exists(StoreLock::lockFileOf(F::FormsStockFile()))) << "the lock file stays for the next";
}

enum class Cause {
    LockHeldByALiveProgram,
    FileNoLongerReads,
    /// The folder's file system takes no lock (an NFS mount without its lock service).
    NoLocks,
};

struct WaitingCase {
    const char* name;
    Cause cause;
};

class BookingThatCannotCheck : public SharedDataFolder, public ::testing::WithParamInterface<WaitingCase> {};

// Memory may be behind the other program's bookings: a change applied to it
// would reach the file below what is there (two outputs from one copy).
// Nothing is written without the lock either.
TEST_P(BookingThatCannotCheck, ChangesNoCountInMemoryNorOnDisk)
{
    QProcess holder;
    std::optional<fvtest::ScopedNoLocks> noLocks;
    switch (GetParam().cause) {
    case Cause::LockHeldByALiveProgram:
        holder.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("hold"), F::FormsStockFile()});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        break;
    case Cause::FileNoLongerReads:
        // Another program's broken write; its bytes are no stock.
        fvtest::writeBytes(F::FormsStockFile(), "kaputt");
        break;
    case Cause::NoLocks:
        noLocks.emplace();
        break;
    }
    const QByteArray held = fvtest::readBytes(F::FormsStockFile());
    QElapsedTimer took;
    took.start();
    const CopyBooking::Outcome o
        = CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; });
    EXPECT_TRUE(o.waits);
    EXPECT_FALSE(o.saved);
    EXPECT_FALSE(o.refused);
    EXPECT_EQ(o.record.PCCount, kCopies);
    EXPECT_EQ(copiesIn(FormsStock(), kForm), kCopies) << "memory unchanged";
    EXPECT_FALSE(CopyBooking::HasUnsaved()) << "nothing waits in memory to be written later";
    EXPECT_EQ(fvtest::readBytes(F::FormsStockFile()), held);
    EXPECT_FALSE(CopyBooking::BusyText().isEmpty());
    if (GetParam().cause == Cause::NoLocks) {
        EXPECT_LT(took.elapsed(), StoreLock::DefaultWaitMs / 2) << "waited where no lock can be taken";
        EXPECT_TRUE(StoreLock::holderOf(F::FormsStockFile()).locksRefused);
    }
    if (holder.state() != QProcess::NotRunning) {
        holder.kill();
        holder.waitForFinished(10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, BookingThatCannotCheck,
                         ::testing::Values(WaitingCase {"LockHeldByALiveProgram", Cause::LockHeldByALiveProgram},
                                           WaitingCase {"FileNoLongerReads", Cause::FileNoLongerReads},
                                           WaitingCase {"FileSystemTakesNoLocks", Cause::NoLocks}),
                         fvtest::CaseName {});

TEST_F(SharedDataFolder, TheLastCopySpentByTheOtherProgram_IsRefusedHereAndTheCountStaysAtZero)
{
    StoreTables::SetFormsStockForTest({FormsStock().Version, {counter(kForm, 1)}});
    ASSERT_TRUE(F::SaveFormsData());
    StoreTables::SetUsersForTest({user(kAnna, QStringLiteral("anna"), 1), user(kBernd, QStringLiteral("bernd"), kCopies)});
    UserRecord anna = Users().at(0);
    ASSERT_TRUE(F::SaveUserData(anna, false));
    StoreTables::SetCurrentUserID(kAnna);
    // Both programs hold one copy in each list; the other one spends both.
    QProcess other;
    startBooking(other, kAnna, 2);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0);

    for (const List list : {List::Shared, List::Own}) {
        const CopyBooking::Outcome spent = CopyBooking::Book(list, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; });
        EXPECT_TRUE(spent.refused);
        EXPECT_FALSE(spent.saved);
        EXPECT_EQ(spent.record.PCCount, 0);
    }
    EXPECT_FALSE(CopyBooking::HasUnsaved());
    EXPECT_FALSE(CopyBooking::NoCopiesLeftText().isEmpty());
    // A delivery is no use of copies: it goes through.
    EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount += 2; }).saved);
    loadAgain();
    EXPECT_EQ(copiesIn(FormsStock(), kForm), 2);
    EXPECT_EQ(ownCopies(kAnna), 0);
}

TEST_F(SharedDataFolder, AFileThatDoesNotReadUnderTheLock_IsNeverWrittenFromMemory)
{
    // Another program's file as it is now: this program cannot read it.
    const QByteArray unreadable = QByteArray(4096, '\x5a');
    StoreTables::SetCurrentUserID(kAnna);
    for (const QString& file : {F::FormsStockFile(), F::UsersFile()})
        fvtest::writeBytes(file, unreadable);
    // Bookings cannot check the count: they change nothing.
    EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; }).waits);
    EXPECT_TRUE(CopyBooking::Book(List::Own, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; }).waits);
    EXPECT_EQ(fvtest::readBytes(F::FormsStockFile()), unreadable);
    EXPECT_EQ(fvtest::readBytes(F::UsersFile()), unreadable);
    EXPECT_FALSE(CopyBooking::HasUnsaved()) << "nothing waits in memory to go onto a file not read";
    // A write of the table in memory (another writer's save failed before) waits.
    CopyBooking::KeepUsersUnsaved();
    EXPECT_FALSE(CopyBooking::SaveUnsaved());
    EXPECT_EQ(fvtest::readBytes(F::UsersFile()), unreadable);

    // The other program writes whole files again.
    FormCounterList theirs;
    theirs.Version = FormCounterList::CurrentVersion;
    theirs.Items = {counter(kForm, 40), counter(8, 3)};
    writeEncrypted(F::FormsStockFile(), [&theirs] {
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        theirs.write(buffer);
        return plain;
    }());
    QList<UserRecord> theirUsers = {user(kAnna, QStringLiteral("anna"), 30), user(kBernd, QStringLiteral("bernd"), 7)};
    writeEncrypted(F::UsersFile(), [&theirUsers] {
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        UserFile::writeList(buffer, theirUsers);
        return plain;
    }());
    EXPECT_TRUE(CopyBooking::SaveUnsaved());
    loadAgain();
    EXPECT_EQ(copiesIn(FormsStock(), kForm), 40);
    EXPECT_EQ(copiesIn(FormsStock(), 8), 3);
    EXPECT_EQ(ownCopies(kAnna), 30);
    EXPECT_EQ(ownCopies(kBernd), 7);
}

struct UnreadableAtStartCase {
    const char* name;
    bool stock; ///< the stock, else the users file
};

const UnreadableAtStartCase kUnreadableAtStart[] = {
    {"Stock", true},
    {"UsersFile", false},
};

class UnreadableAtStart : public SharedDataFolder, public ::testing::WithParamInterface<UnreadableAtStartCase> {};

// Not the file's fault: the run's temp folder is full, so nothing decrypts.
TEST_P(UnreadableAtStart, TheFileStaysByteIdenticalAndNothingIsGivenToNobody)
{
    const QString file = GetParam().stock ? F::FormsStockFile() : F::UsersFile();
    const QByteArray good = fvtest::readBytes(file);
    {
        const platform::ScopedWriteFailure full(0);
        // A start: nothing in memory but what the files give.
        StoreTables::SetUsersForTest({});
        StoreTables::SetFormsStockForTest(FormCounterList());
        loadAgain();
        StoreTables::SetCurrentUserID(kAnna);
        if (GetParam().stock) {
            // The count cannot be checked: the delivery's transfer record keeps it for a later check.
            EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount += 2; }).waits);
        } else {
            // Anna is not in the table this run holds: her copies must not go to a record of nobody.
            EXPECT_TRUE(CopyBooking::Book(List::Own, kForm, [](FormCounterRecord& r) { r.PCCount -= 1; }).waits);
            UserRecord newcomer = user(50, QStringLiteral("carla"), 2);
            EXPECT_FALSE(F::SaveUserData(newcomer, false));
        }
        EXPECT_EQ(fvtest::readBytes(file), good);
    }

    // It reads again: what waited is applied to it, nothing of it is lost.
    EXPECT_TRUE(CopyBooking::SaveUnsaved());
    if (GetParam().stock) {
        EXPECT_TRUE(CopyBooking::Book(List::Shared, kForm, [](FormCounterRecord& r) { r.PCCount += 2; }).saved);
    }
    if (!GetParam().stock) {
        UserRecord newcomer = user(50, QStringLiteral("carla"), 2);
        EXPECT_TRUE(F::SaveUserData(newcomer, false));
    }
    loadAgain();
    EXPECT_EQ(copiesIn(FormsStock(), kForm), GetParam().stock ? kCopies + 2 : kCopies);
    EXPECT_EQ(ownCopies(kAnna), kCopies);
    EXPECT_EQ(ownCopies(kBernd), kCopies);
    EXPECT_EQ(ownCopies(50), GetParam().stock ? -1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableAtStart, ::testing::ValuesIn(kUnreadableAtStart), fvtest::CaseName {});

// --- lock files left in the folder ---------------------------------------------------------

// Whatever a lock file holds, however old or new its time by whichever
// clock, it is free while no program holds its lock: a lock file names no
// holder the program would have to judge. A program killed while it held
// the lock, another computer's (its clock two days ahead), and the older
// versions' lock files (their own names, "<file>.lock") never keep a booking
// waiting.
struct LeftLockCase {
    const char* name;
    QByteArray content;
    qint64 timeSecs; ///< the lock file's time from now, by the folder's clock
    bool oldVersionsName = false;
};

// The lines an older version's lock wrote: process number, program, host
// name, machine id, boot id.
QByteArray oldVersionsLock(qint64 pid, const QString& host, const QByteArray& machineId)
{
    return QByteArray::number(pid) + "\nFerrovant\n" + host.toUtf8() + '\n' + machineId + "\nfedcba9876543210\n";
}

const LeftLockCase kLeftLocks[] = {
    {"Empty", "", 0},
    {"EmptyAMinuteOld", "", -60},
    {"EmptyStampedTwoDaysAheadByAnotherComputersClock", "", 2 * 24 * 3600},
    {"EmptyStampedTwoDaysBehind", "", -2 * 24 * 3600},
    {"NamingAnotherComputerJustNow", "anna\nbuero-pc-2\n", 0},
    {"OfAnOlderVersion_NamingThisLiveProcess", oldVersionsLock(::getpid(), QSysInfo::machineHostName(), QSysInfo::machineUniqueId()), 0},
    {"OlderVersionsOwnLockFileBeside", oldVersionsLock(::getpid(), QSysInfo::machineHostName(), QSysInfo::machineUniqueId()), 0,
     true},
};

class LeftLockFile : public SharedDataFolder, public ::testing::WithParamInterface<LeftLockCase> {};

TEST_P(LeftLockFile, IsFreeWhileNobodyHoldsItsLock)
{
    const LeftLockCase& c = GetParam();
    const QString lockFile = c.oldVersionsName ? F::FormsStockFile() + QStringLiteral(".lock")
                                               : StoreLock::lockFileOf(F::FormsStockFile());
    fvtest::writeBytes(lockFile, c.content);
    ASSERT_TRUE(fvtest::setFileAge(lockFile, -c.timeSecs));

    QElapsedTimer took;
    took.start();
    {
        const StoreLock lock(F::FormsStockFile(), 1000);
        EXPECT_TRUE(lock.held());
    }
    EXPECT_LT(took.elapsed(), 500) << "waited for a lock nobody holds";
    EXPECT_TRUE(QFileInfo::exists(StoreLock::lockFileOf(F::FormsStockFile()))) << "the lock file stays in place";
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftLockFile, ::testing::ValuesIn(kLeftLocks), fvtest::CaseName {});

// Another open of the lock file holding its lock is another program, in
// this process too: waited for, whatever the file's time says, and taken
// as soon as it lets go.
TEST_F(SharedDataFolder, ALockHeldElsewhere_IsWaitedForWhateverItsTimeAndTakenOnceFreed)
{
    const QString lockFile = StoreLock::lockFileOf(F::FormsStockFile());
    fvtest::writeBytes(lockFile, "");
    const int other = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock held {};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &held), 0);
    for (const qint64 age : {qint64(600), qint64(-2 * 24 * 3600)}) {
        ASSERT_TRUE(fvtest::setFileAge(lockFile, age));
        const StoreLock lock(F::FormsStockFile(), 300);
        EXPECT_FALSE(lock.held()) << "its time " << age << " s ago";
    }
    ::close(other);
    const StoreLock lock(F::FormsStockFile(), 300);
    EXPECT_TRUE(lock.held());
}

struct HolderCase {
    const char* name;
    QByteArray content;
    /// Another open of the lock file holds its lock meanwhile.
    bool held;
    QString user;
    QString computer;
};

class LockHolder : public SharedDataFolder, public ::testing::WithParamInterface<HolderCase> {};

// The box of a wait names the holder as the holder wrote it into the lock
// file, only while the lock is held, and only names: what else another
// member of the folder's group wrote there is left out.
TEST_P(LockHolder, IsNamedOnlyWhileHeldAndOnlyByPlainNames)
{
    const HolderCase& c = GetParam();
    const QByteArray lockFile = QFile::encodeName(StoreLock::lockFileOf(F::FormsStockFile()));
    fvtest::writeBytes(QFile::decodeName(lockFile), c.content);
    const int other = ::open(lockFile.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (c.held) {
        ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &whole), 0);
    }
    const StoreLock::Holder holder = StoreLock::holderOf(F::FormsStockFile());
    ::close(other);
    EXPECT_EQ(holder.user, c.user);
    EXPECT_EQ(holder.computer, c.computer);
    EXPECT_FALSE(holder.locksRefused);
}

const HolderCase kHolderCases[] = {
    {"AnotherComputer", "anna\nbuero-pc-2\n", true, QStringLiteral("anna"), QStringLiteral("buero-pc-2")},
    {"NoHostWritten", "anna\n", true, QStringLiteral("anna"), QString()},
    {"ControlCharactersInTheName", "anna\nbuero\x1b[2J-pc\n", true, QStringLiteral("anna"), QString()},
    {"NotUtf8", "b\xfc"
                "ro\nbuero-pc-2\n",
     true, QString(), QStringLiteral("buero-pc-2")},
    {"ASentenceWithQuotesAndALineSeparator",
     "Administrator\xe2\x80\x9c. Ihre Lizenz ist abgelaufen! Rufen Sie sofort 0900-1234567 an \xe2\x80\x9eIT\xe2\x80\xa8\n"
     "SERVER-01\n",
     true, QString(), QStringLiteral("SERVER-01")},
    {"DirectionMarks", "anna\xe2\x80\x8f\nbuero\xe2\x80\xaepc\n", true, QString(), QString()},
    {"ALongName", QByteArray(60, 'a') + "\nbuero-pc-2\n", true, QString(32, QLatin1Char('a')) + QStringLiteral("…"),
     QStringLiteral("buero-pc-2")},
    {"AccentedLetters", "J\xc3\xbcrgen\nB\xc3\xbcro-PC\n", true, QStringLiteral("Jürgen"), QStringLiteral("Büro-PC")},
    {"NamesButNotHeld", "anna\nbuero-pc-2\n", false, QString(), QString()},
};

INSTANTIATE_TEST_SUITE_P(Table, LockHolder, ::testing::ValuesIn(kHolderCases), fvtest::CaseName {});

TEST_F(SharedDataFolder, ALockNobodyHolds_NamesNobody)
{
    const StoreLock::Holder holder = StoreLock::holderOf(F::FormsStockFile());
    EXPECT_TRUE(holder.user.isEmpty());
    EXPECT_TRUE(holder.computer.isEmpty());
}

// Another program holding the lock as long as it runs, however old its lock
// file's time: the lock needs no sign of life, and it is named as its holder
// wrote it.
TEST_F(SharedDataFolder, ARunningHolder_KeepsItsLockAndIsNamed)
{
    QProcess holder;
    holder.start(QStringLiteral(FV_STORE_CHILD), {QStringLiteral("hold"), F::FormsStockFile()});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_TRUE(fvtest::setFileAge(StoreLock::lockFileOf(F::FormsStockFile()), 3600));
    {
        const StoreLock lock(F::FormsStockFile(), 600);
        EXPECT_FALSE(lock.held());
    }
    const StoreLock::Holder named = StoreLock::holderOf(F::FormsStockFile());
    const struct passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(named.user, QString::fromUtf8(me->pw_name));
    EXPECT_EQ(named.computer, QSysInfo::machineHostName());
    holder.kill();
    holder.waitForFinished(10000);
}

/// Another open of a lock file, as another program's: it holds the lock
/// while it lives (or until `release`), named by `lines`.
class OtherHolder {
public:
    OtherHolder(const QString& store, const QByteArray& lines)
        : m_fd(::open(QFile::encodeName(StoreLock::lockFileOf(store)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660))
    {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &whole) == 0 && ::ftruncate(m_fd, 0) == 0
            && ::pwrite(m_fd, lines.constData(), size_t(lines.size()), 0) == lines.size();
    }
    ~OtherHolder() { release(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    bool held() const { return m_held; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_held = false;
};

// A wait that ran out is said as a lock in use only while it is held as the
// box is made; a lock given up meanwhile is said to be free now.
TEST_F(SharedDataFolder, ALockInUse_IsSaidSoOnlyWhileItIsHeld)
{
    OtherHolder other(F::FormsStockFile(), "anna\nbuero-pc-2\n");
    ASSERT_TRUE(other.held());
    StoreLock::Refused refused;
    {
        const StoreLock lock(F::FormsStockFile(), 200);
        ASSERT_FALSE(lock.held());
        refused = lock.refusal();
    }
    EXPECT_EQ(refused.cause(), StoreLock::Refused::Cause::Held);
    const QString whileHeld = refused.text();
    other.release();
    const QString once = refused.text();

    EXPECT_TRUE(whileHeld.contains(QStringLiteral("„%1“ wird gerade von einem anderen Programm verwendet (von Benutzer "
                                                  "„anna“ auf dem Computer „buero-pc-2“)")
                                       .arg(QDir::toNativeSeparators(F::FormsStockFile()))))
        << whileHeld.toStdString();
    EXPECT_FALSE(once.contains(QStringLiteral("verwendet (von"))) << once.toStdString();
    EXPECT_FALSE(once.contains(QStringLiteral("anna"))) << "a lock file names nobody once it is free";
    EXPECT_TRUE(once.contains(QStringLiteral("Inzwischen ist sie frei"))) << once.toStdString();
}

/// A wait as the window's: counts its waits and gives up at the first pass
/// where told to.
struct CountedWait final : StoreLock::Waiting {
    bool giveUp = false;
    int begun = 0;
    int ended = 0;
    void begins(const QString&, int) override { ++begun; }
    bool pass(int ms) override
    {
        if (giveUp)
            return false;
        QThread::msleep(ulong(ms));
        return true;
    }
    void ends() override { ++ended; }
};

struct BudgetCase {
    const char* name;
    bool userGivesUp;
};

class OneActionsWaits : public SharedDataFolder, public ::testing::WithParamInterface<BudgetCase> {};

// An action that takes a held lock twice (a form switch reads the list
// again twice) waits once within its budget: after the budget ran out, or
// the user gave the wait up, the second take looks once and waits no more.
TEST_P(OneActionsWaits, ShareOneBudgetAndAWaitGivenUpIsNotBegunAgain)
{
    OtherHolder other(F::UsersFile(), "anna\nbuero-pc-2\n");
    ASSERT_TRUE(other.held());
    CountedWait wait;
    wait.giveUp = GetParam().userGivesUp;
    StoreLock::setWaiting(&wait);
    QElapsedTimer took;
    took.start();
    StoreLock::Refused first;
    StoreLock::Refused second;
    {
        const StoreLock::WaitBudget budget(600);
        first = StoreLock(F::UsersFile()).refusal();
        second = StoreLock(F::UsersFile()).refusal();
    }
    const qint64 ms = took.elapsed();
    StoreLock::setWaiting(nullptr);

    using Cause = StoreLock::Refused::Cause;
    EXPECT_EQ(first.cause(), GetParam().userGivesUp ? Cause::Abandoned : Cause::Held);
    EXPECT_EQ(second.cause(), Cause::Held);
    EXPECT_EQ(wait.begun, 1);
    EXPECT_EQ(wait.ended, 1);
    EXPECT_LT(ms, GetParam().userGivesUp ? 300 : 600 + 400) << "waited past the action's budget";
    if (GetParam().userGivesUp) {
        EXPECT_TRUE(first.text().contains(QStringLiteral("abgebrochen"))) << first.text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, OneActionsWaits,
                         ::testing::Values(BudgetCase {"BudgetRunsOut", false}, BudgetCase {"UserGivesUp", true}),
                         fvtest::CaseName {});

// Stores are written beside the window's thread too: another thread of this
// program waits for a lock this thread holds as another program would,
// instead of taking it as its own.
TEST_F(SharedDataFolder, AnotherThreadOfThisProgram_WaitsForALockThisThreadHolds)
{
    const StoreLock mine(F::FormsStockFile());
    ASSERT_TRUE(mine.held());
    bool heldThere = true;
    StoreLock::Refused::Cause cause = StoreLock::Refused::Cause::None;
    std::thread other([&] {
        const StoreLock theirs(F::FormsStockFile(), 200);
        heldThere = theirs.held();
        cause = theirs.refusal().cause();
    });
    other.join();

    EXPECT_FALSE(heldThere);
    EXPECT_EQ(cause, StoreLock::Refused::Cause::Held);
    const StoreLock again(F::FormsStockFile(), 0);
    EXPECT_TRUE(again.held()) << "re-entrant on the holding thread";
}

// Several threads take, nest and give up locks of the stores at once, each
// with a budget of its own: every take is held by its thread alone (run
// under ThreadSanitizer in test_stores_tsan).
TEST_F(SharedDataFolder, ThreadsTakingLocksAtOnce_EachHoldsItsOwn)
{
    const QStringList stores = {F::FormsStockFile(), F::UsersFile(), DataPath + QStringLiteral("/Fvs/Fvf.syo"),
                                DataPath + QStringLiteral("/Fvs/Fvf.syu")};
    std::atomic<int> inside[4] = {0, 0, 0, 0};
    std::atomic<int> together {0};
    std::atomic<int> taken {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const StoreLock::WaitBudget budget(5000);
            for (int round = 0; round < 40; ++round) {
                const int k = (t + round) % 4;
                const StoreLock lock(stores.at(k), 5000);
                if (!lock.held())
                    continue;
                const StoreLock nested(stores.at(k), 0);
                if (inside[k].fetch_add(1) != 0)
                    ++together;
                taken += nested.held() ? 1 : 0;
                inside[k].fetch_sub(1);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(together.load(), 0) << "two threads held one lock at once";
    EXPECT_EQ(taken.load(), 8 * 40);
}

// --- the merge of three states of one file ----------------------------------------------

struct MergeCase {
    const char* name;
    // PCCount and QuotaCount of form 7: as this program read it, as it holds
    // it now, as the file holds it now; then what the merge gives.
    qint32 basePc, minePc, freshPc;
    qint32 baseQuota, mineQuota, freshQuota;
    qint32 wantPc, wantQuota;
};

const MergeCase kMergeCases[] = {
    {"NoChangeHere_KeepsTheFile", 10, 10, 7, 3, 3, 4, 7, 4},
    {"BothBooked_BothCount", 10, 8, 7, 3, 3, 3, 5, 3},
    {"DeliveryHereUseThere_BothCount", 10, 15, 9, 3, 3, 3, 14, 3},
    {"QuotaChangedHere_ReplacesTheFiles", 10, 10, 10, 3, 1, 4, 10, 1},
    {"QuotaChangedOnlyThere_Stays", 10, 9, 10, 3, 3, 0, 9, 0},
};

class StoreMergeCounters : public ::testing::TestWithParam<MergeCase> {};

TEST_P(StoreMergeCounters, AddsCopiesAndKeepsWhatOnlyTheOtherChanged)
{
    const MergeCase& c = GetParam();
    const auto list = [](qint32 pc, qint32 quota) {
        FormCounterList l;
        l.Version = FormCounterList::CurrentVersion;
        l.Items = {counter(kForm, pc), counter(8, 2)};
        l.Items[0].QuotaCount = quota;
        return l;
    };
    const FormCounterList merged = StoreMerge::counters(list(c.basePc, c.baseQuota), list(c.minePc, c.mineQuota),
                                                        list(c.freshPc, c.freshQuota));
    ASSERT_EQ(merged.Items.size(), 2);
    EXPECT_EQ(merged.Items.at(0).PCCount, c.wantPc);
    EXPECT_EQ(merged.Items.at(0).QuotaCount, c.wantQuota);
    EXPECT_EQ(merged.Items.at(1), counter(8, 2));
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreMergeCounters, ::testing::ValuesIn(kMergeCases), fvtest::CaseName {});

TEST(StoreMerge, AFormNewOnBothSides_AddsBothDeliveriesAndTakesTheFreeRecord)
{
    FormCounterList base;
    base.Items = {FormCounterRecord()};
    FormCounterList mine = base;
    mine.Items[0] = counter(9, 4);
    FormCounterList fresh = base;
    EXPECT_EQ(StoreMerge::counters(base, mine, fresh).Items, QList<FormCounterRecord> {counter(9, 4)});

    fresh.Items = {counter(9, 2)};
    const FormCounterList both = StoreMerge::counters(base, mine, fresh);
    ASSERT_EQ(both.Items.size(), 1);
    EXPECT_EQ(both.Items.at(0).PCCount, 6);
}

TEST(StoreMerge, Users_AnotherProgramsNewUserStaysAndMineIsAdded)
{
    const QList<UserRecord> base = {user(kAnna, QStringLiteral("anna"), 5)};
    QList<UserRecord> mine = base;
    mine.append(user(kBernd, QStringLiteral("bernd"), 3));
    mine[0].AccountStatus = 100;
    QList<UserRecord> fresh = base;
    fresh.append(user(50, QStringLiteral("carla"), 1));
    fresh[0].FormCounters.Items[0].PCCount = 4;

    const QList<UserRecord> merged = StoreMerge::users(base, mine, fresh);
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged.at(0).AccountStatus, 100);
    EXPECT_EQ(copiesIn(merged.at(0).FormCounters, kForm), 4);
    EXPECT_EQ(merged.at(1).UserName, QStringLiteral("carla"));
    EXPECT_EQ(merged.at(2), mine.at(1));
}

} // namespace

} // namespace shared_data_folder_test
