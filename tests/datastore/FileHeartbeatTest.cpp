// Heartbeats and store locks in a shared data folder, where another member
// of the folder's group can put a link, a pipe or a folder in their place.
#include "DataStoreFixture.h"

#include "datastore/FileHeartbeat.h"
#include "datastore/StoreLock.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/PlainUser.h"
#include "support/PlantedEntries.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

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

class PlantedLock : public SharedFolderTest, public ::testing::WithParamInterface<Planted> {};

// A store's lock file (or the file QLockFile takes while it removes a stale
// one) that is no file is nobody's lock: the lock is not taken, nothing
// waits on it or writes through it, and the run goes on.
TEST_P(PlantedLock, IsLeftAloneAndNothingWaitsOnIt)
{
    const Planted kind = GetParam();
    const QString store = DataPath + QStringLiteral("/Fvs/Fvf.sys");
    const QString lockFile = StoreLock::lockFileOf(store);
    const QString dangling = path(QStringLiteral("home/angelegt"));
    for (const QString& place : {lockFile, lockFile + QStringLiteral(".rmlock")}) {
        SCOPED_TRACE(place.toStdString());
        if (place != lockFile) {
            // A lock of a process gone: QLockFile would take its ".rmlock" to remove it.
            ::unlink(QFile::encodeName(lockFile).constData());
            ::rmdir(QFile::encodeName(lockFile).constData());
            writeBytes(lockFile, "999999\nFerrovant\n" + QSysInfo::machineHostName().toUtf8() + "\n" + QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n");
        }
        ASSERT_TRUE(plant(kind, place, m_victim.path, dangling));
        bool held = false;
        EXPECT_TRUE(finishesWithin(
            5000,
            [&] {
                const StoreLock lock(store, 300);
                held = lock.held();
            },
            place));
        EXPECT_EQ(m_victim.changes(), std::string());
        EXPECT_FALSE(QFileInfo::exists(dangling));
        if (kind != Planted::OtherUsersFile) {
            EXPECT_FALSE(held);
            EXPECT_EQ(entryKind(place), kind == Planted::Pipe ? 'p' : kind == Planted::Folder ? 'd'
                                                                                              : 'l');
        }
        ::unlink(QFile::encodeName(place).constData());
        ::rmdir(QFile::encodeName(place).constData());
    }
    // With the places clear again, the lock is taken.
    ::unlink(QFile::encodeName(lockFile).constData());
    const StoreLock lock(store, 300);
    EXPECT_TRUE(lock.held());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLock, kAllKinds, kindName);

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
    {
        const StoreLock lock(fvs + QStringLiteral("/Fvf.sys"), 300);
        held = lock.held();
        seen = QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    EXPECT_FALSE(held);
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
                                            "TransferRecordsTest.APipeAtAnotherProgramsHeartbeat*");
    if (run == PlainUserRun::NotPossible)
        GTEST_SKIP() << "this machine does not let the test become nobody";
    EXPECT_EQ(run, PlainUserRun::Passed) << "failed or did not end as nobody";
}

} // namespace

} // namespace fvtest::file_heartbeat_test
