/*
 * Tests for AtomicFile: bytes go to a temporary entry beside the target, and only commit puts them
 * in the target's place, in synced and unsynced modes alike. Each case checks that a failure
 * leaves the old target byte for byte and no stray file: a full disk at a chosen byte, a silently
 * altered byte, an entry planted at the temporary name, a folder placed at the target, and a run
 * ended while writes are open. Other cases cover error numbers, removal of temporaries left by
 * gone processes or other computers, and the modes files and folders get in each place.
 * ScopedWriteFailure injects the disk faults, and EnvironmentTest supplies the root folder and the
 * path, writeFile and readFile helpers.
 */
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include <sys/stat.h>

namespace atomic_file_test {

using platform::AtomicFile;
using platform::ScopedWriteFailure;

namespace {

class AtomicFileTest : public fvtest::EnvironmentTest {
protected:
    // Hidden entries are listed too, so comparing the result with the target's name alone proves
    // no temporary or other file was left behind.
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetWithEveryByte)
{
    const QString target = writeFile(QStringLiteral("data/a.dat"), "old");
    // Three MiB plus five bytes, an uneven size, filled with i * 31 truncated to char so the bytes
    // vary and a misplaced or lost chunk would change the content.
    QByteArray big(3 * 1024 * 1024 + 5, 'x');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    ASSERT_TRUE(AtomicFile::writeAll(target, big));
    EXPECT_EQ(readFile(target), big);
    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), QStringList{QStringLiteral("a.dat")});
}

TEST_F(AtomicFileTest, DestroyedWithoutCommitLeavesTheTargetAndNoStrayFile)
{
    const QString target = writeFile(QStringLiteral("data/a.dat"), "old");
    {
        // The file goes out of scope without commit; its destructor must drop the written bytes
        // and the temporary entry.
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write("new bytes"), 9);
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), QStringList{QStringLiteral("a.dat")});
}

// A full disk at any byte, the last one included, must fail the commit and
// keep the old file: Qt's own save file reported success with 0 bytes here.
// Working copies (not synced) are put in place another way, and hold the same.
class AtomicFileFullDisk : public AtomicFileTest,
                           public ::testing::WithParamInterface<std::tuple<qint64, AtomicFile::Sync>> {};

TEST_P(AtomicFileFullDisk, FailsAndKeepsTheOldFile)
{
    const QString target = writeFile(QStringLiteral("data/a.dat"), "the old content");
    const QByteArray fresh(4096, 'n');
    // The failure starts at the given byte: 0 and 1 hit the start, 999 and 1000 fall around the
    // seam between the two raw writes below, and 4095 is the last byte.
    ScopedWriteFailure full(std::get<0>(GetParam()));
    AtomicFile file(target, std::get<1>(GetParam()));
    ASSERT_TRUE(file.open());
    QDataStream out(&file);
    // Writing through QDataStream in two pieces of 1000 and 3096 bytes leaves the commit to detect
    // the write error.
    out.writeRawData(fresh.constData(), 1000);
    out.writeRawData(fresh.constData() + 1000, fresh.size() - 1000);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), platform::Err::DiskFull);
    // refusals counts how often the injected failure refused a write; at least one shows the fault
    // actually struck.
    EXPECT_GE(full.refusals(), 1);
    EXPECT_EQ(readFile(target), QByteArray("the old content"));
    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), QStringList{QStringLiteral("a.dat")});
}

INSTANTIATE_TEST_SUITE_P(AtByte, AtomicFileFullDisk,
                         ::testing::Combine(::testing::Values(0, 1, 999, 1000, 4095),
                                            ::testing::Values(AtomicFile::Sync::Yes, AtomicFile::Sync::No)),
                         [](const auto& info) {
                             // Case names read like "999_synced".
                             return std::to_string(std::get<0>(info.param))
                                 + (std::get<1>(info.param) == AtomicFile::Sync::Yes ? "_synced" : "_unsynced");
                         });

// In a shared folder another member of the group can put an entry of its own
// at a write's temporary name while the write is under way: the commit does
// not give it the target's name, and leaves the target and the entry as they
// were.
class AtomicFileTemporaryReplaced
    : public AtomicFileTest,
      public ::testing::WithParamInterface<std::tuple<fvtest::Planted, AtomicFile::Sync>> {};

