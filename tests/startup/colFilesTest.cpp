/*
 * Checks colFiles, a collection of shared clsFile items that LoadFiles fills from a folder plus
 * file mask. The search fixture builds a tree with matches at three depths, one in a hidden
 * folder, a non-matching file, and a folder whose name fits the mask. The search tests pin down
 * case-insensitive matching, subfolders searched before the starting folder's own files, folders
 * and symbolic links skipped, per-folder progress signals, and an abort set from a pending event
 * stopping every level. The collection tests cover Add, Item, Remove and Clear, including the
 * platform::RuntimeError numbers thrown and items outliving the collection.
 */
#include "startup/colFiles.h"

#include "platform/RuntimeError.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace col_files_test {

namespace {

class ColFilesSearchTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        base = path(QStringLiteral("data/c"));
        // Four files match "reader.exe" in any case: three at increasing depth and one under
        // .hidden. "Reader.exe.d" is a folder matching "Reader.exe*" that must never be added.
        writeFile(QStringLiteral("data/c/Reader.exe"), "x");
        writeFile(QStringLiteral("data/c/a/Reader.exe"), "x");
        writeFile(QStringLiteral("data/c/a/deep/READER.EXE"), "x");
        writeFile(QStringLiteral("data/c/.hidden/Reader.exe"), "x");
        writeFile(QStringLiteral("data/c/a/other.exe"), "x");
        QDir().mkpath(path(QStringLiteral("data/c/Reader.exe.d")));
    }

    static QStringList paths(const colFiles& files)
    {
        QStringList out;
        // Walks NewEnum in stored order, so tests can check the order in which the search added
        // items.
        for (const auto& f : files.NewEnum())
            out.append(f->sFileName());
        return out;
    }

    QString base;
};

TEST_F(ColFilesSearchTest, Recursive_FindsEveryMatchDeeperFoldersBeforeTheirParents)
{
    colFiles files;
    // The lowercase mask still finds Reader.exe and READER.EXE. The return value is the number of
    // files added, and true asks for recursion.
    const qint32 n = files.LoadFiles(base + QStringLiteral("/reader.exe"), true);
    const QStringList found = paths(files);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(files.count(), 4);
    const qsizetype deep = found.indexOf(base + QStringLiteral("/a/deep/READER.EXE"));
    const qsizetype middle = found.indexOf(base + QStringLiteral("/a/Reader.exe"));
    const qsizetype top = found.indexOf(base + QStringLiteral("/Reader.exe"));
    ASSERT_GE(deep, 0);
    EXPECT_LT(deep, middle);
    EXPECT_LT(middle, top);
    // The expected order is deep, then a, then base, so each folder's subfolders are searched
    // before its own files.
    EXPECT_EQ(top, found.size() - 1) << "the starting folder's own files come last";
    EXPECT_TRUE(found.contains(base + QStringLiteral("/.hidden/Reader.exe")));
}

TEST_F(ColFilesSearchTest, NotRecursive_OnlyTheFoldersOwnFilesAndNoFolders)
{
    colFiles files;
    // Without recursion, "Reader.exe*" matches both the file and the folder Reader.exe.d, but only
    // the file is kept, and nothing in a/ is reached.
    EXPECT_EQ(files.LoadFiles(base + QStringLiteral("/Reader.exe*")), 1);
    EXPECT_EQ(paths(files), QStringList{base + QStringLiteral("/Reader.exe")});
}

TEST_F(ColFilesSearchTest, OutermostCall_EmptiesTheCollectionFirst)
{
    colFiles files;
    files.Add(QStringLiteral("/old/item"));
    // The stale "/old/item" is gone, and only a/Reader.exe and a/other.exe remain, because deep/
    // is not searched without recursion.
    files.LoadFiles(base + QStringLiteral("/a/*.exe"));
    EXPECT_FALSE(paths(files).contains(QStringLiteral("/old/item")));
    EXPECT_EQ(files.count(), 2);
}

TEST_F(ColFilesSearchTest, SymbolicLinks_AreNotFollowedSoALoopEnds)
{
    // One link points back to base and one duplicates a/. A count of exactly 4 shows neither is
    // followed; following the first would recurse endlessly, and following the second would add
    // a/'s files twice.
    ASSERT_TRUE(QFile::link(base, base + QStringLiteral("/a/loop")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("data/c/a")), base + QStringLiteral("/again")));
    colFiles files;
    EXPECT_EQ(files.LoadFiles(base + QStringLiteral("/Reader.exe"), true), 4);
}

TEST_F(ColFilesSearchTest, MaskWithoutFolder_SearchesTheCurrentFolderWithoutFolderPart)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(base + QStringLiteral("/a")));
    colFiles files;
    // A mask with no folder searches the current folder, and the found names carry no folder part.
    // The current folder is restored before any assertion.
    files.LoadFiles(QStringLiteral("*.exe"));
    QDir::setCurrent(previous);
    QStringList found = paths(files);
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("Reader.exe"), QStringLiteral("other.exe")}));
}

TEST_F(ColFilesSearchTest, Progress_RestartsPerFolderAndCountsTheMatchingEntries)
{
    colFiles files;
    QList<QPair<qint32, qint32>> ranges;
    QList<qint32> values;
    QObject::connect(&files, &colFiles::ProgressRange, [&](qint32 min, qint32 max) { ranges.append({min, max}); });
    QObject::connect(&files, &colFiles::ProgressValue, [&](qint32 v) { values.append(v); });
    files.LoadFiles(base + QStringLiteral("/Reader.exe*"));
    // The file and the folder "Reader.exe.d" match; only the file is taken.
    EXPECT_EQ(ranges, (QList<QPair<qint32, qint32>>{{0, 3}}));
    EXPECT_EQ(values, (QList<qint32>{0, 1, 2}));
}

