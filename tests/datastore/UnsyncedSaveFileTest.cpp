/*
 * Checks that UnsyncedSaveFile keeps a target unchanged until commit, and that a commit replaces
 * it with exactly the written bytes. A save dropped without commit leaves the folder as it was,
 * whether or not the target existed before. A target that cannot be created makes open fail with a
 * platform error number, and commit then fails too. The fixture lists the root folder with hidden
 * entries included, so any leftover temporary entry shows up in the comparisons.
 */
#include "datastore/UnsyncedSaveFile.h"

#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

class UnsyncedSaveFileTest : public fvtest::EnvironmentTest {
protected:
    // Hidden entries are listed too, so a leftover hidden temporary would still break the
    // single-entry comparisons.
    QStringList filesInRoot() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(UnsyncedSaveFileTest, CommitReplacesTargetAndLeavesNoOtherFile)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    UnsyncedSaveFile out(target);
    ASSERT_TRUE(out.open());
    out.file().write("new bytes");
    // Bytes written before commit must not reach the target yet.
    EXPECT_EQ(readFile(target), QByteArray("old"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(target), QByteArray("new bytes"));
    // After commit only the target remains, so no side file is left behind.
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

TEST_F(UnsyncedSaveFileTest, DroppedWithoutCommitLeavesTargetAsItWas)
{
    const QString target = writeFile(QStringLiteral("t.bin"), "old");
    {
        UnsyncedSaveFile out(target);
        ASSERT_TRUE(out.open());
        out.file().write("partial");
    }
    // Dropping the object without commit discards the partial bytes and keeps the old content.
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
    {
        // A target that did not exist must not appear at all when the save is dropped.
        UnsyncedSaveFile out(path(QStringLiteral("new.bin")));
        ASSERT_TRUE(out.open());
    }
    EXPECT_EQ(filesInRoot(), QStringList{QStringLiteral("t.bin")});
}

TEST_F(UnsyncedSaveFileTest, TargetThatCannotBeMadeGivesErrorNumber)
{
    QDir(root()).mkpath(QStringLiteral("folder"));
    // Each case pairs a target with the error that open must report: a missing parent folder, a
    // path that is a folder, or an empty name.
    const struct {
        QString target;
        int error;
    } cases[] = {{path(QStringLiteral("nowhere/t.bin")), platform::Err::PathNotFound},
                 {path(QStringLiteral("folder")), platform::Err::PathFileAccess},
                 {QString(), platform::Err::BadFileName}};
    for (const auto& c : cases) {
        UnsyncedSaveFile out(c.target);
        EXPECT_FALSE(out.open()) << c.target.toStdString();
        EXPECT_EQ(out.error(), c.error) << c.target.toStdString();
        // Commit after a failed open must fail rather than create anything.
        EXPECT_FALSE(out.commit());
    }
}