TEST_P(AtomicFileTemporaryReplaced, FailsAndLeavesTheTargetAndTheEntry)
{
    // A victim file elsewhere and a path for a dangling link give each planted kind something
    // outside the data folder it could alter or create.
    const fvtest::Planted kind = std::get<0>(GetParam());
    const QString target = writeFile(QStringLiteral("data/a.dat"), "old");
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("woanders/geheim.txt")));
    const QString dangling = path(QStringLiteral("woanders/angelegt"));
    AtomicFile file(target, std::get<1>(GetParam()));
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write("new bytes"), 9);
    // The temporary name exists only after open, so the entry is planted at it after bytes were
    // written.
    const QString temporary = file.temporaryName();
    ASSERT_TRUE(fvtest::plant(kind, temporary, victim.path, dangling));
    // The planted entry's kind is recorded so it can be checked unchanged after the commit.
    const char planted = fvtest::entryKind(temporary);

    EXPECT_FALSE(file.commit());
    // The commit fails with PathFileAccess for every kind, synced or not.
    EXPECT_EQ(file.error(), platform::Err::PathFileAccess);
    // Checked first: a pipe that took the target's name would hang the read.
    ASSERT_EQ(fvtest::entryKind(target), 'f');
    EXPECT_EQ(readFile(target), QByteArray("old"));
    // An empty changes string means the victim file was neither written nor replaced, including
    // through the hard link.
    EXPECT_EQ(victim.changes(), std::string());
    // The dangling link's target must not have been created by writing through it.
    EXPECT_FALSE(QFileInfo::exists(dangling));
    EXPECT_EQ(fvtest::entryKind(temporary), planted);
}

INSTANTIATE_TEST_SUITE_P(Kinds, AtomicFileTemporaryReplaced,
                         ::testing::Combine(::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                                              fvtest::Planted::Pipe, fvtest::Planted::Folder,
                                                              fvtest::Planted::OtherUsersFile,
                                                              fvtest::Planted::HardLinkToVictim),
                                            ::testing::Values(AtomicFile::Sync::Yes, AtomicFile::Sync::No)),
                         [](const auto& info) {
                             // Case names join the planted kind and the sync mode.
                             return std::string(fvtest::plantedName(std::get<0>(info.param)))
                                 + (std::get<1>(info.param) == AtomicFile::Sync::Yes ? "_synced" : "_unsynced");
                         });

// A run ended inside a long write never returns to its writer: the writes open
// then lose their temporary files, whatever they write, their targets stay
// byte for byte, and a commit that still comes fails. Writes already done or
// dropped are not touched.
class AtomicFileOpenAtTheEnd : public AtomicFileTest, public ::testing::WithParamInterface<AtomicFile::Sync> {};

TEST_P(AtomicFileOpenAtTheEnd, TemporariesGoTargetsStayAndTheCommitFails)
{
    // kept is rewritten and committed, and other gets a write that is dropped; neither may be
    // touched by the cleanup below.
    const QString kept = writeFile(QStringLiteral("data/kept.dat"), "kept before");
    const QString other = writeFile(QStringLiteral("data/other.dat"), "other before");
    const QString fresh = path(QStringLiteral("data/fresh.dat"));
    ASSERT_TRUE(AtomicFile::writeAll(kept, "kept after", GetParam()));
    {
        AtomicFile dropped(other, GetParam());
        ASSERT_TRUE(dropped.open());
        dropped.write("dropped");
    }
    AtomicFile first(other, GetParam());
    AtomicFile second(fresh, GetParam());
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    ASSERT_EQ(first.write(QByteArray(100000, 'a')), 100000);
    ASSERT_EQ(second.write("b"), 1);
    // Four files: kept.dat, other.dat, and the temporaries of first and second.
    ASSERT_EQ(filesIn(path(QStringLiteral("data"))).size(), 4);

    // Only the two writes still open count; the committed and dropped writes have no temporary
    // left.
    EXPECT_EQ(AtomicFile::removeOpenTemporaries(), 2);

    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), (QStringList {QStringLiteral("kept.dat"), QStringLiteral("other.dat")}));
    EXPECT_EQ(readFile(kept), QByteArray("kept after"));
    EXPECT_EQ(readFile(other), QByteArray("other before"));
    // After the cleanup both commits fail, other.dat keeps its old bytes, and fresh.dat is never
    // created.
    EXPECT_FALSE(first.commit());
    EXPECT_NE(first.error(), 0);
    EXPECT_FALSE(second.commit());
    EXPECT_EQ(readFile(other), QByteArray("other before"));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    // A second cleanup finds nothing left and returns 0.
    EXPECT_EQ(AtomicFile::removeOpenTemporaries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sync, AtomicFileOpenAtTheEnd,
                         ::testing::Values(AtomicFile::Sync::Yes, AtomicFile::Sync::No),
                         [](const auto& info) { return info.param == AtomicFile::Sync::Yes ? "synced" : "unsynced"; });

