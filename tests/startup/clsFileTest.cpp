/*
 * Checks clsFile, which answers questions about one stored path. Some answers split the path text
 * into name, extension and folder; others are filesystem facts such as times, size, attributes,
 * volume and drive type. The text splits run as table rows through one parameterised test. The
 * other tests use the fvtest::EnvironmentTest helpers path() and writeFile() to name and create
 * files. Together they pin down that facts are read from disk on each call, not fixed at
 * construction, and that sFileVersion and sApplicationOfFile read their argument rather than the
 * stored path.
 */
#include "startup/clsFile.h"

#include "startup/ts.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace cls_file_test {

namespace {

// The UTC date that each time accessor is expected to return when the file does not exist.
const QDateTime kZeroDate(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);

// One row of expected splits: folder keeps its trailing slash, and an empty string means that part
// is absent.
struct NameCase {
    const char* path;
    const char* name;
    const char* nameAndExtension;
    const char* extension;
    const char* folder;
};

class ClsFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ClsFileNameTest, SplitsThePathTextually)
{
    const NameCase& c = GetParam();
    clsFile f;
    f.sFileName(QString::fromUtf8(c.path));
    EXPECT_EQ(f.sFileName(), QString::fromUtf8(c.path));
    // "/x/README" has no dot, so name is "README" and extension is empty, yet nameAndExtension
    // still appends a dot, giving "README.". "archive.tar.gz" splits at the last dot only, giving
    // name "archive.tar" and extension "gz".
    EXPECT_EQ(f.sName(), QString::fromUtf8(c.name));
    EXPECT_EQ(f.sNameAndExtension(), QString::fromUtf8(c.nameAndExtension));
    EXPECT_EQ(f.sExtension(), QString::fromUtf8(c.extension));
    EXPECT_EQ(f.sPath(), QString::fromUtf8(c.folder));
    // None of the table paths has a drive prefix, so every row expects an empty drive letter.
    EXPECT_TRUE(f.sDriveLetter().isEmpty());
}

// The empty-path row checks that every part comes back empty.
INSTANTIATE_TEST_SUITE_P(Paths, ClsFileNameTest,
    ::testing::Values(NameCase{"/x/README", "README", "README.", "", "/x/"},
                      NameCase{"archive.tar.gz", "archive.tar", "archive.tar.gz", "gz", ""},
                      NameCase{"/opt/Reader/AcroRd32.exe", "AcroRd32", "AcroRd32.exe", "exe", "/opt/Reader/"},
                      NameCase{"", "", "", "", ""}), fvtest::CaseName{});

class ClsFileTest : public fvtest::EnvironmentTest {};

TEST_F(ClsFileTest, MissingFile_YieldsZerosAndBlanks)
{
    const clsFile f(path(QStringLiteral("data/none.exe")));
    EXPECT_EQ(f.dCreated(), kZeroDate);
    EXPECT_EQ(f.dLastAccessed(), kZeroDate);
    EXPECT_EQ(f.dLastModified(), kZeroDate);
    // The name lookups of a missing file give 1024 spaces, not an empty string, so callers
    // comparing against empty text would misjudge them.
    EXPECT_EQ(f.sShortName(), QString(1024, QLatin1Char(' ')));
    EXPECT_EQ(f.sExpandedName(), QString(1024, QLatin1Char(' ')));
    EXPECT_EQ(f.lSize(), 0);
    EXPECT_EQ(f.lVolumeSerialNo(), 0);
    EXPECT_EQ(f.lAttributes(), ts::INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(f.bFixedDisk());
}

TEST_F(ClsFileTest, ExistingFile_ReadsItsFactsAfreshOnEveryRead)
{
    const QString file = writeFile(QStringLiteral("data/f.dat"), QByteArray(10, 'x'));
    const clsFile f(file);
    EXPECT_EQ(f.lSize(), 10);
    // The size changes from 10 to 25 after construction, which shows that lSize reads the disk on
    // each call.
    writeFile(QStringLiteral("data/f.dat"), QByteArray(25, 'y'));
    EXPECT_EQ(f.lSize(), 25);

    const QDateTime stamp(QDate(2020, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
        // The inner scope closes the handle before dLastModified reads the time back.
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        ASSERT_TRUE(handle.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(f.dLastModified(), stamp);
    // An existing file must report a non-zero volume serial, and sShortName of an existing file
    // equals its full path.
    EXPECT_NE(f.lVolumeSerialNo(), 0);
    EXPECT_EQ(f.sShortName(), file);
}

TEST_F(ClsFileTest, PathRoot_EndsWithSlashForAbsoluteAndIsEmptyForRelativePaths)
{
    const clsFile absolute(path(QStringLiteral("data/f.dat")));
    EXPECT_TRUE(absolute.sPathRoot().startsWith(QLatin1Char('/')));
    EXPECT_TRUE(absolute.sPathRoot().endsWith(QLatin1Char('/')));
    EXPECT_EQ(absolute.sVolumeName(), ts::GetVolumeRecord(absolute.sPathRoot()).VolumeName);
    EXPECT_NE(absolute.lDriveType(), ts::DRIVE_NO_ROOT_DIR);

    // A relative path has no root, so the drive type falls back to ts::DRIVE_NO_ROOT_DIR and it is
    // not a network path.
    const clsFile relative(QStringLiteral("dir/f.txt"));
    EXPECT_EQ(relative.sPathRoot(), QString());
    EXPECT_EQ(relative.lDriveType(), ts::DRIVE_NO_ROOT_DIR);
    EXPECT_FALSE(relative.bNetworkPath());
}

TEST_F(ClsFileTest, FileVersion_ReadsTheArgumentNotTheStoredPath)
{
    const clsFile f(path(QStringLiteral("data/none.exe")));
    const QString own = f.sFileVersion(QCoreApplication::applicationFilePath());
    EXPECT_NE(own, QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(own.startsWith(QStringLiteral(FERROVANT_VERSION)));
    const clsFile ownFile(QCoreApplication::applicationFilePath());
    EXPECT_EQ(ownFile.sFileVersion(QStringLiteral("/usr/bin/env")), QStringLiteral("0.0.0.0"));
}

TEST_F(ClsFileTest, Attributes_WriteReadOnlyThenReadIt)
{
    clsFile f(writeFile(QStringLiteral("data/f.txt"), "x"));
    // The setter overload of lAttributes writes to disk, and the getter reads the value back, for
    // both read-only and normal.
    f.lAttributes(ts::FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(f.lAttributes(), ts::FILE_ATTRIBUTE_READONLY);
    f.lAttributes(ts::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(f.lAttributes(), ts::FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ClsFileTest, ApplicationOfFile_ReadsTheArgument)
{
    const QString tool = writeFile(QStringLiteral("program/tool"), "#!/bin/sh\n");
    // With the owner execute bit set, the script counts as its own application. A missing file
    // gives an empty string.
    QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner);
    const clsFile f(path(QStringLiteral("data/none.txt")));
    EXPECT_EQ(f.sApplicationOfFile(tool), tool);
    EXPECT_EQ(f.sApplicationOfFile(path(QStringLiteral("data/none.txt"))), QString());
}

} // namespace

} // namespace cls_file_test
