/*
 * Checks the ts helpers against fixed expectations: picking folder, name and extension out of a
 * path by a bit mask, matching names against wildcard masks, handling suffixes and NULs, turning
 * FILETIME ticks and SYSTEMTIME fields into UTC dates, and reading file, volume and drive facts
 * from the real file system. The file tests run in a fvtest::EnvironmentTest, whose writeFile and
 * path place files under its root. A missing target is expected to give zeros, empty strings or
 * kBlanks rather than an error.
 */
#include "startup/ts.h"

#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ts_test {

namespace {

// 1024 spaces: what the name and volume functions are expected to give where there is nothing to
// report.
const QString kBlanks(1024, QLatin1Char(' '));

// --- texts and masks ------------------------------------------------------------------

struct PathPartCase {
    const char* path;
    // Bits of the path to keep; the cases show 1 for the name, 2 for the extension and 4 for the
    // folder, so 1 + 2 asks for the whole file name.
    qint32 parts;
    const char* result;
};

class PathPartTest : public ::testing::TestWithParam<PathPartCase> {};

TEST_P(PathPartTest, GivesTheAskedParts)
{
    const PathPartCase& c = GetParam();
    EXPECT_EQ(ts::GetPathPart(QString::fromUtf8(c.path), c.parts), QString::fromUtf8(c.result));
}

// Only the last dot splits name from extension (archive.tar.gz with 1 gives archive.tar), and a
// dot in the folder does not count. The dot is kept only after a part that is asked for and not
// empty: README with 1 + 2 gives README., while /x/.profile gives profile.
INSTANTIATE_TEST_SUITE_P(Paths, PathPartTest,
    ::testing::Values(PathPartCase{"/x/setup.exe", 1 + 2, "setup.exe"},
                      PathPartCase{"/x/README", 1 + 2, "README."},
                      PathPartCase{"/x/setup.exe", 2, "exe"},
                      PathPartCase{"/x/README", 2, ""},
                      PathPartCase{"/x/setup.exe", 4 + 2, "/x/.exe"},
                      PathPartCase{"/x/setup.exe", 4, "/x/"},
                      PathPartCase{"/x/setup.exe", 1, "setup"},
                      PathPartCase{"archive.tar.gz", 1 + 2, "archive.tar.gz"},
                      PathPartCase{"archive.tar.gz", 1, "archive.tar"},
                      PathPartCase{"archive.tar.gz", 4, ""},
                      PathPartCase{"/a.d/file", 1, "file"},
                      PathPartCase{"/a.d/file", 2, ""},
                      PathPartCase{"/x/", 1 + 2, ""},
                      PathPartCase{"/x/.profile", 1 + 2, "profile"},
                      PathPartCase{"/opt/Acro*.exe", 1 + 2, "Acro*.exe"},
                      PathPartCase{"/opt/Reader", 4 + 1 + 2, "/opt/Reader."}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.path, "parts", info.param.parts); });

struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, MatchesLikeTheSystemsMasks)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(ts::MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches)
        << c.name << " ~ " << c.mask;
}

// Case is ignored, also beyond ASCII, and the whole name must match, so Acro*.exe rejects both
// xAcro.exe and Acro.exe.bak. *.* also takes dotless names and *. takes only those, brackets are
// literal, ? is exactly one character, and an empty name matches not even *.
INSTANTIATE_TEST_SUITE_P(Masks, MaskTest,
    ::testing::Values(MaskCase{"Reader.exe", "reader.EXE", true},
                      MaskCase{"AcroRd32.exe", "Acro*.exe", true},
                      MaskCase{"acrobat.EXE", "Acro*.exe", true},
                      MaskCase{"Acro.exe.bak", "Acro*.exe", false},
                      MaskCase{"xAcro.exe", "Acro*.exe", false},
                      MaskCase{"README", "*.*", true},
                      MaskCase{"a.b.c", "*.*", true},
                      MaskCase{"README", "*.", true},
                      MaskCase{"read.me", "*.", false},
                      MaskCase{"Reader", "Reader.", true},
                      MaskCase{"Reader", "Reader.*", true},
                      MaskCase{"abc", "a?c", true},
                      MaskCase{"ac", "a?c", false},
                      MaskCase{"a[1].txt", "a[1].txt", true},
                      MaskCase{"a1.txt", "a[1].txt", false},
                      MaskCase{"Über.pdf", "über.PDF", true},
                      MaskCase{"aXbXc", "a*b*c", true},
                      MaskCase{"aXbX", "a*b*c", false},
                      MaskCase{"", "*", false}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.name), "mask", fvtest::spelled(info.param.mask)); });