TEST_F(AtomicFileTest, ErrorNumbersForTargetsThatCannotBeWritten)
{
    // The same error variable is reused, and each failing call sets it anew.
    int error = 0;
    // A target in a missing folder gives PathNotFound even with the sync.
    EXPECT_FALSE(AtomicFile::writeAll(path(QStringLiteral("missing/a.dat")), "x", AtomicFile::Sync::Yes, &error));
    EXPECT_EQ(error, platform::Err::PathNotFound);
    // An empty name gives BadFileName.
    EXPECT_FALSE(AtomicFile::writeAll(QString(), "x", AtomicFile::Sync::No, &error));
    EXPECT_EQ(error, platform::Err::BadFileName);
    QDir().mkpath(path(QStringLiteral("folder")));
    // A folder as the target gives PathFileAccess.
    EXPECT_FALSE(AtomicFile::writeAll(path(QStringLiteral("folder")), "x", AtomicFile::Sync::No, &error));
    EXPECT_EQ(error, platform::Err::PathFileAccess);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheTarget)
{
    const QString target = writeFile(QStringLiteral("a.dat"), "old");
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(AtomicFile::writeAll(target, "new", AtomicFile::Sync::No));
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // QFile::permissions also reports the User flags, so the mask keeps only the owner, group and
    // other bits before comparing.
    EXPECT_EQ(QFile::permissions(target) & (owner | others), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(AtomicFileTest, FixedPermissionsReplaceThoseOfAnOpenTarget)
{
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                   | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                                   | QFile::ExeOther;
    const QString old = writeFile(QStringLiteral("old.txt"), "old");
    QFile::setPermissions(old, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    // The overload that takes permissions sets the given mode instead of keeping the target's,
    // here dropping group and other read.
    ASSERT_TRUE(AtomicFile::writeAll(old, "new", ownerOnly, AtomicFile::Sync::No));
    EXPECT_EQ(QFile::permissions(old) & all, ownerOnly);
    EXPECT_EQ(readFile(old), QByteArray("new"));

    const QString fresh = path(QStringLiteral("fresh.txt"));
    // A new file gets the given mode too.
    ASSERT_TRUE(AtomicFile::writeAll(fresh, "new", ownerOnly, AtomicFile::Sync::No));
    EXPECT_EQ(QFile::permissions(fresh) & all, ownerOnly);

    // A full disk leaves the old file with its bytes and its permissions.
    QFile::setPermissions(old, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    {
        // The disk refuses from byte 2 on, partway through "newer".
        platform::ScopedWriteFailure full(2);
        int error = 0;
        EXPECT_FALSE(AtomicFile::writeAll(old, "newer", ownerOnly, AtomicFile::Sync::No, &error));
        EXPECT_EQ(error, 61);
    }
    // Both the old bytes "new" and the old mode survive the failed write.
    EXPECT_EQ(readFile(old), QByteArray("new"));
    EXPECT_EQ(QFile::permissions(old) & all, ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    // No file ending in .tmp is left in the root.
    EXPECT_EQ(QDir(root()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
}

} // namespace

// Working copies are written without the sync; everything else holds as for
// data files.
class AtomicFileUnsynced : public fvtest::EnvironmentTest {
protected:
    // Lists the root's files, hidden ones included, to catch a leftover temporary.
    QStringList filesInRoot() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(AtomicFileUnsynced, CommitReplacesTargetAndLeavesNoOtherFile)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    AtomicFile out(target, AtomicFile::Sync::No);
    ASSERT_TRUE(out.open());
    out.write("new bytes");
    // Before commit the target still holds the old bytes.
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), QByteArray("new bytes"));
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

// What stands at the target when an unsynced copy is put in place: a file is
// replaced, a link is replaced (the file it named stays), a folder that came
// there after the copy was begun refuses the commit and stays with its contents.
TEST_F(AtomicFileUnsynced, WhatStandsAtTheTargetIsReplacedOrRefusesTheCommit)
{
    // put writes bytes to a file; the ASSERT works inside the lambda because it returns void.
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // make places something at the target after open and before commit; replaced says whether the
    // commit should succeed.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        bool replaced;
    } cases[] = {
        {"file", [&](const QString& t) { put(t, "old bytes"); }, true},
        {"empty placeholder", [&](const QString& t) { put(t, ""); }, true},
        {"link", [](const QString& t) { QFile::link(QFileInfo(t).absolutePath() + QStringLiteral("/linked.bin"), t); },
         true},
        {"folder",
         [&](const QString& t) {
             QDir().mkpath(t);
             put(t + QStringLiteral("/inside.bin"), "kept");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named after it, with a linked.bin that the link case
        // points to.
        const QString folder = path(QString::fromLatin1(c.name));
        QDir().mkpath(folder);
        put(folder + QStringLiteral("/linked.bin"), "linked");
        const QString target = folder + QStringLiteral("/t.bin");
        AtomicFile out(target, AtomicFile::Sync::No);
        ASSERT_TRUE(out.open());
        out.write("new bytes");
        // The entry is placed after the copy was begun, so the commit meets it.
        c.make(target);
        EXPECT_EQ(out.commit(), c.replaced);
        if (c.replaced) {
            // A link at the target is replaced by a regular file, not written through; linked.bin
            // keeps "linked".
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(readFile(target), QByteArray("new bytes"));
        } else {
            // A folder at the target refuses the commit with a nonzero error and keeps what is
            // inside it.
            EXPECT_NE(out.error(), 0);
            EXPECT_EQ(readFile(target + QStringLiteral("/inside.bin")), QByteArray("kept"));
        }
        EXPECT_EQ(readFile(folder + QStringLiteral("/linked.bin")), QByteArray("linked"));
        const QStringList expected = c.replaced ? QStringList {QStringLiteral("linked.bin"), QStringLiteral("t.bin")}
                                                : QStringList {QStringLiteral("linked.bin")};
        // Files, Hidden and System together also list special entries, so only linked.bin and, if
        // replaced, t.bin may remain.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    }
}

TEST_F(AtomicFileUnsynced, DroppedWithoutCommitLeavesTargetAsItWas)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    {
        AtomicFile out(target, AtomicFile::Sync::No);
        ASSERT_TRUE(out.open());
        // Dropping without commit keeps "old" in t.bin.
        out.write("partial");
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
    {
        // A write that is opened and dropped without any bytes must not create new.bin.
        AtomicFile out(path(QStringLiteral("new.bin")), AtomicFile::Sync::No);
        ASSERT_TRUE(out.open());
    }
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

TEST_F(AtomicFileUnsynced, TargetThatCannotBeMadeGivesErrorNumber)
{
    // Each target already fails at open, and a commit after a failed open also fails.
    QDir(root()).mkpath(QStringLiteral("folder"));
    const struct {
        QString target;
        int error;
    } cases[] = {{path(QStringLiteral("nowhere/t.bin")), platform::Err::PathNotFound},
                 {path(QStringLiteral("folder")), platform::Err::PathFileAccess},
                 {QString(), platform::Err::BadFileName}};
    for (const auto& c : cases) {
        AtomicFile out(c.target, AtomicFile::Sync::No);
        EXPECT_FALSE(out.open()) << c.target.toStdString();
        EXPECT_EQ(out.error(), c.error) << c.target.toStdString();
        EXPECT_FALSE(out.commit());
    }
}

namespace {

TEST_F(AtomicFileTest, CopyFileReplacesTheTargetOrLeavesIt)
{
    // 600 KiB with one 'b' at offset 1000, so a copy that lost or shifted that byte would not
    // match.
    QByteArray big(600 * 1024, 'a');
    big[1000] = 'b';
    const QString source = writeFile(QStringLiteral("src.bin"), big);
    const QString target = writeFile(QStringLiteral("dst.bin"), "old");
    {
        // The failure strikes halfway through the source, at 300 KiB.
        ScopedWriteFailure full(300 * 1024);
        EXPECT_FALSE(AtomicFile::copyFile(source, target));
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    // error starts at -1 so that a value set by the call is seen.
    int error = -1;
    // A missing source gives FileNotFound and leaves the target.
    EXPECT_FALSE(AtomicFile::copyFile(path(QStringLiteral("missing")), target, AtomicFile::Sync::No, &error));
    EXPECT_EQ(error, platform::Err::FileNotFound);
    ASSERT_TRUE(AtomicFile::copyFile(source, target));
    EXPECT_EQ(readFile(target), big);
}

// A disk that writes wrong bytes without an error: the copy is read back and
// compared before it may replace the target.
TEST_F(AtomicFileTest, CopyFileThatReadsBackDifferentLeavesTheTargetAndNoStrayFile)
{
    QByteArray big(600 * 1024, 'a');
    const QString source = writeFile(QStringLiteral("dir/src.bin"), big);
    const QString target = writeFile(QStringLiteral("dir/dst.bin"), "old");
    int error = 0;
    {
        // AlterByte changes the last byte without reporting a write error; only the read-back
        // comparison can catch it.
        ScopedWriteFailure altered(big.size() - 1, ScopedWriteFailure::Mode::AlterByte);
        EXPECT_FALSE(AtomicFile::copyFile(source, target, AtomicFile::Sync::Yes, &error));
        EXPECT_EQ(altered.refusals(), 1);
    }
    // The changed byte makes the copy fail with 57; the target and the source stay as they were,
    // and no temporary is left in dir.
    EXPECT_EQ(error, 57);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(readFile(source), big);
    EXPECT_EQ(filesIn(path(QStringLiteral("dir"))), (QStringList{QStringLiteral("dst.bin"), QStringLiteral("src.bin")}));
}

TEST_F(AtomicFileTest, FolderThatRefusesNewFilesGivesNoAccessForRootToo)
{
    const QString target = writeFile(QStringLiteral("dir/dst.bin"), "old");
    // The refusal to create the temporary is injected rather than made with folder permissions,
    // which a process running as root would pass.
    ScopedWriteFailure refused(0, ScopedWriteFailure::Mode::RefuseOpen);
    int error = 0;
    EXPECT_FALSE(AtomicFile::writeAll(target, "new", AtomicFile::Sync::No, &error));
    EXPECT_EQ(error, platform::Err::PathFileAccess);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesIn(path(QStringLiteral("dir"))), QStringList{QStringLiteral("dst.bin")});
}

} // namespace

// --- temporary files that killed writers left behind ------------------------------

namespace {

// The id of a process that ran and is gone.
qint32 deadProcessId()
{
    QProcess gone;
    // sh prints its own process id with $$ and exits; after waitForFinished that id belongs to a
    // process that is gone.
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    EXPECT_TRUE(gone.waitForFinished(10000));
    return QString::fromLatin1(gone.readAllStandardOutput()).trimmed().toInt();
}

class StaleTemporariesTest : public AtomicFileTest {
protected:
    void SetUp() override
    {
        AtomicFileTest::SetUp();
        // Stands for another run that is saving right now.
        m_live.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(m_live.waitForStarted(10000));
        m_dead = deadProcessId();
        ASSERT_GT(m_dead, 0);
        // If the system already gave the dead id to a new process, the setup stops, since the
        // cases depend on it being free.
        ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(m_dead))) << "the id was taken again";
        QDir().mkpath(path(QStringLiteral("data/sub/deeper")));
    }
    void TearDown() override
    {
        // The sleeping process is killed before the base teardown.
        m_live.kill();
        m_live.waitForFinished(10000);
        AtomicFileTest::TearDown();
    }
    QString temporaryOf(qint64 pid, const QString& target = QStringLiteral("a.dat")) const
    {
        // Builds a temporary name of the writer's form without a computer tag; with pid 4711 it
        // gives "a.dat.~4711-3f9a01c.tmp".
        return target + QStringLiteral(".~") + QString::number(pid) + QStringLiteral("-3f9a01c.tmp");
    }
    QString put(const QString& relative)
    {
        // Every planted file holds the same bytes, so the target can be checked unchanged.
        return writeFile(QStringLiteral("data/") + relative, "halb geschrieben");
    }

    QProcess m_live;
    qint32 m_dead = 0;
};

TEST_F(StaleTemporariesTest, OpenNamesTheTemporaryFileAfterThisProcess)
{
    const QString target = path(QStringLiteral("data/a.dat"));
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    const QString name = QFileInfo(file.temporaryName()).fileName();
    // The temporary name holds this process's id and the computer tag after the target's name, so
    // a later cleanup can tell whose file it is.
    EXPECT_TRUE(name.startsWith(QStringLiteral("a.dat.~") + QString::number(QCoreApplication::applicationPid())
                                + QLatin1Char('.') + AtomicFile::computerTag() + QLatin1Char('-')))
        << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".tmp")));
    // A start while this save runs leaves its file alone.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("data"))), 0);
    EXPECT_TRUE(QFile::exists(file.temporaryName()));
    ASSERT_EQ(file.write("neu"), 3);
    // The temporary left standing still commits normally.
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(readFile(target), QByteArray("neu"));
}

TEST_F(StaleTemporariesTest, RemovesOnlyTheFilesOfGoneProcessesWithTheWritersName)
{
    const QString target = put(QStringLiteral("a.dat"));
    const QString dead = put(temporaryOf(m_dead));
    const QString deadOfOtherTarget = put(temporaryOf(m_dead, QStringLiteral("Fvf.sys")));
    // Each of these differs from a removable name in one point: a live or own process, no id, a
    // suffix after .tmp, another ending after the id, no target name, id 0, an id too large for a
    // 32-bit process id, a subfolder at the default depth 0, or a different prefix before "~".
    const QStringList staying = {
        put(temporaryOf(m_live.processId())),                                  // another run is saving
        put(temporaryOf(QCoreApplication::applicationPid())),                  // this run
        put(QStringLiteral("a.dat.~3f9a01c.tmp")),                             // no process named
        put(QStringLiteral("a.dat.~") + QString::number(m_dead) + QStringLiteral("-3f9a01c.tmp.bak")),
        put(QStringLiteral("a.dat.~") + QString::number(m_dead) + QStringLiteral("-xyz.tmp")),
        put(QStringLiteral(".~") + QString::number(m_dead) + QStringLiteral("-3f9a01c.tmp")), // no target
        put(QStringLiteral("a.dat.~0-3f9a01c.tmp")),
        put(QStringLiteral("a.dat.~99999999999-3f9a01c.tmp")),
        put(QStringLiteral("sub/") + temporaryOf(m_dead)),                      // below, at depth 0
        put(QStringLiteral("Notiz ~") + QString::number(m_dead) + QStringLiteral("-1.tmp")),
    };
    // A folder and a link of the writer's naming are no files of ours.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("data/") + temporaryOf(m_dead, QStringLiteral("ordner")))));
    const QString linked = writeFile(QStringLiteral("elsewhere/kept.txt"), "bleibt");
    const QString link = path(QStringLiteral("data/") + temporaryOf(m_dead, QStringLiteral("link")));
    ASSERT_TRUE(QFile::link(linked, link));

    // Only the dead process's two files, one for a.dat and one for Fvf.sys, are removed.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("data"))), 2);

    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(deadOfOtherTarget));
    for (const QString& file : staying)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(readFile(target), QByteArray("halb geschrieben"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/") + temporaryOf(m_dead, QStringLiteral("ordner")))).isDir());
    // The link of the writer's naming stays a link, and the file it points to keeps its bytes.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(linked), QByteArray("bleibt"));
}

using fvtest::PrintTo;

// Another computer writing a shared folder: its process cannot be seen from
// here, whatever process of that id runs or not on this one.
struct ComputerCase {
    const char* name;
    bool ourComputer;
    // ourComputer picks this computer's tag or a foreign one; liveHere picks the live or the dead
    // process id; ageSecs sets the file's modification time that far back; removed is the expected
    // outcome.
    bool liveHere; // a process of the file's id runs on this computer
    qint64 ageSecs;
    bool removed;
    /// How far this computer's clock runs ahead of the folder's.
    qint64 clockAheadSecs = 0;
};

class StaleTemporariesOfComputers : public StaleTemporariesTest,
                                    public ::testing::WithParamInterface<ComputerCase> {};

// One day in seconds, 86400, passed as the age after which another computer's file counts as
// stale.
constexpr qint64 kStale = 24 * 3600;

TEST_P(StaleTemporariesOfComputers, GoOnlyWhenTheirWriterIsClearlyGone)
{
    const ComputerCase& c = GetParam();
    const QString computer = c.ourComputer ? AtomicFile::computerTag() : QStringLiteral("0badc0de");
    // The foreign tag must differ from this computer's tag, or the cases would test the wrong
    // path.
    ASSERT_NE(AtomicFile::computerTag(), QStringLiteral("0badc0de"));
    const qint64 pid = c.liveHere ? m_live.processId() : m_dead;
    const QString target = put(QStringLiteral("Fvf.sys"));
    const QString file
        = put(QStringLiteral("Fvf.sys.~") + QString::number(pid) + QLatin1Char('.') + computer + QStringLiteral("-3f9a01c.tmp"));
    {
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        // The age is set through the file's modification time, the folder's own record of the last
        // write.
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSecs),
                                        QFileDevice::FileModificationTime));
    }

    // ScopedClock shifts only this program's idea of the current time, not the file times already
    // set.
    const fvtest::ScopedClock thisComputersClock(QDateTime::currentDateTime().addSecs(c.clockAheadSecs));
    // Depth 0 and the one-day limit. This computer's files go by whether their process is gone;
    // foreign files go by age alone.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("data")), 0, kStale), c.removed ? 1 : 0);

    EXPECT_EQ(QFileInfo::exists(file), !c.removed);
    EXPECT_EQ(readFile(target), QByteArray("halb geschrieben"));
}

// A foreign file is removed only after more than a day unchanged, whatever process of its id runs
// here. Moving this computer's clock two days either way does not change the outcome.
INSTANTIATE_TEST_SUITE_P(
    AtomicFile, StaleTemporariesOfComputers,
    ::testing::Values(ComputerCase {"ThisComputer_ProcessGone", true, false, 0, true},
                      ComputerCase {"ThisComputer_ProcessRuns", true, true, 2 * kStale, false},
                      ComputerCase {"OtherComputer_WritingNow", false, false, 0, false},
                      ComputerCase {"OtherComputer_UnchangedNotYetStale", false, false, kStale - 600, false},
                      ComputerCase {"OtherComputer_Stale", false, false, kStale + 600, true},
                      ComputerCase {"OtherComputer_StaleWhateverRunsHere", false, true, kStale + 600, true},
                      // Judged on the folder's clock: this computer's decides nothing.
                      ComputerCase {"OtherComputer_WritingNow_ThisClockTwoDaysAhead", false, false, 0, false, 2 * kStale},
                      ComputerCase {"OtherComputer_Stale_ThisClockTwoDaysBehind", false, false, kStale + 600, true, -2 * kStale}),
    fvtest::CaseName {});

TEST_F(StaleTemporariesTest, SubfoldersOnlyAsDeepAsAsked)
{
    // One file one level down and one two levels down.
    const QString one = put(QStringLiteral("sub/") + temporaryOf(m_dead));
    const QString two = put(QStringLiteral("sub/deeper/") + temporaryOf(m_dead));
    // Depth 1 reaches sub but not sub/deeper; depth 2 then reaches the deeper file.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("data")), 1), 1);
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_TRUE(QFile::exists(two));
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("data")), 2), 1);
    EXPECT_FALSE(QFile::exists(two));
    // A folder that does not exist gives 0 instead of failing.
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(path(QStringLiteral("nirgends"))), 0);
}

} // namespace

