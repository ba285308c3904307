#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"

#include <QDataStream>
#include <QDir>

#include <gtest/gtest.h>

using platform::AtomicFile;
using platform::ScopedWriteFailure;

namespace {

class AtomicFileTest : public fvtest::EnvironmentTest {
protected:
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(AtomicFileTest, CommitReplacesTheTargetWithEveryByte)
{
    const QString target = writeFile(QStringLiteral("data/a.dat"), "old");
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
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write("new bytes"), 9);
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), QStringList{QStringLiteral("a.dat")});
}

// A full disk at any byte, the last one included, must fail the commit and
// keep the old file: Qt's own save file reported success with 0 bytes here.
class AtomicFileFullDisk : public AtomicFileTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(AtomicFileFullDisk, FailsAndKeepsTheOldFile)
{
    const QString target = writeFile(QStringLiteral("data/a.dat"), "the old content");
    const QByteArray fresh(4096, 'n');
    ScopedWriteFailure full(GetParam());
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    QDataStream out(&file);
    out.writeRawData(fresh.constData(), 1000);
    out.writeRawData(fresh.constData() + 1000, fresh.size() - 1000);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), platform::Err::DiskFull);
    EXPECT_GE(full.refusals(), 1);
    EXPECT_EQ(readFile(target), QByteArray("the old content"));
    EXPECT_EQ(filesIn(path(QStringLiteral("data"))), QStringList{QStringLiteral("a.dat")});
}

INSTANTIATE_TEST_SUITE_P(AtByte, AtomicFileFullDisk, ::testing::Values(0, 1, 999, 1000, 4095));

TEST_F(AtomicFileTest, ErrorNumbersForTargetsThatCannotBeWritten)
{
    int error = 0;
    EXPECT_FALSE(AtomicFile::writeAll(path(QStringLiteral("missing/a.dat")), "x", AtomicFile::Sync::Yes, &error));
    EXPECT_EQ(error, platform::Err::PathNotFound);
    EXPECT_FALSE(AtomicFile::writeAll(QString(), "x", AtomicFile::Sync::No, &error));
    EXPECT_EQ(error, platform::Err::BadFileName);
    QDir().mkpath(path(QStringLiteral("folder")));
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
    EXPECT_EQ(QFile::permissions(target) & (owner | others), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Working copies are written without the sync; everything else holds as for
// data files.
class AtomicFileUnsynced : public fvtest::EnvironmentTest {
protected:
    QStringList filesInRoot() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(AtomicFileUnsynced, CommitReplacesTargetAndLeavesNoOtherFile)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    AtomicFile out(target, AtomicFile::Sync::No);
    ASSERT_TRUE(out.open());
    out.write("new bytes");
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), QByteArray("new bytes"));
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

TEST_F(AtomicFileUnsynced, DroppedWithoutCommitLeavesTargetAsItWas)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    {
        AtomicFile out(target, AtomicFile::Sync::No);
        ASSERT_TRUE(out.open());
        out.write("partial");
    }
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
    {
        AtomicFile out(path(QStringLiteral("new.bin")), AtomicFile::Sync::No);
        ASSERT_TRUE(out.open());
    }
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

TEST_F(AtomicFileUnsynced, TargetThatCannotBeMadeGivesErrorNumber)
{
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
