/*
 * Exercises modGen::InitDataFolders and modGen::EmptyTempFolder in a scratch environment. Each
 * test writes settings under the product key through Registry and runs InitDataFolders. It then
 * checks the shared path variables DataPath, TempPath, InstallPath and ConfigDataPath, the
 * settings left behind and which subfolders exist on disk. InitDataFoldersTest clears those
 * variables before and after every test and writes the company marker, so each test starts from a
 * known state. The temp-folder tests must run InitDataFolders first so TempPath is set, and they
 * reset the data folder in platform::Folders at their end.
 */
#include "startup/modGen.h"

#include "datastore/ProgramState.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "startup/Registry.h"
#include "support/CasePrinter.h"
#include "support/PlainUser.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace mod_gen_test {

namespace {

using fvtest::PrintTo;

// The subfolders a chosen data folder must end up with. LeftFolderTest compares a left folder's
// whole missing list against this list, so its order matters there.
const QStringList kSubfolders = {
    QStringLiteral("Formulare"), QStringLiteral("Formulare/EigeneFormulare"), QStringLiteral("Formulare/Tpl"),
    QStringLiteral("Fvl"),       QStringLiteral("Fvs"),                       QStringLiteral("adp"),
};

// Returns the entries of kSubfolders that are not directories below dataPath, in kSubfolders
// order, so an empty list means all exist. A plain file at a subfolder's name counts as missing
// because isDir is false for it.
QStringList missingSubfolders(const QString& dataPath)
{
    QStringList missing;
    for (const QString& sub : kSubfolders) {
        if (!QFileInfo(dataPath + QLatin1Char('/') + sub).isDir())
            missing.append(sub);
    }
    return missing;
}

QString setting(const QString& name)
{
    // Passes an empty QString as the default. MakerMarkerTest expects an empty result for a Forms
    // setting that was never written.
    return Registry::GetSettingValue(name, QString());
}

void writeSetting(const QString& name, const QString& value)
{
    // Writes under HKEY_LOCAL_MACHINE and the product key, the key SetUp creates and
    // NoProductKeyTest deletes again.
    Registry::SetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, name, value);
}

// Base fixture: a fresh environment with an existing product key and a matching company marker,
// and no path variables set.
class InitDataFoldersTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        fvtest::EnvironmentTest::SetUp();
        // Clears before the run so a value left by an earlier test cannot satisfy an expectation.
        clearState();
        // Creates the product key first, since writeSetting stores every value below it.
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        // With this marker present, InitDataFolders does not rewrite the settings, as
        // MakerMarkerTest's accepted rows show. Tests that need the rewrite change or delete the
        // marker.
        writeSetting(ProgramSettings::Company, QStringLiteral("QMB"));
    }
    void TearDown() override
    {
        // Clears again so the next test in the process starts without these paths.
        clearState();
        fvtest::EnvironmentTest::TearDown();
    }
    static void clearState()
    {
        DataPath.clear();
        TempPath.clear();
        InstallPath.clear();
        ConfigDataPath.clear();
    }

    // The expected data folder when the start leaves the folder Path names, and the parent of
    // TempPath when no configuration file names a folder.
    QString programData() const { return path(QStringLiteral("data/Quembrik/Ferrovant")); }
};

TEST_F(InitDataFoldersTest, PathWithClosingSlash_GivesDataPathWithoutItAndAllSubfolders)
{
    // Path with a trailing slash. The expectation shows it dropped: root/Daten/ gives root/Daten.
    writeSetting(ProgramSettings::Path, path(QStringLiteral("Daten")) + QLatin1Char('/'));

    modGen::InitDataFolders();

    EXPECT_EQ(DataPath, path(QStringLiteral("Daten")));
    EXPECT_EQ(missingSubfolders(DataPath), QStringList());
    // Without a configured folder, temp lies under the program-data folder, not under DataPath.
    EXPECT_EQ(TempPath, programData() + QStringLiteral("/temp"));
    EXPECT_TRUE(QFileInfo(TempPath).isDir());
    // No configuration file was written, so ConfigDataPath stays empty.
    EXPECT_EQ(ConfigDataPath, QString());
}

// One table row. Path always names root/Daten while installDir becomes the InstallDir setting.
// dataMovesOut says whether the two count as one folder, which sends DataPath to programData().
struct InstallCase {
    const char* installDir; // below the test root
    bool dataMovesOut;
};

// Names a failing row by its install folder alone.
void PrintTo(const InstallCase& c, std::ostream* os)
{
    *os << "InstallDir " << c.installDir;
}