namespace {

// ------------------------------------------------------------ who may read what the program writes

using fvtest::PrintTo;

// One place a file is written. Private places give 0600 files and 0700 folders, and an older
// readable file there is tightened too. The shared data folder gives 0660 files and 02770 folders,
// the set-group bit included. Elsewhere the older file's 0644 and umask folders of 0755 stay.
struct PlaceCase {
    const char* name;
    /// Below the test root: where the file goes.
    const char* file;
    /// The data folder the start settled (below the test root; "" none) and whether it is shared.
    const char* dataFolder = "";
    bool shared = false;
    /// An older file in the target's place, readable by everybody.
    bool existingOpenFile = false;
    /// The mode the file has after the write (ignoring the file type bits).
    mode_t fileMode;
    /// The mode every folder the write's folder creation made has.
    mode_t folderMode;
};

// The test environment puts XDG_CONFIG_HOME at "config" and XDG_DATA_HOME at "data".
const PlaceCase kPlaces[] = {
    {"SettingsFolder", "config/Ferrovant/sub/HKCU.reg", "", false, false, 0600, 0700},
    {"PerUserDataFolder", "data/Ferrovant/system/groups.dat", "", false, false, 0600, 0700},
    {"ProgramDataFolder", "data/Quembrik/Ferrovant/Fvs/Fvf.syt", "", false, false, 0600, 0700},
    {"SettledDataFolder", "daten/Fvl/FVF.log", "daten", false, false, 0600, 0700},
    {"OlderReadableFileIsTightened", "data/Quembrik/Ferrovant/Fvs/Fvf.sys", "", false, true, 0600, 0700},
    {"SharedDataFolder", "gemeinsam/Fvs/Fvf.sys", "gemeinsam", true, false, 0660, 02770},
    {"SharedDataFolderOlderFile", "gemeinsam/Fvs/Fvf.sys", "gemeinsam", true, true, 0660, 02770},
    {"ElsewhereKeepsTheOlderFilesMode", "dokumente/Ausgabe/brief.pdf", "", false, true, 0644, 0755},
};

class PlaceModesTest : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<PlaceCase> {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // umask is fixed at 022 so the modes expected elsewhere are predictable; TearDown restores
        // the old mask.
        m_oldMask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(m_oldMask);
        EnvironmentTest::TearDown();
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        // 07777 keeps the permission bits and the setuid, setgid and sticky bits, and drops the
        // file type.
        return st.st_mode & 07777;
    }

private:
    mode_t m_oldMask = 022;
};