// EnsureSuffix appends only when the text lacks the suffix, so an empty text becomes the suffix
// alone; StripNull drops everything from the first NUL on.
TEST(TsTexts, EnsureSuffixAndStripNull)
{
    EXPECT_EQ(ts::EnsureSuffix(QStringLiteral("/opt"), QStringLiteral("/")), QStringLiteral("/opt/"));
    EXPECT_EQ(ts::EnsureSuffix(QStringLiteral("/opt/"), QStringLiteral("/")), QStringLiteral("/opt/"));
    EXPECT_EQ(ts::EnsureSuffix(QString(), QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(ts::StripNull(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QStringLiteral("ab"));
    EXPECT_EQ(ts::StripNull(QStringLiteral("abcd")), QStringLiteral("abcd"));
}

// --- times ---------------------------------------------------------------------------------

ts::FILETIME fileTime(quint64 ticks)
{
    // FILETIME holds the 64-bit tick count as two 32-bit halves, low half first.
    return ts::FILETIME{quint32(ticks & 0xFFFFFFFFu), quint32(ticks >> 32)};
}

// FILETIME counts 100-nanosecond ticks from 1601-01-01 UTC. 9,999,999 ticks past the Unix epoch is
// still short of a second, so the date stays at midnight; adding 366 days of ticks lands on
// 1971-01-02, since 1970 has 365 days.
TEST(TsTimes, FileTimeToDate_ZeroIsTheFirstOf1601AndMillisecondsAreDropped)
{
    EXPECT_EQ(ts::FileTimeToDate(ts::FILETIME{}), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
    const quint64 unixEpoch = 116444736000000000ull;
    EXPECT_EQ(ts::FileTimeToDate(fileTime(unixEpoch)), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ts::FileTimeToDate(fileTime(unixEpoch + 9'999'999)), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(ts::FileTimeToDate(fileTime(unixEpoch + 10'000'000ull * 86400 * 366)),
              QDateTime(QDate(1971, 1, 2), QTime(0, 0), Qt::UTC));
}

TEST(TsTimes, SystemTimeToDate_UsesTheFieldsAndCarriesOver)
{
    ts::SYSTEMTIME t;
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 58;
    t.wMilliseconds = 999;
    // The 999 milliseconds are dropped, not rounded up into the next second.
    EXPECT_EQ(ts::SystemTimeToDate(t), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC));
    // Month 13 is not rejected but carries into January of the next year.
    t.wMonth = 13;
    t.wDay = 1;
    t.wHour = 0;
    t.wMinute = 0;
    t.wSecond = 0;
    EXPECT_EQ(ts::SystemTimeToDate(t), QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
}

// --- files ------------------------------------------------------------------------------------

class TsFileTest : public fvtest::EnvironmentTest {};

// 1234 bytes fit in nFileSizeLow with nFileSizeHigh zero. The volume serial must match what
// GetVolumeRecord reports for the file's root.
TEST_F(TsFileTest, GetFileInfoRecord_ReadsSizeTimesAndFileSystem)
{
    const QString file = writeFile(QStringLiteral("data/f.bin"), QByteArray(1234, 'x'));
    const QDateTime written(QDate(2021, 6, 15), QTime(8, 30, 5), Qt::UTC);
    {
        QFile f(file);
        // QFile::setFileTime needs an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        ASSERT_TRUE(f.setFileTime(written.addDays(1), QFileDevice::FileAccessTime));
    }
    const ts::BY_HANDLE_FILE_INFORMATION info = ts::GetFileInfoRecord(file);
    EXPECT_EQ(info.nFileSizeLow, 1234u);
    EXPECT_EQ(info.nFileSizeHigh, 0u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    EXPECT_EQ(ts::FileTimeToDate(info.ftLastWriteTime), written);
    EXPECT_EQ(ts::FileTimeToDate(info.ftLastAccessTime), written.addDays(1));
    EXPECT_EQ(info.dwFileAttributes, ts::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(info.dwVolumeSerialNumber, ts::GetVolumeRecord(ts::GetPathRoot(file)).SerialNumber);
}

// A folder gives the same all-zero record as a missing path, so its zero write time converts to
// the FILETIME epoch.
TEST_F(TsFileTest, GetFileInfoRecord_MissingFileOrFolder_IsAllZero)
{
    for (const QString& p : {path(QStringLiteral("data/none")), path(QStringLiteral("data"))}) {
        const ts::BY_HANDLE_FILE_INFORMATION info = ts::GetFileInfoRecord(p);
        EXPECT_EQ(info.nFileSizeLow, 0u);
        EXPECT_EQ(info.dwVolumeSerialNumber, 0);
        EXPECT_EQ(info.dwFileAttributes, 0);
        EXPECT_EQ(ts::FileTimeToDate(info.ftLastWriteTime), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
    }
}

// nErrCode tells the failures apart: 2 for a missing file, 3 for a path running through a file, 5
// for a folder.
TEST_F(TsFileTest, GetOpenFileRecord_ReportsTheOutcome)
{
    const QString file = writeFile(QStringLiteral("data/f.txt"), "x");
    EXPECT_EQ(ts::GetOpenFileRecord(file).nErrCode, 0);
    EXPECT_EQ(ts::GetOpenFileRecord(file).szPathName, file);
    EXPECT_EQ(ts::GetOpenFileRecord(path(QStringLiteral("data/none"))).nErrCode, 2);
    EXPECT_EQ(ts::GetOpenFileRecord(path(QStringLiteral("data/f.txt/x"))).nErrCode, 3);
    EXPECT_EQ(ts::GetOpenFileRecord(path(QStringLiteral("data"))).nErrCode, 5);
    EXPECT_EQ(ts::GetOpenFileRecord(path(QStringLiteral("data/none"))).fFixedDisk, 0);
}

struct AttributeCase {
    const char* what;
    qint32 expected;
};

class AttributeTest : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(AttributeTest, MapsTheFilesFactsToAttributeBits)
{
    // Each case's text chooses how the target is made; any text not listed falls to a path that
    // does not exist.
    const QString kind = QString::fromUtf8(GetParam().what);
    QString target;
    if (kind == QLatin1String("file")) {
        target = writeFile(QStringLiteral("data/f.txt"), "x");
    } else if (kind == QLatin1String("read-only file")) {
        target = writeFile(QStringLiteral("data/r.txt"), "x");
        // Only read bits remain, so the file has no write permission.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    } else if (kind == QLatin1String("hidden file")) {
        target = writeFile(QStringLiteral("data/.hidden"), "x");
    } else if (kind == QLatin1String("folder")) {
        target = path(QStringLiteral("data"));
    } else if (kind == QLatin1String("hidden folder")) {
        target = path(QStringLiteral("data/.cache"));
        QDir().mkpath(target);
    } else if (kind == QLatin1String("link")) {
        writeFile(QStringLiteral("data/f.txt"), "x");
        target = path(QStringLiteral("data/link"));
        // The link is expected to report REPARSE_POINT alone, not the NORMAL of the file it points
        // to.
        QFile::link(path(QStringLiteral("data/f.txt")), target);
    } else if (kind == QLatin1String("device")) {
        target = QStringLiteral("/dev/null");
    } else {
        target = path(QStringLiteral("data/none"));
    }
    EXPECT_EQ(ts::GetAttributes(target), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, AttributeTest,
    ::testing::Values(AttributeCase{"file", ts::FILE_ATTRIBUTE_NORMAL},
                      AttributeCase{"read-only file", ts::FILE_ATTRIBUTE_READONLY},
                      AttributeCase{"hidden file", ts::FILE_ATTRIBUTE_HIDDEN},
                      AttributeCase{"folder", ts::FILE_ATTRIBUTE_DIRECTORY},
                      AttributeCase{"hidden folder", ts::FILE_ATTRIBUTE_DIRECTORY | ts::FILE_ATTRIBUTE_HIDDEN},
                      AttributeCase{"link", ts::FILE_ATTRIBUTE_REPARSE_POINT},
                      AttributeCase{"device", ts::FILE_ATTRIBUTE_SYSTEM},
                      AttributeCase{"missing", ts::INVALID_FILE_ATTRIBUTES}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.what); });

TEST_F(TsFileTest, SetAttributes_ReadOnlyTakesWritePermissionAwayAndBack)
{
    const QString file = writeFile(QStringLiteral("data/f.txt"), "x");
    // HIDDEN is asked for, yet only READONLY comes back, as the name has no leading dot.
    ASSERT_TRUE(ts::SetAttributes(file, ts::FILE_ATTRIBUTE_READONLY | ts::FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ts::GetAttributes(file), ts::FILE_ATTRIBUTE_READONLY);
    // Read-only is kept by taking write permission from owner, group and others.
    EXPECT_FALSE(QFile::permissions(file) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    ASSERT_TRUE(ts::SetAttributes(file, ts::FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(ts::GetAttributes(file), ts::FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(ts::SetAttributes(path(QStringLiteral("data/none")), ts::FILE_ATTRIBUTE_NORMAL));
}

// A missing path and an empty string both give 0.
TEST_F(TsFileTest, GetFileLength_ReadableFileOrZero)
{
    EXPECT_EQ(ts::GetFileLength(writeFile(QStringLiteral("data/f.bin"), QByteArray(777, 'a'))), 777);
    EXPECT_EQ(ts::GetFileLength(path(QStringLiteral("data/none"))), 0);
    EXPECT_EQ(ts::GetFileLength(QString()), 0);
}

// Opening a FIFO for reading blocks until a writer opens it, so any call here that did so would
// hang the test.
TEST_F(TsFileTest, Pipe_AnswersWithoutWaitingForAWriter)
{
    const QString fifo = path(QStringLiteral("data/pipe"));
    // mkfifo does not create parent folders.
    QDir().mkpath(path(QStringLiteral("data")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ts::GetFileLength(fifo), 0);
    EXPECT_EQ(ts::GetOpenFileRecord(fifo).nErrCode, 0);
    EXPECT_EQ(ts::GetFileInfoRecord(fifo).nFileSizeLow, 0u);
    EXPECT_EQ(ts::GetAttributes(fifo), ts::FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(ts::GetExpandedName(fifo), kBlanks);
}

// An existing file gives its own path back, spaces and all; a missing one gives kBlanks.
TEST_F(TsFileTest, ShortAndExpandedName_ExistingFileIsItsPathMissingIsBlanks)
{
    const QString file = writeFile(QStringLiteral("data/Ein langer Name.txt"), "x");
    EXPECT_EQ(ts::GetShortName(file), file);
    EXPECT_EQ(ts::GetExpandedName(file), file);
    EXPECT_EQ(ts::GetShortName(path(QStringLiteral("data/none"))), kBlanks);
    EXPECT_EQ(ts::GetExpandedName(path(QStringLiteral("data/none"))), kBlanks);
}

// The file's folders do not exist yet, so its root comes from the nearest existing ancestor. A
// relative or empty path gives an empty string.
TEST_F(TsFileTest, GetPathRoot_IsTheMountPointOfTheNearestExistingFolder)
{
    const QString expected = QStorageInfo(root()).rootPath();
    EXPECT_EQ(ts::GetPathRoot(path(QStringLiteral("data/not/yet/there.txt"))), expected);
    EXPECT_EQ(ts::GetPathRoot(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(ts::GetPathRoot(QStringLiteral("relative/f.txt")), QString());
    EXPECT_EQ(ts::GetPathRoot(QString()), QString());
}

// For a missing root the record keeps the given path, fills both names with kBlanks and leaves the
// numbers zero.
TEST_F(TsFileTest, GetVolumeRecord_MissingRootGivesBlanksAndZeros)
{
    const VolumeRecord none = ts::GetVolumeRecord(path(QStringLiteral("none")));
    EXPECT_EQ(none.RootPath, path(QStringLiteral("none")));
    EXPECT_EQ(none.VolumeName, kBlanks);
    EXPECT_EQ(none.FileSystemName, kBlanks);
    EXPECT_EQ(none.SerialNumber, 0);
    EXPECT_EQ(none.MaximumComponentLength, 0);

    const VolumeRecord rootVolume = ts::GetVolumeRecord(QStringLiteral("/"));
    EXPECT_GT(rootVolume.MaximumComponentLength, 0);
    EXPECT_FALSE(rootVolume.FileSystemName.trimmed().isEmpty());
    EXPECT_TRUE(rootVolume.FileSystemFlags & ts::FILE_CASE_PRESERVED_NAMES);
}

// /proc counts as an unknown kind of drive; a missing or empty root gives DRIVE_NO_ROOT_DIR.
TEST(TsDrives, GetDriveType_KernelAndMissingRoots)
{
    EXPECT_EQ(ts::GetDriveType(QStringLiteral("/proc")), ts::DRIVE_UNKNOWN);
    EXPECT_EQ(ts::GetDriveType(QStringLiteral("/no/such/root")), ts::DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(ts::GetDriveType(QString()), ts::DRIVE_NO_ROOT_DIR);
}

TEST_F(TsFileTest, CountMatches_CountsFilesAndFoldersMatchingTheMask)
{
    writeFile(QStringLiteral("data/a.exe"), "x");
    writeFile(QStringLiteral("data/B.EXE"), "x");
    writeFile(QStringLiteral("data/.hidden.exe"), "x");
    writeFile(QStringLiteral("data/c.txt"), "x");
    QDir().mkpath(path(QStringLiteral("data/sub.exe")));
    // *.exe takes a.exe, B.EXE, .hidden.exe and the folder sub.exe, but not c.txt: 4.
    EXPECT_EQ(ts::CountMatches(path(QStringLiteral("data/*.exe"))), 4);
    EXPECT_EQ(ts::CountMatches(path(QStringLiteral("data/*.*"))), 5);
    EXPECT_EQ(ts::CountMatches(path(QStringLiteral("data/none/*.*"))), 0);
}

} // namespace

} // namespace ts_test