class DataInInstallFolderTest : public InitDataFoldersTest,
                                public ::testing::WithParamInterface<InstallCase> {};

TEST_P(DataInInstallFolderTest, DataFolderLeavesOnlyTheInstallationFolderItself)
{
    const InstallCase& c = GetParam();
    writeSetting(ProgramSettings::Path, path(QStringLiteral("Daten")));
    writeSetting(ProgramSettings::InstallDir, path(QString::fromUtf8(c.installDir)));

    modGen::InitDataFolders();

    // InstallPath matches the setting as written, trailing slash or dot included.
    EXPECT_EQ(InstallPath, path(QString::fromUtf8(c.installDir)));
    // Daten, Daten/ and Daten/. all name Path's folder and move the data out. daten differs only
    // in case and is kept, so the comparison is case-sensitive.
    EXPECT_EQ(DataPath, c.dataMovesOut ? programData() : path(QStringLiteral("Daten")));
    EXPECT_EQ(missingSubfolders(DataPath), QStringList());
    // The setting keeps the folder it named.
    EXPECT_EQ(setting(ProgramSettings::Path), path(QStringLiteral("Daten")));
}

INSTANTIATE_TEST_SUITE_P(Table, DataInInstallFolderTest,
    ::testing::Values(InstallCase{"Daten", true},
                      InstallCase{"Daten/", true},
                      InstallCase{"Daten/.", true},
                      // Another folder on this system, though Windows would take it for the same.
                      InstallCase{"daten", false},
                      InstallCase{"Programm", false}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.installDir)); });

// Path and InstallDir both name Programm, so the data leaves it for programData(). The
// expectations show that only names 1 to 999 without a leading zero move: 1, 5 and 999 do, while
// 1000, 0, 05 and a are left.
TEST_F(InitDataFoldersTest, DataInInstallFolder_MovesNumberedPdfsAndDropsThoseAlreadyMoved)
{
    const QString install = path(QStringLiteral("Programm"));
    writeSetting(ProgramSettings::Path, install);
    writeSetting(ProgramSettings::InstallDir, install);
    for (const char* name : {"1.pdf", "5.pdf", "999.pdf", "7.pdf", "1000.pdf", "0.pdf", "05.pdf", "a.pdf"})
        writeFile(QStringLiteral("Programm/") + QString::fromLatin1(name), QByteArray("install ") + name);
    // A 7.pdf already in the target: the install copy is deleted and the target keeps its own
    // content.
    writeFile(QStringLiteral("data/Quembrik/Ferrovant/7.pdf"), "moved earlier");

    modGen::InitDataFolders();

    ASSERT_EQ(DataPath, programData());
    for (const char* name : {"1.pdf", "5.pdf", "999.pdf"}) {
        const QString file = QString::fromLatin1(name);
        // Moved, not copied: the source is gone and the target holds the install content.
        EXPECT_FALSE(QFileInfo::exists(install + QLatin1Char('/') + file)) << name;
        EXPECT_EQ(readFile(DataPath + QLatin1Char('/') + file), QByteArray("install ") + name);
    }
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/7.pdf")));
    EXPECT_EQ(readFile(DataPath + QStringLiteral("/7.pdf")), QByteArray("moved earlier"));
    // Out of range or not a plain number: left in place and not copied over.
    for (const char* name : {"1000.pdf", "0.pdf", "05.pdf", "a.pdf"}) {
        const QString file = QString::fromLatin1(name);
        EXPECT_TRUE(QFileInfo::exists(install + QLatin1Char('/') + file)) << name;
        EXPECT_FALSE(QFileInfo::exists(DataPath + QLatin1Char('/') + file)) << name;
    }
}

// The installation folder that was the data folder may be shared: a link,
// a pipe or a folder another user put at a form's name on either side stays
// as it is, the form beside it too, and nothing reaches what a link points at.
struct PlantedPdfCase {
    // Row name that fvtest::CaseName turns into the test name.
    const char* name;
    // True puts the entry at 7.pdf in the program-data folder while Programm also holds a real
    // 7.pdf. False puts it at 7.pdf in Programm itself.
    bool inDataFolder;
    fvtest::Planted kind;
};

class PlantedPdfTest : public InitDataFoldersTest, public ::testing::WithParamInterface<PlantedPdfCase> {};

