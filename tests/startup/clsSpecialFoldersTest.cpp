/*
 * Checks clsSpecialFolders. StripTerminator must cut text at the first NUL, and GetSpecialFolder
 * must give empty text for an unmapped number. CreatAllUsersFerrovantDir chooses, creates and
 * reports the shared data folder. The fixture seeds the global DataPath with "/unchanged" and
 * clears ConfigDataPath before each test, then clears both afterwards, so each test can see
 * whether the call wrote them. If program/ferrovantconfig.txt names a folder other than common
 * data, that folder becomes both globals. Otherwise a maker folder pair below common data is used
 * and the globals stay as they were; either way a temp subfolder is created.
 */
#include "startup/clsSpecialFolders.h"

#include "datastore/ProgramState.h"
#include "platform/Folders.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace cls_special_folders_test {

namespace {

struct StripCase {
    QString input;
    QString expected;
};

// Prints only the expected text, because the input can hold embedded NUL characters.
void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << '"' << c.expected.toStdString() << '"';
}

class StripTerminatorTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTerminatorTest, CutsAtTheFirstNul)
{
    clsSpecialFolders folders;
    EXPECT_EQ(folders.StripTerminator(GetParam().input), GetParam().expected);
}

// The explicit lengths keep the embedded NULs in the input. A leading NUL yields empty text, and
// several NULs cut at the first one, so "/a\0b\0c" gives "/a". The lambda names each case from a
// spelled-out form of its input.
INSTANTIATE_TEST_SUITE_P(Table, StripTerminatorTest,
    ::testing::Values(StripCase{QStringLiteral("/data"), QStringLiteral("/data")},
                      StripCase{QString::fromUtf16(u"/data\0rest", 10), QStringLiteral("/data")},
                      StripCase{QString::fromUtf16(u"/a\0b\0c", 6), QStringLiteral("/a")},
                      StripCase{QString::fromUtf16(u"\0/data", 6), QString()},
                      StripCase{QString(), QString()}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.input)); });

class SpecialFoldersTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        fvtest::EnvironmentTest::SetUp();
        DataPath = QStringLiteral("/unchanged");
        ConfigDataPath.clear();
    }
    void TearDown() override
    {
        DataPath.clear();
        ConfigDataPath.clear();
        fvtest::EnvironmentTest::TearDown();
    }

    void writeConfig(const QByteArray& line)
    {
        writeFile(QStringLiteral("program/ferrovantconfig.txt"), line);
    }

    clsSpecialFolders folders;
};

TEST_F(SpecialFoldersTest, GetSpecialFolder_UnknownNumberGivesEmptyText)
{
    // Per the test name, 0x0026 is a number the class does not map. Common data resolves to the
    // environment's data folder.
    EXPECT_EQ(folders.GetSpecialFolder(0x0026), QString());
    EXPECT_EQ(folders.GetCommonDataDir(), path(QStringLiteral("data")));
}

TEST_F(SpecialFoldersTest, CreatAllUsersFerrovantDir_WithoutConfigFile_CreatesTheMakerFoldersBelowCommonData)
{
    const QString folder = folders.CreatAllUsersFerrovantDir();

    EXPECT_EQ(folder, path(QStringLiteral("data/Quembrik/Ferrovant")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/Quembrik/Ferrovant/temp"))).isDir());
    EXPECT_EQ(DataPath, QStringLiteral("/unchanged"));
    EXPECT_EQ(ConfigDataPath, QString());
}

TEST_F(SpecialFoldersTest, CreatAllUsersFerrovantDir_ConfiguredFolder_BecomesDataPathWithCaseKept)
{
    const QString configured = path(QStringLiteral("Shared/Data"));
    // Spaces around '=', a trailing slash and CRLF are all accepted. The result drops the slash
    // and keeps the configured case, and no maker folder is created below common data.
    writeConfig("FVProgramDataPath = " + configured.toUtf8() + "/\r\n");

    const QString folder = folders.CreatAllUsersFerrovantDir();

    EXPECT_EQ(folder, configured);
    EXPECT_EQ(DataPath, configured);
    EXPECT_EQ(ConfigDataPath, configured);
    EXPECT_TRUE(QFileInfo(configured + QStringLiteral("/temp")).isDir());
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("data/Quembrik"))).exists());
}

TEST_F(SpecialFoldersTest, CreatAllUsersFerrovantDir_ConfiguredCommonDataItself_CountsAsNotConfigured)
{
    // Naming common data itself counts as no configuration, so the maker folders are used and
    // neither global is written.
    writeConfig("FVProgramDataPath=" + path(QStringLiteral("data")).toUtf8() + "\r\n");

    EXPECT_EQ(folders.CreatAllUsersFerrovantDir(), path(QStringLiteral("data/Quembrik/Ferrovant")));
    EXPECT_EQ(ConfigDataPath, QString());
    EXPECT_EQ(DataPath, QStringLiteral("/unchanged"));
}

TEST_F(SpecialFoldersTest, CreatAllUsersFerrovantDir_KeepsTheCaseOfCommonData)
{
    // A home folder with a space and capitals checks that the path is kept as given. The old value
    // is restored right after the call, so later tests see the original environment.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    QDir().mkpath(path(QStringLiteral("Data Home")));
    qputenv("XDG_DATA_HOME", path(QStringLiteral("Data Home")).toLocal8Bit());

    const QString folder = folders.CreatAllUsersFerrovantDir();
    qputenv("XDG_DATA_HOME", old);

    EXPECT_EQ(folder, path(QStringLiteral("Data Home/Quembrik/Ferrovant")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/temp")).isDir());
}

TEST_F(SpecialFoldersTest, DeleteAllUsersFerrovantTempDir_RemovesOnlyAnEmptyFolder)
{
    // The call returns false in both cases. An empty temp folder is still removed, but a folder
    // holding a file is left with its contents.
    const QString temp = path(QStringLiteral("data/ferrovant/temp"));
    QDir().mkpath(temp);
    EXPECT_FALSE(folders.DeleteAllUsersFerrovantTempDir());
    EXPECT_FALSE(QFileInfo::exists(temp));

    writeFile(QStringLiteral("data/ferrovant/temp/left.tmp"), "x");
    EXPECT_FALSE(folders.DeleteAllUsersFerrovantTempDir());
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("/left.tmp")));
}

} // namespace

} // namespace cls_special_folders_test