TEST_F(ColFilesSearchTest, AbortSearch_FromAPendingEvent_StopsEveryLevelAndKeepsWhatWasFound)
{
    colFiles files;
    bool armed = false;
    // The abort runs from a zero-delay timer, which can fire only if LoadFiles processes pending
    // events while it searches. The armed flag stops a second timer from being queued.
    QObject::connect(&files, &colFiles::ProgressValue, [&](qint32 v) {
        if (v == 1 && !armed) {
            armed = true;
            QTimer::singleShot(0, &files, [&] { files.AbortSearch(true); });
        }
    });
    const qint32 n = files.LoadFiles(base + QStringLiteral("/Reader.exe"), true);
    EXPECT_TRUE(files.AbortSearch());
    // The abort leaves the items found so far, and the returned count matches what the collection
    // holds.
    EXPECT_GE(n, 1);
    EXPECT_LT(n, 4);
    EXPECT_EQ(files.count(), n);

    // Disconnecting keeps the second search from being aborted. Its full count of 4 shows that
    // LoadFiles resets the abort flag when it starts.
    QObject::disconnect(&files, &colFiles::ProgressValue, nullptr, nullptr);
    EXPECT_EQ(files.LoadFiles(base + QStringLiteral("/Reader.exe"), true), 4) << "the next search clears the flag";
    EXPECT_FALSE(files.AbortSearch());
}

TEST_F(ColFilesSearchTest, MissingFolder_AddsNothing)
{
    colFiles files;
    // A missing start folder gives 0 rather than an error, even with recursion.
    EXPECT_EQ(files.LoadFiles(path(QStringLiteral("data/none/*.exe")), true), 0);
}

// --- the collection -----------------------------------------------------------------------

TEST(ColFilesCollection, AddSamePathTwiceWithoutKey_KeepsOneButReturnsBoth)
{
    colFiles files;
    // Without a key, the path acts as a case-insensitive key. The second Add still returns a new
    // item, but the collection keeps only the first, which Item finds by path in any case.
    const auto first = files.Add(QStringLiteral("/c/a.exe"));
    const auto second = files.Add(QStringLiteral("/C/A.EXE"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->sFileName(), QStringLiteral("/C/A.EXE"));
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(files.Item(QStringLiteral("/c/A.exe")), first);
}

TEST(ColFilesCollection, AddTakenKey_ThrowsAndLeavesTheCollection)
{
    colFiles files;
    files.Add(QStringLiteral("/a"), QStringLiteral("Key"));
    try {
        // Keys compare without case, so "KEY" collides with "Key"; the throw, error 457, leaves
        // the collection unchanged.
        files.Add(QStringLiteral("/b"), QStringLiteral("KEY"));
        ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 457);
    }
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(files.Item(QStringLiteral("key"))->sFileName(), QStringLiteral("/a"));
}

TEST(ColFilesCollection, ItemByPositionOrKey_NullWhenAbsent)
{
    colFiles files;
    files.Add(QStringLiteral("/a"), QStringLiteral("A"));
    files.Add(QStringLiteral("/b"), QStringLiteral("B"));
    // Positions start at 1. Position 0, a position past the end, and an unknown key all give
    // nullptr rather than an error.
    EXPECT_EQ(files.Item(1)->sFileName(), QStringLiteral("/a"));
    EXPECT_EQ(files.Item(2)->sFileName(), QStringLiteral("/b"));
    EXPECT_EQ(files.Item(0), nullptr);
    EXPECT_EQ(files.Item(3), nullptr);
    EXPECT_EQ(files.Item(QStringLiteral("c")), nullptr);
}

TEST(ColFilesCollection, Remove_ByPositionOrKeyAndErrorsForBadOnes)
{
    colFiles files;
    files.Add(QStringLiteral("/a"), QStringLiteral("A"));
    files.Add(QStringLiteral("/b"), QStringLiteral("B"));
    files.Add(QStringLiteral("/c"), QStringLiteral("C"));
    // Removing position 1 shifts the later items down. Once a key is removed it can be added
    // again.
    files.Remove(1);
    EXPECT_EQ(files.Item(1)->sFileName(), QStringLiteral("/b"));
    EXPECT_EQ(files.Item(QStringLiteral("a")), nullptr);
    files.Remove(QStringLiteral("c"));
    EXPECT_EQ(files.count(), 1);
    files.Add(QStringLiteral("/a2"), QStringLiteral("A"));
    EXPECT_EQ(files.count(), 2) << "a removed key can be used again";

    // Bad positions throw error 9 and an unknown key throws error 5; none of these failures
    // changes the count.
    for (qint32 bad : {0, 3, -1}) {
        try {
            files.Remove(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.number(), 9);
        }
    }
    try {
        files.Remove(QStringLiteral("nothing"));
        ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(files.count(), 2);
}

TEST(ColFilesCollection, ItemsOutliveTheCollection)
{
    // Item_t is a shared handle, so the item stays valid after Clear and after the collection is
    // destroyed.
    colFiles::Item_t kept;
    {
        colFiles files;
        kept = files.Add(QStringLiteral("/kept"));
        files.Clear();
        EXPECT_EQ(files.count(), 0);
    }
    EXPECT_EQ(kept->sFileName(), QStringLiteral("/kept"));
}

} // namespace

} // namespace col_files_test