TEST_P(PlantedPdfTest, TheEntryAndTheFormStayWhereTheyAre)
{
    const PlantedPdfCase& c = GetParam();
    const QString install = path(QStringLiteral("Programm"));
    writeSetting(ProgramSettings::Path, install);
    writeSetting(ProgramSettings::InstallDir, install);
    writeFile(QStringLiteral("Programm/5.pdf"), "install 5.pdf");
    if (c.inDataFolder)
        writeFile(QStringLiteral("Programm/7.pdf"), "install 7.pdf");
    // The data folder must exist before an entry can be planted inside it.
    ASSERT_TRUE(QDir().mkpath(programData()));
    // A file outside both folders. The planted links point at it, and its changes are checked at
    // the end.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("woanders/7.pdf")));
    const QString planted = (c.inDataFolder ? programData() : install) + QStringLiteral("/7.pdf");
    // The third path must still be absent after the run, which shows nothing was created through
    // the planted entry.
    ASSERT_TRUE(fvtest::plant(c.kind, planted, victim.path, path(QStringLiteral("woanders/angelegt"))));
    // The entry's kind before the run, compared afterwards to show it was neither replaced nor
    // moved.
    const char kind = fvtest::entryKind(planted);

    modGen::InitDataFolders();

    ASSERT_EQ(DataPath, programData());
    // 5.pdf moves as usual, so the planted entry does not stop the rest of the move.
    EXPECT_EQ(readFile(DataPath + QStringLiteral("/5.pdf")), QByteArray("install 5.pdf"));
    EXPECT_EQ(fvtest::entryKind(planted), kind);
    if (c.inDataFolder) {
        // The installation's own 7.pdf stays because its target name is taken.
        EXPECT_EQ(readFile(install + QStringLiteral("/7.pdf")), QByteArray("install 7.pdf"));
    } else {
        EXPECT_EQ(fvtest::entryKind(DataPath + QStringLiteral("/7.pdf")), '-');
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("woanders/angelegt"))));
    // An empty change report means the file the links point at was left as it was.
    EXPECT_EQ(victim.changes(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Table, PlantedPdfTest,
                         ::testing::Values(PlantedPdfCase {"LinkInTheInstallationFolder", false,
                                                           fvtest::Planted::LinkToVictim},
                                           PlantedPdfCase {"LinkInTheDataFolder", true, fvtest::Planted::LinkToVictim},
                                           PlantedPdfCase {"DanglingLinkInTheDataFolder", true,
                                                           fvtest::Planted::DanglingLink},
                                           PlantedPdfCase {"PipeInTheDataFolder", true, fvtest::Planted::Pipe},
                                           PlantedPdfCase {"FolderInTheDataFolder", true, fvtest::Planted::Folder}),
                         fvtest::CaseName {});

// The configuration file under program/ wins over the Path setting. DataPath, ConfigDataPath and
// the temp folder all use the folder it names, and that folder gets its subfolders.
TEST_F(InitDataFoldersTest, ConfiguredProgramDataFolder_BecomesDataPathWithItsSubfolders)
{
    const QString configured = path(QStringLiteral("Shared/Data"));
    // The line ends in CR LF. The expectations show the stored path carries neither the key prefix
    // nor the line end.
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + configured.toUtf8() + "\r\n");
    writeSetting(ProgramSettings::Path, path(QStringLiteral("Daten")));

    modGen::InitDataFolders();

    EXPECT_EQ(DataPath, configured);
    EXPECT_EQ(ConfigDataPath, configured);
    EXPECT_EQ(TempPath, configured + QStringLiteral("/temp"));
    EXPECT_EQ(missingSubfolders(configured), QStringList());
}

// A start that leaves the folder its setting named gives that folder no
// subfolders: an installation folder stays as installed.
struct LeftFolderCase {
    const char* name;
    const char* path;    ///< the setting Path below the test root; nullptr: the program folder
    bool installedThere; ///< InstallDir names the same folder
    bool configured;     ///< the configuration file names a program-data folder
};

class LeftFolderTest : public InitDataFoldersTest, public ::testing::WithParamInterface<LeftFolderCase> {};

TEST_P(LeftFolderTest, AFolderTheStartLeavesGetsNoSubfolders)
{
    const LeftFolderCase& c = GetParam();
    const QString named = c.path ? path(QString::fromUtf8(c.path)) : platform::Folders::programFolder();
    // Created up front so the final check sees an existing folder in which no subfolder was made.
    QDir().mkpath(named);
    writeSetting(ProgramSettings::Path, named);
    if (c.installedThere)
        writeSetting(ProgramSettings::InstallDir, named);
    if (c.configured)
        writeFile(QStringLiteral("program/ferrovantconfig.txt"),
                  "FVProgramDataPath = " + path(QStringLiteral("Shared/Data")).toUtf8() + "\r\n");

    modGen::InitDataFolders();

    // Each row leaves the named folder, through InstallDir, the configuration file, or because it
    // is the program folder.
    ASSERT_NE(DataPath, named);
    EXPECT_EQ(missingSubfolders(DataPath), QStringList());
    // All of kSubfolders, in order, is missing from the left folder.
    EXPECT_EQ(missingSubfolders(named), kSubfolders);
}