TEST_P(PlaceModesTest, FilesAndFoldersGetTheirPlacesMode)
{
    const PlaceCase& c = GetParam();
    const QString dataFolder = *c.dataFolder ? path(QString::fromUtf8(c.dataFolder)) : QString();
    if (!dataFolder.isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        // The settled data folder and whether it is shared are set before any folder is made.
        platform::Folders::setDataFolder(dataFolder, c.shared);
    }
    const QString target = path(QString::fromUtf8(c.file));
    const QString folder = QFileInfo(target).path();
    // The folders below the place's own (or the test root) that the creation makes.
    QStringList created;
    // Walks up from the target's folder until a folder exists, collecting the folders ensureFolder
    // is about to create.
    for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).path())
        created << f;
    ASSERT_TRUE(platform::Folders::ensureFolder(folder));
    if (c.existingOpenFile) {
        fvtest::writeBytes(target, "alt");
        // The older file is opened to everybody before the write, to see whether the write
        // tightens it or keeps it.
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    }
    ASSERT_TRUE(AtomicFile::writeAll(target, "neu"));
    EXPECT_EQ(readFile(target), QByteArray("neu"));
    EXPECT_EQ(modeOf(target), c.fileMode);
    for (const QString& f : std::as_const(created)) {
        // Only created folders inside the program's own settings and data places or the settled
        // data folder are checked, or every created folder in the elsewhere case, which expects
        // 0755.
        if (f.startsWith(path(QStringLiteral("config")) + QStringLiteral("/Ferrovant"))
            || f.startsWith(path(QStringLiteral("data")) + QStringLiteral("/Ferrovant"))
            || f.startsWith(path(QStringLiteral("data")) + QStringLiteral("/Quembrik/Ferrovant"))
            || (!dataFolder.isEmpty() && f.startsWith(dataFolder)) || c.fileMode == 0644) {
            EXPECT_EQ(modeOf(f), c.folderMode) << f.toStdString();
        }
    }
    if (c.shared) {
        struct stat folderStat {};
        struct stat fileStat {};
        ASSERT_EQ(::stat(QFile::encodeName(dataFolder).constData(), &folderStat), 0);
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &fileStat), 0);
        // In the shared folder the new file takes the folder's group, so other members of the
        // group can read it.
        EXPECT_EQ(fileStat.st_gid, folderStat.st_gid);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceModesTest, ::testing::ValuesIn(kPlaces), fvtest::CaseName{});

TEST_F(AtomicFileTest, AnOlderOpenFolderOfTheUsersOwnIsTightenedWhenEnsured)
{
    const QString folder = path(QStringLiteral("config/Ferrovant"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // An existing settings folder opened to 0755 is tightened to 0700 by ensureFolder.
    ASSERT_TRUE(platform::Folders::ensureFolder(folder));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0700));
}

} // namespace

} // namespace atomic_file_test
