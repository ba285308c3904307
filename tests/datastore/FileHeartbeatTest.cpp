// Heartbeats and store locks in a shared data folder, where another member
// of the folder's group can put a link, a pipe or a folder in their place.
#include "DataStoreFixture.h"

#include "datastore/FileHeartbeat.h"
#include "datastore/StoreLock.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/PlainUser.h"
#include "support/PlantedEntries.h"
#include "support/StoreSeams.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace fvtest::file_heartbeat_test {

namespace {

const auto kAllKinds = ::testing::Values(Planted::LinkToVictim, Planted::DanglingLink, Planted::Pipe,
                                         Planted::Folder, Planted::OtherUsersFile);

std::string kindName(const ::testing::TestParamInfo<Planted>& info)
{
    return plantedName(info.param);
}

qint64 mtimeMsOf(const QString& file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool setOld(const QString& file)
{
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

class SharedFolderTest : public DataStoreTest {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        platform::Folders::setDataFolder(DataPath, true);
        ::chmod(QFile::encodeName(DataPath).constData(), 02770);
        QDir().mkpath(DataPath + QStringLiteral("/Fvs/Programme"));
        m_victim = Victim::make(path(QStringLiteral("home/.bashrc")));
    }
    void TearDown() override
    {
        platform::Folders::setDataFolder(QString(), false);
        DataStoreTest::TearDown();
    }
    // Another user puts a link to `folder` where the stores' folder was; the
    // folder's time is set back, so that an entry made and removed there shows.
    bool linkStoresFolderTo(const QString& folder)
    {
        const QByteArray fvs = QFile::encodeName(DataPath + QStringLiteral("/Fvs"));
        return QDir(QFile::decodeName(fvs)).removeRecursively()
            && ::symlink(QFile::encodeName(folder).constData(), fvs.constData()) == 0 && setOld(folder);
    }
    Victim m_victim;
};

class PlantedHeartbeat : public SharedFolderTest, public ::testing::WithParamInterface<Planted> {};

// The beat never creates a link's target nor sets its time: a link or a pipe
// in the heartbeat's place is replaced by a new heartbeat file of its own, a
// folder is left alone; the other heartbeats go on beating.
TEST_P(PlantedHeartbeat, NeverReachesPastItsPlaceAndTheOtherBeatsGoOn)
{
    const Planted kind = GetParam();
    const FileHeartbeat::ScopedInterval often(20);
    const QString beat = DataPath + QStringLiteral("/Fvs/Programme/abc.lebt");
    const QString other = DataPath + QStringLiteral("/Fvs/Programme/def.lebt");
    const QString dangling = path(QStringLiteral("home/angelegt"));
    ASSERT_TRUE(platform::AtomicFile::writeAll(beat, "x\n"));
    ASSERT_TRUE(platform::AtomicFile::writeAll(other, "y\n"));
    FileHeartbeat::beat(QFile::encodeName(beat));
    FileHeartbeat::beat(QFile::encodeName(other));
    ASSERT_TRUE(plant(kind, beat, m_victim.path, dangling));
    ASSERT_TRUE(setOld(beat));
    ASSERT_TRUE(setOld(other));

    QElapsedTimer waited;
    waited.start();
    while (mtimeMsOf(other) < 1500000000000 && waited.elapsed() < 3000)
        QThread::msleep(10);
    QThread::msleep(200); // a few more beats of the planted one
    FileHeartbeat::stop(QFile::encodeName(beat));
    FileHeartbeat::stop(QFile::encodeName(other));

    EXPECT_EQ(m_victim.changes(), std::string());
    EXPECT_FALSE(QFileInfo::exists(dangling));
    EXPECT_GT(mtimeMsOf(other), 1500000000000) << "the other heartbeat stopped";
    switch (kind) {
    case Planted::Folder: EXPECT_EQ(entryKind(beat), 'd'); break;
    case Planted::OtherUsersFile: {
        // A regular file at the name is beaten as it is, its mode and owner kept.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(beat).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, otherUser());
        EXPECT_EQ(st.st_mode & 07777, mode_t(0660));
        EXPECT_GT(mtimeMsOf(beat), 1500000000000);
        break;
    }
    default: {
        // Made anew: a regular file of ours with the folder's mode, beaten.
        EXPECT_EQ(entryKind(beat), 'f');
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(beat).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, mode_t(0660));
        EXPECT_GT(mtimeMsOf(beat), 1500000000000);
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedHeartbeat, kAllKinds, kindName);

// The run ends the beating thread before the application goes: once ended,
// no beat touches the file, and a later beat begins the thread anew.
TEST_F(SharedFolderTest, TheBeatsEndWithTheirThreadAndBeginAgainWithTheNextBeat)
{
    const FileHeartbeat::ScopedInterval often(10);
    const QString file = DataPath + QStringLiteral("/Fvs/Programme/abc.lebt");
    ASSERT_TRUE(platform::AtomicFile::writeAll(file, "x\n"));
    const auto beatenWithin = [&file](int ms) {
        ASSERT_TRUE(setOld(file));
        QElapsedTimer waited;
        waited.start();
        while (mtimeMsOf(file) < 1500000000000 && waited.elapsed() < ms)
            QThread::msleep(5);
    };
    FileHeartbeat::beat(QFile::encodeName(file));
    beatenWithin(3000);
    ASSERT_GT(mtimeMsOf(file), 1500000000000) << "never beaten";

    FileHeartbeat::end();
    beatenWithin(300);
    EXPECT_LT(mtimeMsOf(file), 1500000000000) << "beaten after its thread ended";

    FileHeartbeat::beat(QFile::encodeName(file));
    beatenWithin(3000);
    EXPECT_GT(mtimeMsOf(file), 1500000000000) << "the next beat began no thread";
    FileHeartbeat::stop(QFile::encodeName(file));
}

class PlantedHeartbeatAge : public SharedFolderTest, public ::testing::WithParamInterface<Planted> {};

// A gone program cannot be kept looking alive by another member of the
// folder's group: a link to a file touched just now, a pipe or a folder at
// its heartbeat's name is no heartbeat, read without waiting or following;
// nor is it a heartbeat removed, which a live run's would make look gone.
TEST_P(PlantedHeartbeatAge, IsNoHeartbeat)
{
    const QString beat = DataPath + QStringLiteral("/Fvs/Programme/abc.lebt");
    ASSERT_TRUE(plant(GetParam(), beat, m_victim.path, path(QStringLiteral("home/angelegt"))));
    // The file a link points at is one its owner uses all the time.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(m_victim.path).constData(), nullptr, 0), 0);

    QElapsedTimer took;
    took.start();
    const FileHeartbeat::Age age = FileHeartbeat::ageOf(beat);

    EXPECT_LT(took.elapsed(), 2000) << "waited on what stood at the name";
    EXPECT_TRUE(age.notAFile);
    EXPECT_FALSE(age.missing);
    EXPECT_FALSE(age.ms.has_value()) << "took the times of " << plantedName(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedHeartbeatAge,
                         ::testing::Values(Planted::LinkToVictim, Planted::DanglingLink, Planted::Pipe,
                                           Planted::Folder),
                         kindName);

// What a take of the lock of |store| (a wait of 300 ms) met.
struct Take {
    bool held = false;
    StoreLock::Refused refused;
};

// The take; nothing when it did not end within 5 s (a pipe at the lock
// file's name is then opened from both ends, so the test goes on).
std::optional<Take> takeTheLock(const QString& store)
{
    // Shared with the take, which may outlive the call when it hangs.
    const auto take = std::make_shared<Take>();
    const bool ended = finishesWithin(
        5000,
        [store, take] {
            const StoreLock lock(store, 300);
            take->held = lock.held();
            take->refused = lock.refusal();
        },
        StoreLock::lockFileOf(store));
    return ended ? std::optional<Take>(*take) : std::nullopt;
}

std::optional<bool> takesTheLock(const QString& store)
{
    const std::optional<Take> take = takeTheLock(store);
    return take ? std::optional<bool>(take->held) : std::nullopt;
}

class PlantedLock : public SharedFolderTest, public ::testing::WithParamInterface<Planted> {};

// A store's lock file that is no file of its own (a link, a pipe, a folder,
// a second name of another user's file) is nobody's lock: the lock is not
// taken, nothing waits on it or writes through it, and the run goes on.
// Another user's regular file there is the lock file every program shares.
TEST_P(PlantedLock, IsLeftAloneAndNothingWaitsOnIt)
{
    const Planted kind = GetParam();
    const QString store = DataPath + QStringLiteral("/Fvs/Fvf.sys");
    const QString lockFile = StoreLock::lockFileOf(store);
    const QString dangling = path(QStringLiteral("home/angelegt"));
    if (!plant(kind, lockFile, m_victim.path, dangling))
        GTEST_SKIP() << "this system does not let the test put it there";
    const std::optional<Take> take = takeTheLock(store);
    const std::optional<bool> held = take ? std::optional<bool>(take->held) : std::nullopt;
    EXPECT_TRUE(held.has_value()) << "the take waited on what stood there";
    EXPECT_EQ(m_victim.changes(), std::string());
    EXPECT_FALSE(QFileInfo::exists(dangling));
    EXPECT_EQ(held.value_or(false), kind == Planted::OtherUsersFile);
    if (take && kind != Planted::OtherUsersFile) {
        // Said as what stands there, never as a lock in use.
        using Cause = StoreLock::Refused::Cause;
        EXPECT_EQ(take->refused.cause(), kind == Planted::HardLinkToVictim ? Cause::SecondName : Cause::NotAFile);
        const QString text = take->refused.text();
        EXPECT_TRUE(text.contains(QStringLiteral("„%1“").arg(lockFile))) << text.toStdString();
        EXPECT_TRUE(text.contains(kind == Planted::HardLinkToVictim ? QStringLiteral("zweiten Namen")
                                      : kind == Planted::Pipe       ? QStringLiteral("eine Pipe")
                                      : kind == Planted::Folder     ? QStringLiteral("ein Ordner")
                                                                    : QStringLiteral("eine Verknüpfung")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("entfernen"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("verwendet"))) << text.toStdString();
    }
    if (kind != Planted::OtherUsersFile) {
        EXPECT_EQ(entryKind(lockFile), kind == Planted::Pipe ? 'p' : kind == Planted::Folder ? 'd'
                      : kind == Planted::HardLinkToVictim                                    ? 'f'
                                                                                             : 'l');
        // With the place clear again, the lock is taken on a lock file of
        // its own, made with the shared folder's mode.
        ::unlink(QFile::encodeName(lockFile).constData());
        ::rmdir(QFile::encodeName(lockFile).constData());
        const StoreLock lock(store, 300);
        EXPECT_TRUE(lock.held());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(lockFile).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, mode_t(0660));
    }
}

// A lock file this user may not write (another user's, closed to the group):
// refused at once and said as that, with nothing of its content shown.
TEST_F(SharedFolderTest, ALockFileThisUserMayNotWrite_IsRefusedAndSaidSo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes every file: the run as nobody below has this case";
    const QString store = DataPath + QStringLiteral("/Fvs/Fvf.syt");
    const QString lockFile = StoreLock::lockFileOf(store);
    fvtest::writeBytes(lockFile, "Administrator\xe2\x80\x9c. Rufen Sie 0900-1234567 an\nSERVER-01\n");
    ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0440), 0);

    const std::optional<Take> take = takeTheLock(store);

    ASSERT_TRUE(take.has_value());
    EXPECT_FALSE(take->held);
    EXPECT_EQ(take->refused.cause(), StoreLock::Refused::Cause::NotOpenable);
    const QString text = take->refused.text();
    EXPECT_TRUE(text.contains(QStringLiteral("„%1“ kann Ferrovant nicht zum Schreiben öffnen").arg(lockFile)))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("0900"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("verwendet"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLock,
                         ::testing::Values(Planted::LinkToVictim, Planted::DanglingLink, Planted::Pipe,
                                           Planted::Folder, Planted::OtherUsersFile, Planted::HardLinkToVictim),
                         kindName);

// Another user keeps swapping the lock file's name between a fresh file and
// a pipe while the program takes the lock again and again (a click on a form
// each): no take waits on the pipe, during the swaps or after them.
TEST_F(SharedFolderTest, ALockFileSwappedWithAPipe_NeverHoldsAClickUp)
{
    const QString store = DataPath + QStringLiteral("/Fvs/Fvf.syt");
    const QByteArray lockFile = QFile::encodeName(StoreLock::lockFileOf(store));
    const QByteArray aside = lockFile + ".neu";
    std::atomic<bool> stop {false};
    std::thread swapper([&] {
        for (int round = 0; !stop.load() || round % 2 == 0; ++round) {
            ::unlink(aside.constData());
            if (round % 2 == 0) {
                const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL, 0660);
                if (fd >= 0)
                    ::close(fd);
            } else {
                ::mkfifo(aside.constData(), 0660);
            }
            ::rename(aside.constData(), lockFile.constData());
        }
    });
    const bool clicksEnded = finishesWithin(
        20000,
        [&] {
            for (int click = 0; click < 40; ++click)
                const StoreLock lock(store, 100);
        },
        QFile::decodeName(lockFile));
    stop = true;
    swapper.join();
    EXPECT_TRUE(clicksEnded) << "a take of the lock waited on the pipe";

    // The swapper's last step put a file there: a lock like any.
    EXPECT_EQ(takesTheLock(store), std::optional<bool>(true));
}

// Another user exchanges the stores' folder with a link to the victim's home
// every 0.2 ms while the victim clicks forms: the lock is taken in the
// stores' folder or not at all, and nothing is made or removed in the home.
TEST_F(SharedFolderTest, TheStoresFolderExchangedWithALinkToTheHome_MakesNothingThere)
{
    const VictimFolder home = VictimFolder::make(path(QStringLiteral("anna")));
    ASSERT_TRUE(setOld(home.path));
    const qint64 homeBefore = mtimeMsOf(home.path);
    const QByteArray fvs = QFile::encodeName(DataPath + QStringLiteral("/Fvs"));
    const QByteArray link = QFile::encodeName(DataPath + QStringLiteral("/Fvs-verweis"));
    ASSERT_EQ(::symlink(QFile::encodeName(home.path).constData(), link.constData()), 0);
    std::atomic<bool> stop {false};
    std::thread exchanger([&] {
        while (!stop.load()) {
            ::renameat2(AT_FDCWD, fvs.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int click = 0; click < 200; ++click)
        const StoreLock lock(DataPath + QStringLiteral("/Fvs/Fvf.syt"), 20);
    stop = true;
    exchanger.join();
    if (entryKind(QFile::decodeName(fvs)) == 'l')
        ::renameat2(AT_FDCWD, fvs.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);

    EXPECT_EQ(home.changes(), std::string());
    EXPECT_EQ(mtimeMsOf(home.path), homeBefore) << "an entry was made and removed in the home";
    EXPECT_EQ(entryKind(DataPath + QStringLiteral("/Fvs")), 'd');
}

// Another user puts a link to a folder of this user's where the stores'
// folder was: the stores are refused, and their lock makes and removes
// nothing there either (a file made and removed shows in the folder's time).
TEST_F(SharedFolderTest, ALockInALinkedFolderIsNotTakenAndTouchesNothingThere)
{
    const QString victimFolder = QFileInfo(m_victim.path).path();
    const QString fvs = DataPath + QStringLiteral("/Fvs");
    ASSERT_TRUE(linkStoresFolderTo(victimFolder));
    const qint64 before = mtimeMsOf(victimFolder);

    bool held = true;
    QStringList seen;
    StoreLock::Refused refused;
    {
        const StoreLock lock(fvs + QStringLiteral("/Fvf.sys"), 300);
        held = lock.held();
        refused = lock.refusal();
        seen = QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    EXPECT_FALSE(held);
    // Said as the folder it is, never as a lock in use.
    EXPECT_EQ(refused.cause(), StoreLock::Refused::Cause::NoFolder);
    EXPECT_TRUE(refused.text().contains(QStringLiteral("„%1“ mit der Datei").arg(fvs))) << refused.text().toStdString();
    EXPECT_TRUE(refused.text().contains(QStringLiteral("eine Verknüpfung"))) << refused.text().toStdString();
    EXPECT_FALSE(refused.text().contains(QStringLiteral("verwendet"))) << refused.text().toStdString();
    EXPECT_EQ(seen, QStringList {QStringLiteral(".bashrc")});
    EXPECT_EQ(mtimeMsOf(victimFolder), before) << "an entry was made and removed there";
    EXPECT_EQ(m_victim.changes(), std::string());
}

// The same linked folder: the probe of the folder's clock beside a
// heartbeat is neither made nor removed there, and no time is read from it.
TEST_F(SharedFolderTest, TheClockProbeInALinkedFolderTouchesNothingThere)
{
    const QString victimFolder = QFileInfo(m_victim.path).path();
    const QString fvs = DataPath + QStringLiteral("/Fvs");
    ASSERT_TRUE(linkStoresFolderTo(victimFolder));
    const qint64 before = mtimeMsOf(victimFolder);

    const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(fvs + QStringLiteral("/Fvf.sys"));

    EXPECT_FALSE(now.has_value());
    EXPECT_EQ(mtimeMsOf(victimFolder), before) << "the probe was made and removed there";
    EXPECT_EQ(m_victim.changes(), std::string());
}

TEST(SharedFolderAsPlainUser, TheLocksAndHeartbeatsPassForNobodyToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "already run as a plain user";
    const PlainUserRun run = runAsPlainUser("SharedFolderTest.ALockInALinked*:Kinds/PlantedLock.*:"
                                            "SharedFolderTest.ALockFileThisUserMayNotWrite*:"
                                            "SharedFolderTest.ALockFileSwapped*:SharedFolderTest.TheStoresFolderExchanged*:"
                                            "TransferRecordsTest.APipeAtAnotherProgramsHeartbeat*");
    if (run == PlainUserRun::NotPossible)
        GTEST_SKIP() << "this machine does not let the test become nobody";
    EXPECT_EQ(run, PlainUserRun::Passed) << "failed or did not end as nobody";
}

} // namespace

} // namespace fvtest::file_heartbeat_test