INSTANTIATE_TEST_SUITE_P(Table, LeftFolderTest,
                         ::testing::Values(LeftFolderCase {"ProgramFolderAsInstalled", nullptr, false, false},
                                           LeftFolderCase {"InstallDirNamed", "Programm", true, false},
                                           LeftFolderCase {"ConfigurationFileNamesAnother", "Daten", false, true},
                                           LeftFolderCase {"ConfiguredAndProgramFolder", nullptr, false, true}),
                         fvtest::CaseName {});

// company is written as the Company setting before the run. rewritten says whether InitDataFolders
// treats the marker as missing and rewrites Company, Path and Forms.
struct MarkerCase {
    const char* company; // nullptr: no value
    bool rewritten;
};

// Quotes the value and prints missing for nullptr, so the null row and the empty row read
// differently.
void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << "Company " << (c.company ? '"' + std::string(c.company) + '"' : std::string("missing"));
}

class MakerMarkerTest : public InitDataFoldersTest, public ::testing::WithParamInterface<MarkerCase> {};

// The table shows the marker is compared without regard to case but without trimming. QMB and qmb
// are accepted, while a missing value, an empty one, a trailing space or another name all trigger
// the rewrite.
TEST_P(MakerMarkerTest, MissingMarkerWritesMarkerAndFolders)
{
    const MarkerCase& c = GetParam();
    // nullptr deletes the value so a missing marker is tested apart from an empty one.
    if (c.company)
        writeSetting(ProgramSettings::Company, QString::fromUtf8(c.company));
    else
        Registry::RegistryDeleteValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, ProgramSettings::Company);
    // The trailing slash shows whether the rewrite happened. Rewritten, root/Daten/ becomes
    // root/Daten, and Forms becomes root/Daten/Formulare.
    writeSetting(ProgramSettings::Path, path(QStringLiteral("Daten")) + QLatin1Char('/'));

    modGen::InitDataFolders();

    if (c.rewritten) {
        EXPECT_EQ(setting(ProgramSettings::Company), QStringLiteral("QMB"));
        EXPECT_EQ(setting(ProgramSettings::Path), path(QStringLiteral("Daten")));
        EXPECT_EQ(setting(ProgramSettings::Forms), path(QStringLiteral("Daten/Formulare")));
    } else {
        EXPECT_EQ(setting(ProgramSettings::Company), QString::fromUtf8(c.company));
        EXPECT_EQ(setting(ProgramSettings::Path), path(QStringLiteral("Daten")) + QLatin1Char('/'));
        // Without a rewrite Forms is never written and reads as the empty default.
        EXPECT_EQ(setting(ProgramSettings::Forms), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MakerMarkerTest,
    ::testing::Values(MarkerCase{"QMB", false}, MarkerCase{"qmb", false}, MarkerCase{nullptr, true},
                      MarkerCase{"", true}, MarkerCase{"QMB ", true}, MarkerCase{"Andere", true}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.company)); });

// Without any setting the folders first go below the current folder, then
// the data folder leaves for the program-data location.
class NoProductKeyTest : public InitDataFoldersTest {
protected:
    // Deletes the key the base SetUp just created and moves into an empty current folder. This
    // shows whether anything is written relative to it.
    void SetUp() override
    {
        InitDataFoldersTest::SetUp();
        Registry::RegistryDeleteKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        // Saved so TearDown can restore the process's current folder for the tests that follow.
        m_oldCurrent = QDir::currentPath();
        QDir().mkpath(path(QStringLiteral("current")));
        ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("current"))));
    }
    void TearDown() override
    {
        // Restores the current folder before the base TearDown clears the paths.
        QDir::setCurrent(m_oldCurrent);
        InitDataFoldersTest::TearDown();
    }

private:
    QString m_oldCurrent;
};

TEST_F(NoProductKeyTest, CreatesTheKeyAndEndsInTheProgramDataFolderWithItsSubfolders)
{
    modGen::InitDataFolders();

    // InitDataFolders creates the key again and writes the marker into it.
    EXPECT_TRUE(platform::RegistryStore::keyExists(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey));
    EXPECT_EQ(setting(ProgramSettings::Company), QStringLiteral("QMB"));
    // Whoever started the program decides the current folder: nothing lands there.
    EXPECT_EQ(QDir(path(QStringLiteral("current"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    // Path ends as the program folder. As an installation folder it sends DataPath on to
    // programData().
    EXPECT_EQ(setting(ProgramSettings::Path), platform::Folders::programFolder());
    EXPECT_EQ(DataPath, programData());
    EXPECT_EQ(missingSubfolders(DataPath), QStringList());
}

// Without InstallDir the program folder counts as the installation folder, so a Path naming it
// moves the data to programData().
TEST_F(InitDataFoldersTest, WithoutInstallDir_TheProgramFolderIsTheInstallationFolder)
{
    // What the settings defaults write on a first start.
    writeSetting(ProgramSettings::Path, platform::Folders::programFolder());

    modGen::InitDataFolders();

    EXPECT_EQ(InstallPath, platform::Folders::programFolder());
    EXPECT_EQ(DataPath, programData());
    EXPECT_EQ(missingSubfolders(DataPath), QStringList());
}

// The end of a run empties the shared data folder's temp folder. Another
// user of the folder who put a link to the user's home in its place reaches
// nothing: every file there survives.
TEST_F(InitDataFoldersTest, TempFolderSwappedForALinkToTheHomeKeepsEveryFileThere)
{
    const QString configured = path(QStringLiteral("Shared/Data"));
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + configured.toUtf8() + "\r\n");
    // Run once so TempPath points into the configured folder before it is swapped.
    modGen::InitDataFolders();
    ASSERT_EQ(TempPath, configured + QStringLiteral("/temp"));
    writeFile(QStringLiteral("Shared/Data/temp/~1r0001.tmp"), "alt");
    const QString home = writeFile(QStringLiteral("home/Dokumente/Brief.odt"), "wichtig");
    const QByteArray temp = QFile::encodeName(TempPath);
    ASSERT_TRUE(QDir(TempPath).removeRecursively());
    // Replaces the temp folder by a symbolic link to the folder holding the home file.
    ASSERT_EQ(::symlink(QFile::encodeName(QFileInfo(home).path()).constData(), temp.constData()), 0);

    // Returns 0 here and 1 in the next test, where exactly one file goes, so the result counts
    // removed files.
    EXPECT_EQ(modGen::EmptyTempFolder(), 0);

    EXPECT_EQ(readFile(home), QByteArray("wichtig"));
    EXPECT_TRUE(QFileInfo(TempPath).isSymLink());
    // Clears the data folder held by platform::Folders so later tests do not inherit the shared
    // one.
    platform::Folders::setDataFolder(QString(), false);
}

// Only the top-level ~1r0001.tmp goes, so the count is 1. A file in a subfolder stays, and so does
// a link together with the file it points at.
TEST_F(InitDataFoldersTest, EndOfRunEmptiesTheTempFolderOfTheProgramsOwnFilesOnly)
{
    const QString configured = path(QStringLiteral("Shared/Data"));
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + configured.toUtf8() + "\r\n");
    modGen::InitDataFolders();
    const QString own = writeFile(QStringLiteral("Shared/Data/temp/~1r0001.tmp"), "alt");
    const QString nested = writeFile(QStringLiteral("Shared/Data/temp/unter/bleibt.tmp"), "bleibt");
    const QString victim = writeFile(QStringLiteral("home/.bashrc"), "geheim");
    const QString link = TempPath + QStringLiteral("/verweis");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);

    EXPECT_EQ(modGen::EmptyTempFolder(), 1);

    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(readFile(nested), QByteArray("bleibt"));
    EXPECT_EQ(readFile(victim), QByteArray("geheim"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    platform::Folders::setDataFolder(QString(), false);
}

TEST(TempFolderAsPlainUser, TheEmptyingAndTheLogPassForNobodyToo)
{
    // Already a plain user: the normal run has covered these tests.
    if (::geteuid() != 0)
        GTEST_SKIP() << "already run as a plain user";
    const fvtest::PlainUserRun run = fvtest::runAsPlainUser(
        "InitDataFoldersTest.TempFolderSwapped*:InitDataFoldersTest.EndOfRunEmpties*:Kinds/PlantedLog.*");
    if (run == fvtest::PlainUserRun::NotPossible)
        GTEST_SKIP() << "this machine does not let the test become nobody";
    // As root, the temp-folder and PlantedLog tests must also pass after becoming nobody.
    EXPECT_EQ(run, fvtest::PlainUserRun::Passed) << "failed or did not end as nobody";
}

} // namespace

} // namespace mod_gen_test
