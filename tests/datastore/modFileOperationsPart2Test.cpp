/*
 * Tests the configuration store in modFileOperationsPart2. It loads and saves the encrypted
 * fvsys.dat in DataPath/Fvs into SystemData, adding defaults, repairs and the command-line colour
 * switch. A start-time load leaves an unreadable or non-regular file untouched. Server
 * configuration text is parsed, filtered and applied through the ConfigurationSource and
 * ConfigurationShown roles, which HookLog stands in for and records. Version offers are compared
 * and written to the registry store. ConfigurationTest gives each test its own folder and cipher
 * keys and resets the shared globals (SystemData, the pass counter, the parsed records,
 * ServerAddress, ProgramName) before and after, because these outlive a test otherwise.
 */
#include "datastore/modFileOperationsPart2.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/PlainUser.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace mod_file_operations_part2_test {

namespace {

namespace M = modFileOperationsPart2;
namespace Store = platform::RegistryStore;

// The existing key is where CheckVersionUpdate writes VersionUpdate and UpdateStatus; the tests
// create it under HKEY_LOCAL_MACHINE of the RegistryStore to observe those writes.
const QString kSettingsKey = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager");

// A fresh data folder, keys of our own and a configuration store in its start state.
class ConfigurationTest : public fvtest::EnvironmentTest {
protected:
    // The keys are set before anything is encrypted. DataPath and its Fvs folder exist before any
    // load, so SystemDataFile resolves inside the test's folder.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(QStringLiteral("TestFileKey-0123456789"),
                            QStringLiteral("TestPasswordKey-0123456789abcdefghijklm"));
        ResetFVF();
        DataPath = path(QStringLiteral("data/Ferrovant"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        resetState();
    }
    // State is reset while the keys are still set, then the keys and the environment go.
    void TearDown() override
    {
        resetState();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }
    // Removing both roles means no hook from an earlier test is called. Resetting the pass counter
    // and parsing an empty text clears what ApplyServerSettings keeps between calls.
    static void resetState()
    {
        SystemData.Clear();
        platform::registerRole<M::ConfigurationSource>(nullptr);
        platform::registerRole<M::ConfigurationShown>(nullptr);
        M::ResetServerSettingsPasses();
        M::ParseServerSettings(QString());
        ServerSettingsApplied = false;
        UpdateState = 0;
        CommandLine.clear();
        StartFile.clear();
        modFileOperationsPart2::ServerAddressWrite::set(QString());
        ProgramName = QStringLiteral("Ferrovant");
    }

    // The Missing default lets a test tell an absent item (clsDataCollection::IsMissing) from one
    // holding an empty value.
    static QVariant item(qint32 key) { return SystemData.Item(key, true, clsDataCollection::Missing()); }
    static QString text(qint32 key) { return SystemData.Item(key, true, QString()).toString(); }
    static QByteArray fileBytes() { return readFile(M::SystemDataFile()); }

    // Writes a configuration file holding exactly these items.
    static void storeFile(const QList<QPair<qint32, QVariant>>& items)
    {
        // Clearing first makes the file hold exactly these items. Clearing afterwards makes the
        // next LoadSystemData start from an empty collection. Add takes the value first and the
        // key second.
        SystemData.Clear();
        for (const auto& [key, value] : items)
            SystemData.Add(value, key);
        M::SaveSystemData();
        SystemData.Clear();
    }
};

// --- load and save ---------------------------------------------------------

TEST_F(ConfigurationTest, FirstLoadWritesDefaultsInOrderAndCreatesTheFile)
{
    // The defaults can only be tested on a true first load, with no file present.
    ASSERT_FALSE(QFile::exists(M::SystemDataFile()));
    M::LoadSystemData();

    // Keys are compared as text by position; SystemData.Key counts positions from 1.
    const QStringList order = { "18", "19", "12", "20", "24", "21", "22", "16", "35", "17", "23",
                                "14", "32", "34", "1",  "2",  "6",  "31", "26", "5",  "301" };
    ASSERT_EQ(SystemData.count(), order.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        EXPECT_EQ(SystemData.Key(qint32(i + 1)), order.at(i));
    EXPECT_TRUE(QFile::exists(M::SystemDataFile()));
    EXPECT_EQ(ProgramName, QStringLiteral("Ferrovant"));
    EXPECT_EQ(ServerAddress, M::DefaultServerAddress());
}

struct DefaultCase {
    qint32 item;
    QVariant value;
};

void PrintTo(const DefaultCase& c, std::ostream* os) { *os << "item " << c.item; }

class DefaultItemTest : public ConfigurationTest, public ::testing::WithParamInterface<DefaultCase> {};

// A default is checked on both value and type, because QVariant compares numbers across types, so
// qint16 30 and int 30 would count as equal.
TEST_P(DefaultItemTest, HasValueAndType)
{
    M::LoadSystemData();
    const DefaultCase& c = GetParam();
    QVariant expected = c.value;
    // Path defaults depend on the per-test DataPath, so the $DATA placeholder is replaced before
    // comparing.
    if (expected.typeId() == QMetaType::QString)
        expected = expected.toString().replace(QStringLiteral("$DATA"), DataPath);
    const QVariant actual = item(c.item);
    EXPECT_EQ(actual.typeId(), expected.typeId());
    EXPECT_EQ(actual, expected);
}

// Shorthand for the fixed addresses and numbers that several defaults are built from.
const M::FixedValues& fixed() { return M::Fixed(); }

// Item 21 is the support phone with its last two characters replaced by 20. Items 31 and 26 are
// qint16, while 1 and 2 are int.
INSTANTIATE_TEST_SUITE_P(Items, DefaultItemTest,
    ::testing::Values(
        DefaultCase{18, QStringLiteral("Ferrovant")},
        DefaultCase{19, QStringLiteral("ferrovant")},
        DefaultCase{12, fixed().webSite + QStringLiteral("/ferrovant/FerCon/fvconfig.dat")},
        DefaultCase{20, QStringLiteral("https://") + fixed().serverHost},
        DefaultCase{24, fixed().supportPhone},
        DefaultCase{21, fixed().supportPhone.chopped(2) + QStringLiteral("20")},
        DefaultCase{22, fixed().supportMail},
        DefaultCase{16, fixed().webSite},
        DefaultCase{35, fixed().webSite + QStringLiteral("/ServerStatus")},
        DefaultCase{32, fixed().webSite + QStringLiteral("/ferrovant/download/FerrovantSetup.exe")},
        DefaultCase{34, QStringLiteral("$DATA/Fvs/bst.fvb")},
        DefaultCase{1, QVariant(qint32(255))},
        DefaultCase{2, QVariant(qint32(16777215))},
        DefaultCase{6, QVariant(true)},
        DefaultCase{31, QVariant::fromValue(qint16(30))},
        DefaultCase{26, QVariant::fromValue(qint16(15))},
        DefaultCase{5, QStringLiteral("$DATA/FvfExport.csv")},
        DefaultCase{301, fixed().bannerAddress}),
    [](const auto& info) { return fvtest::nameFrom(info, "item", info.param.item); });

// A second load must return the same keys, values and types in the same order and leave the file
// byte for byte as it was.
TEST_F(ConfigurationTest, SecondLoadReadsTheSameRecordsBack)
{
    M::LoadSystemData();
    QList<QPair<QString, QVariant>> first;
    for (qint32 i = 1; i <= SystemData.count(); ++i)
        first.append({ SystemData.Key(i), SystemData.Item(i) });
    const QByteArray bytes = fileBytes();

    SystemData.Clear();
    M::LoadSystemData();
    ASSERT_EQ(SystemData.count(), first.size());
    for (qint32 i = 1; i <= SystemData.count(); ++i) {
        EXPECT_EQ(SystemData.Key(i), first.at(i - 1).first);
        EXPECT_EQ(SystemData.Item(i), first.at(i - 1).second) << i;
        EXPECT_EQ(SystemData.Item(i).typeId(), first.at(i - 1).second.typeId()) << i;
    }
    EXPECT_EQ(fileBytes(), bytes);
}

TEST_F(ConfigurationTest, SaveAndLoadRoundTripKeepsValuesAndTypes)
{
    // The items cover non-ASCII text, a negative int, a negative qint16, a bool, a CRLF inside
    // text and a URL with a port. Items 18 and 20 also feed ProgramName and ServerAddress.
    const QList<QPair<qint32, QVariant>> items = {
        { 18, QStringLiteral("Formulare Ölmühle") }, { 7, QVariant(qint32(-123456)) },
        { 26, QVariant::fromValue(qint16(-5)) },    { 6, QVariant(false) },
        { 105, QStringLiteral("a\r\nb") },           { 20, QStringLiteral("https://h.example:8443/fv") },
    };
    storeFile(items);
    EXPECT_FALSE(fileBytes().contains("Formulare")) << "the file is stored encrypted";

    M::LoadSystemData();
    for (const auto& [key, value] : items) {
        EXPECT_EQ(item(key), value) << key;
        EXPECT_EQ(item(key).typeId(), value.typeId()) << key;
    }
    EXPECT_EQ(ProgramName, QStringLiteral("Formulare Ölmühle"));
    EXPECT_EQ(ServerAddress, QStringLiteral("https://h.example:8443/fv"));
}

TEST_F(ConfigurationTest, LoadAndSaveLeaveNoWorkFilesBehind)
{
    M::LoadSystemData();
    SystemData.Add(QStringLiteral("x"), 900);
    M::SaveSystemData();
    M::LoadSystemData();
    // Neither FVF's temporary file list nor the Fvs folder may keep any work copy after a load and
    // save.
    EXPECT_EQ(FVF().TempFileListCount(), 0);
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Fvs")).entryList(QDir::Files), QStringList{ "fvsys.dat" });
}

struct TimeoutCase {
    const char* name;
    // When stored is nullopt, item 31 is not written to the file at all.
    std::optional<QVariant> stored;
    QVariant loaded;
};

class TimeoutRepairTest : public ConfigurationTest, public ::testing::WithParamInterface<TimeoutCase> {};

// Missing, zero, zero as text, non-numeric or empty text all become qint16 30. Text 45, the form
// server texts take, is kept as text.
TEST_P(TimeoutRepairTest, MissingZeroOrNonNumericBecomesThirty)
{
    const TimeoutCase& c = GetParam();
    QList<QPair<qint32, QVariant>> items = { { 18, QStringLiteral("Ferrovant") } };
    if (c.stored)
        items.append({ 31, *c.stored });
    storeFile(items);
    M::LoadSystemData();
    EXPECT_EQ(item(31), c.loaded);
    EXPECT_EQ(item(31).typeId(), c.loaded.typeId());
}

INSTANTIATE_TEST_SUITE_P(Cases, TimeoutRepairTest,
    ::testing::Values(TimeoutCase{"missing", std::nullopt, QVariant::fromValue(qint16(30))},
                      TimeoutCase{"zero", QVariant::fromValue(qint16(0)), QVariant::fromValue(qint16(30))},
                      TimeoutCase{"zeroText", QStringLiteral("0"), QVariant::fromValue(qint16(30))},
                      TimeoutCase{"notANumber", QStringLiteral("abc"), QVariant::fromValue(qint16(30))},
                      TimeoutCase{"emptyText", QString(""), QVariant::fromValue(qint16(30))},
                      TimeoutCase{"serverText", QStringLiteral("45"), QStringLiteral("45")},
                      TimeoutCase{"number", QVariant::fromValue(qint16(12)), QVariant::fromValue(qint16(12))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigurationTest, ColourSwitchOfTheCommandLineWinsOverTheFile)
{
    // The file holds other values for items 2 and 55, so the expectations can only be met if the
    // command line is applied after the file is read.
    storeFile({ { 2, QVariant(qint32(1)) }, { 55, QVariant(qint32(2)) } });
    CommandLine = QStringLiteral("/IDH~1~ /ClientColor=FFFFFF,0000FF,0000FF,00FF00 C:\\x.fvf");
    M::LoadSystemData();
    EXPECT_EQ(item(2), QVariant(qint32(0xFFFFFF)));
    EXPECT_EQ(item(55), QVariant(qint32(0x00FF00)));
    EXPECT_EQ(StartFile, QStringLiteral("C:\\x.fvf"));
}

// A file of plain bytes cannot be decrypted. The load throws without clearing records already in
// SystemData and leaves no temporary file.
TEST_F(ConfigurationTest, UnreadableFileRaisesAndKeepsTheRecords)
{
    writeFile(QStringLiteral("data/Ferrovant/Fvs/fvsys.dat"), QByteArray("not an encrypted file"));
    SystemData.Add(QStringLiteral("kept"), 900);
    EXPECT_THROW(M::LoadSystemData(), platform::RuntimeError);
    EXPECT_EQ(SystemData.count(), 1);
    EXPECT_EQ(text(900), QStringLiteral("kept"));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

// A configuration file that is there but cannot be decrypted is damaged, and
// says so: the cipher's status, not "file not found" (53) of the plain copy
// that was never written.
struct UndecryptableCase {
    // Name of the case, used by PrintTo and as the test name.
    const char* name;
    // Bytes written in place of the configuration file.
    QByteArray bytes;
    // When set, the keys are replaced with short ones before loading. Sixteen bytes are a whole
    // number of blocks, so the length gives the load no reason to fail.
    bool keyUnusable;
    // RuntimeError number that LoadSystemData must raise for this case.
    int error;
};

void PrintTo(const UndecryptableCase& c, std::ostream* os) { *os << c.name; }

class UndecryptableConfigurationTest : public ConfigurationTest,
                                       public ::testing::WithParamInterface<UndecryptableCase> {};

TEST_P(UndecryptableConfigurationTest, RaisesTheCiphersErrorAndKeepsTheRecords)
{
    const UndecryptableCase& c = GetParam();
    writeFile(QStringLiteral("data/Ferrovant/Fvs/fvsys.dat"), c.bytes);
    if (c.keyUnusable)
        CipherKeys::setKeys(QStringLiteral("kurz"), QStringLiteral("kurz"));
    SystemData.Add(QStringLiteral("kept"), 900);
    EXPECT_EQ(fvtest::runtimeErrorOf([] { M::LoadSystemData(); }), c.error);
    EXPECT_EQ(text(900), QStringLiteral("kept"));
    EXPECT_EQ(FVF().TempFileListCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UndecryptableConfigurationTest,
    ::testing::Values(UndecryptableCase{"NotWholeBlocks", QByteArray("not an encrypted file"), false, 321},
                      UndecryptableCase{"Empty", QByteArray(), false, 321},
                      UndecryptableCase{"KeyUnusable", QByteArray(16, 'x'), true, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// A save that cannot produce a complete new file leaves the good one alone.
struct KeepFileCase {
    const char* name;
    // Action run after a good file exists and before the save under test.
    std::function<void()> spoil;
};

void PrintTo(const KeepFileCase& c, std::ostream* os) { *os << c.name; }

class SaveKeepsGoodFileTest : public ConfigurationTest, public ::testing::WithParamInterface<KeepFileCase> {};

// After each spoiling action, the save must leave the old bytes in place and add no file beside
// them.
TEST_P(SaveKeepsGoodFileTest, OldFileUnchanged)
{
    M::LoadSystemData();
    const QByteArray good = fileBytes();
    ASSERT_FALSE(good.isEmpty());
    GetParam().spoil();
    M::SaveSystemData();
    EXPECT_EQ(fileBytes(), good);
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Fvs")).entryList(QDir::Files), QStringList{ "fvsys.dat" });
}

// The cases are: nothing to save, a double value the file format cannot hold, and keys too short
// for the cipher.
INSTANTIATE_TEST_SUITE_P(Cases, SaveKeepsGoodFileTest,
    ::testing::Values(
        KeepFileCase{"emptyCollection", [] { SystemData.Clear(); }},
        KeepFileCase{"valueTheFileCannotHold", [] { SystemData.Add(QVariant(3.25), 900); }},
        KeepFileCase{"cipherRefusesTheKey", [] { CipherKeys::setKeys(QStringLiteral("short"), QStringLiteral("short")); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk while the configuration is written, in its plain work copy or
// in the encrypted file: the last configuration stays byte for byte.
class SaveOnFullDiskTest : public ConfigurationTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(SaveOnFullDiskTest, KeepsTheLastConfiguration)
{
    M::LoadSystemData();
    const QByteArray good = fileBytes();
    ASSERT_FALSE(good.isEmpty());
    SystemData.Add(QStringLiteral("neu"), 900);
    {
        // The parameter is the byte at which writes start to be refused. A refusal count above
        // zero proves the failure was actually reached.
        platform::ScopedWriteFailure full(GetParam());
        M::SaveSystemData();
        EXPECT_GT(full.refusals(), 0);
    }
    EXPECT_EQ(fileBytes(), good);
    // QDir::Hidden also lists hidden work files, so none may remain.
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Fvs")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("fvsys.dat")});
    // Once the failure is gone, a save must succeed again, which shows the failed one left nothing
    // in its way.
    M::SaveSystemData();
    EXPECT_NE(fileBytes(), good);
}

INSTANTIATE_TEST_SUITE_P(AtByte, SaveOnFullDiskTest, ::testing::Values(0, 64, 400), fvtest::CaseName{});

// With DataPath empty, a relative Fvs/fvsys.dat would land in the current folder, so the test
// moves into tmp and looks there.
TEST_F(ConfigurationTest, SaveWithoutDataFolderWritesNothing)
{
    SystemData.Add(QStringLiteral("x"), 900);
    DataPath.clear();
    const QString before = QDir::currentPath();
    QDir::setCurrent(path(QStringLiteral("tmp")));
    M::SaveSystemData();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("tmp/Fvs/fvsys.dat"))));
    QDir::setCurrent(before);
}

// --- a configuration file that cannot be read -----------------------------

// What another user of a shared data folder (or a fault) leaves where the
// office's configuration file is. The start cannot read it; it ran on its
// defaults and wrote them over the office's file at its end.
enum class InPlace { LinkToTheFile,
                     Pipe,
                     Folder,
                     Damaged,
                     NotReadable };

// Each case names a kind of entry that stands where the file should be, and the words the message
// must use for it.
struct UnreadConfigurationCase {
    const char* name;
    InPlace inPlace;
    // The words the message gives for what stands there ("" for none).
    const char* found;
};

void PrintTo(const UnreadConfigurationCase& c, std::ostream* os) { *os << c.name; }

class UnreadConfigurationTest : public ConfigurationTest,
                                public ::testing::WithParamInterface<UnreadConfigurationCase> {
protected:
    // The NotReadable case leaves mode 0, which would keep the folder's cleanup from removing the
    // file. The result of chmod is ignored because other kinds may leave nothing to change.
    void TearDown() override
    {
        // What the case left must go with the test's folder.
        ::chmod(QFile::encodeName(M::SystemDataFile()).constData(), 0600);
        ConfigurationTest::TearDown();
    }
};

TEST_P(UnreadConfigurationTest, StartRunsOnTheDefaultsNamesTheFileAndNeverWritesIt)
{
    const UnreadConfigurationCase& c = GetParam();
    // Permission checks do not apply to root, so this case runs only as a plain user.
    if (c.inPlace == InPlace::NotReadable && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file: the run as nobody below has this case";
    // An office configuration with its own name, server and version (item 43) is stored first, so
    // a later run on defaults is visible.
    storeFile({{18, QStringLiteral("Amt für Formulare")}, {20, QStringLiteral("https://formulare.amt.example")}, {43, QStringLiteral("7.1.0")}});
    const QString file = M::SystemDataFile();
    const QString elsewhere = path(QStringLiteral("elsewhere/fvsys.dat"));
    QByteArray office = fileBytes();
    ASSERT_FALSE(office.isEmpty());
    const QByteArray name = QFile::encodeName(file);
    switch (c.inPlace) {
    // The real file moves elsewhere and a symbolic link takes its place, so the office bytes can
    // be checked at the target afterwards.
    case InPlace::LinkToTheFile:
        ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).path()));
        ASSERT_TRUE(QFile::rename(file, elsewhere));
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
        break;
    case InPlace::Pipe:
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_EQ(::mkfifo(name.constData(), 0660), 0);
        break;
    case InPlace::Folder:
        ASSERT_TRUE(QFile::remove(file));
        // mkpath on the file's own path turns it into a folder.
        ASSERT_TRUE(QDir().mkpath(file));
        break;
    case InPlace::Damaged:
        office = QByteArray("no configuration at all, and not a multiple of eight");
        writeFile(QStringLiteral("data/Ferrovant/Fvs/fvsys.dat"), office);
        break;
    case InPlace::NotReadable:
        ASSERT_EQ(::chmod(name.constData(), 0), 0);
        break;
    }
    struct stat before {};
    // lstat records the entry itself rather than a link's target. Inode and mode are compared
    // after the save to show it was neither replaced nor changed.
    ASSERT_EQ(::lstat(name.constData(), &before), 0);

    // Captures the messages the start shows instead of displaying them.
    fvtest::ScriptedPrompt prompt;
    M::LoadSystemDataAtStart();

    // The run goes on with the program's own defaults.
    EXPECT_EQ(text(18), QStringLiteral("Ferrovant"));
    EXPECT_EQ(ServerAddress, M::DefaultServerAddress());
    EXPECT_EQ(text(43), QString());
    // The user is told which file could not be read, and what stands there.
    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    const QString told = prompt.shown().first().text;
    EXPECT_TRUE(told.contains(file)) << told.toStdString();
    // A non-empty found text requires the message to name the entry and suggest another user or
    // program. For a damaged file, the sentence about what stands in its place must be absent.
    if (*c.found) {
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.found))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("ein anderer Benutzer oder ein anderes Programm")))
            << told.toStdString();
    } else {
        EXPECT_FALSE(told.contains(QStringLiteral("An ihrer Stelle"))) << told.toStdString();
    }

    // What the run changes and saves, at its end too, goes nowhere near it.
    SystemData.Add(QStringLiteral("neu"), 900);
    M::SaveSystemData();
    struct stat after {};
    ASSERT_EQ(::lstat(name.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    ::chmod(name.constData(), 0600);
    if (c.inPlace == InPlace::LinkToTheFile) {
        EXPECT_EQ(readFile(elsewhere), office);
    } else if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(fileBytes(), office);
    }
    // The listing includes system and hidden entries, so a pipe, folder or work copy would all
    // show. Only the one original name may be there.
    EXPECT_EQ(QDir(DataPath + QStringLiteral("/Fvs")).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("fvsys.dat")});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadConfigurationTest,
    ::testing::Values(UnreadConfigurationCase {"LinkToTheFile", InPlace::LinkToTheFile, "eine Verknüpfung"},
                      UnreadConfigurationCase {"Pipe", InPlace::Pipe, "eine Pipe"},
                      UnreadConfigurationCase {"Folder", InPlace::Folder, "ein Ordner"},
                      UnreadConfigurationCase {"Damaged", InPlace::Damaged, ""},
                      UnreadConfigurationCase {"NotReadable", InPlace::NotReadable, "nicht lesen darf"}),
    [](const auto& info) { return std::string(info.param.name); });

// When the suite runs as root, this reruns the Kinds cases as nobody, so NotReadable is still
// covered.
TEST(UnreadConfigurationAsPlainUser, TheCasesPassForNobodyToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "already run as a plain user";
    fvtest::runAsNobody("Kinds/UnreadConfigurationTest.*");
}

// --- server configuration text ------------------------------------------

struct ParseCase {
    const char* name;
    const char* text;
    QList<M::ServerSettingRecord> records;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseServerSettingsTest : public ::testing::TestWithParam<ParseCase> {};

// The parse is reset afterwards so no records reach another test.
TEST_P(ParseServerSettingsTest, CountingLinesBecomeRecords)
{
    M::ParseServerSettings(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(M::ServerSettings(), GetParam().records);
    M::ParseServerSettings(QString());
}

// Builds an expected record from name, value and item number.
M::ServerSettingRecord rec(const char* name, const char* value, qint32 key)
{
    return { QString::fromUtf8(name), QString::fromUtf8(value), key };
}

// A backslash-n in the text becomes CRLF. In blanksAndTabs the name keeps its trailing blank and
// the value keeps its trailing but not its leading blanks. Rounding is half-to-even: 12.5 gives 12
// and 13.5 gives 14. A number too large for the key gives 0. Only CRLF ends a line, so a lone LF
// makes the second record part of the first line. A line whose first non-blank character is not <
// is skipped.
INSTANTIATE_TEST_SUITE_P(Lines, ParseServerSettingsTest,
    ::testing::Values(
        ParseCase{"simple", "<Timeout=45>;31", {rec("Timeout", "45", 31)}},
        ParseCase{"lineBreakInValue", "<Name=a\\nb>;105", {rec("Name", "a\r\nb", 105)}},
        ParseCase{"noItemNumber", "<x=1>", {rec("x", "1", 0)}},
        ParseCase{"noAngleBracket", "x=1;7", {}},
        ParseCase{"noEquals", "<abc>;7", {rec("abc>;7", "", 0)}},
        ParseCase{"noClosingBracket", "<a=b;7", {rec("a", "", 0)}},
        ParseCase{"blanksAndTabs", " \t<a = \t b c >\t ; \t12 trailing", {rec("a ", "b c ", 12)}},
        ParseCase{"equalsInValue", "<u=https://h/?a=b>;16", {rec("u", "https://h/?a=b", 16)}},
        ParseCase{"textAfterNumber", "<a=b>;12abc", {rec("a", "b", 12)}},
        ParseCase{"roundsHalfToEven", "<a=b>;12.5\r\n<c=d>;13.5", {rec("a", "b", 12), rec("c", "d", 14)}},
        ParseCase{"tooLargeNumber", "<a=b>;99999999999", {rec("a", "b", 0)}},
        ParseCase{"noSemicolon", "<a=b> 12", {rec("a", "b", 0)}},
        ParseCase{"commentsAndEmptyLines",
                  "; comment\r\n\r\n<a=1>;1\r\nfree text <b=2>;2\r\n<c=3>;3\r\n",
                  {rec("a", "1", 1), rec("c", "3", 3)}},
        ParseCase{"lineFeedIsNoLineEnd", "<a=1>;1\n<b=2>;2", {rec("a", "1", 1)}},
        ParseCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptCase {
    const char* name;
    qint32 key;
    const char* value;
    bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.key << " " << c.value; }

class AcceptServerValueTest : public ::testing::TestWithParam<AcceptCase> {};

// Items naming local files or programs (5, 34, 52, 53, 599) refuse paths, and 20 and 12 need
// https. Most page items refuse http too, but 14 accepts it. Item 18 refuses empty text, a leading
// dot and path parts. Update records 601 to 603 are checked on their fourth field. Item 0 is
// refused and unknown items accepted.
TEST_P(AcceptServerValueTest, LocalPathsAndForeignSchemesAreRefused)
{
    const AcceptCase& c = GetParam();
    EXPECT_EQ(M::AcceptServerValue(c.key, QString::fromUtf8(c.value)), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Items, AcceptServerValueTest,
                         ::testing::Values(
                             AcceptCase {"exportFile", 5, "/tmp/export.csv", false},
                             AcceptCase {"textBlocksFile", 34, "/home/u/bst.fvb", false},
                             AcceptCase {"templateFolder", 52, "/tmp", false},
                             AcceptCase {"ownFormsFolder", 53, "/tmp", false},
                             AcceptCase {"updateProgram", 599, "setup.sh", false},
                             AcceptCase {"serverHttps", 20, "https://forms.example:8443/fv", true},
                             AcceptCase {"serverHttp", 20, "http://127.0.0.1:8080", false},
                             AcceptCase {"configHttps", 12, "https://c.example/FerConf/fvconfig.dat", true},
                             AcceptCase {"configHttp", 12, "http://c.example/FerConf/fvconfig.dat", false},
                             AcceptCase {"newsInTheProgramsBrowserHttp", 17, "http://n.example/", false},
                             AcceptCase {"statusWindowHttp", 47, "http://s.example/index_window.htm", false},
                             AcceptCase {"counterHelpHttp", 180, "http://h.example/help.htm", false},
                             AcceptCase {"formNewsWithUserDataHttp", 400, "http://n.example/news/_/formnews.htm", false},
                             AcceptCase {"publisherPageHttp", 499, "http://p.example/_/", false},
                             AcceptCase {"passwordPageHttp", 1001, "http://p.example/pw.htm", false},
                             AcceptCase {"updateRecordHttpPage", 601, "Neu|Text|Mehr|http://h.example/u.htm|x", false},
                             AcceptCase {"downloadPageInTheSystemsBrowserHttp", 14, "http://d.example/", true},
                             AcceptCase {"serverFileUrl", 20, "file:///etc/passwd", false},
                             AcceptCase {"serverNoScheme", 20, "forms.example", false},
                             AcceptCase {"configFtp", 12, "ftp://forms.example/fvconfig.dat", false},
                             AcceptCase {"infoPageJavascript", 37, "javascript:alert(1)", false},
                             AcceptCase {"newsPageCleared", 17, "", true},
                             AcceptCase {"helpPageWithIssuerPlaceholder", 405, "https://h.example/help/_/tpl.htm", true},
                             AcceptCase {"programName", 18, "Ferrovant Plus", true},
                             AcceptCase {"programNameWithPath", 18, "../../.config/x", false},
                             AcceptCase {"programNameHidden", 18, ".hidden", false},
                             AcceptCase {"programNameEmpty", 18, "", false},
                             AcceptCase {"updateRecordWithPage", 601, "Neu|Text|Mehr|https://h.example/u.htm|x", true},
                             AcceptCase {"updateRecordWithoutPage", 603, "Neu|Text", true},
                             AcceptCase {"updateRecordLocalPage", 602, "Neu|Text|Mehr| file:///tmp/x.htm |x", false},
                             AcceptCase {"timeout", 31, "45", true},
                             AcceptCase {"versionText", 43, "2.1.0", true},
                             AcceptCase {"unknownItem", 7777, "anything", true},
                             AcceptCase {"itemZero", 0, "x", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Records the calls the store makes out of its subsystem.
struct HookLog final : M::ConfigurationSource, M::ConfigurationShown {
    // The value of item 12 at each request, which shows which address was asked.
    QStringList requests;
    QList<bool> results;
    int notices = 0;
    int menus = 0;
    QStringList answers;
    // Holds the registration of this log as both roles once install has run.
    std::optional<platform::RegisteredRoles<M::ConfigurationSource, M::ConfigurationShown>> registered;

    // Must run before ApplyServerSettings so the store finds the hooks. The answers are handed out
    // in order.
    void install(QStringList given)
    {
        answers = std::move(given);
        registered.emplace(this);
    }
    QString requestServerConfiguration() override
    {
        requests.append(text12());
        // When the answers run out, an empty text is returned.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    void setMainResult(bool r) override { results.append(r); }
    void showProgramUpdateNotice() override { ++notices; }
    void applyMenuSettings() override { ++menus; }
    static QString text12() { return SystemData.Item(12, true, QString()).toString(); }
};

// Values are stored as text and the escape becomes CRLF. The line without a number and the line
// without < set nothing. ServerAddress comes without its surrounding blanks. One confirmed pass
// reports true once, shows one notice, applies the menus once and empties the parsed records.
TEST_F(ConfigurationTest, ServerTextSetsItemsAsTextAndConfirmsItsAddress)
{
    M::LoadSystemData();
    HookLog log;
    log.install({});
    M::ApplyServerSettings(QStringLiteral("<Timeout=45>;31\r\n<Name=a\\nb>;105\r\n<x=1>\r\nx=1;7\r\n"
                                          "<Server= https://h.example:8443/ >;20\r\n<Prog=Neu>;18"));
    EXPECT_EQ(item(31), QVariant(QStringLiteral("45")));
    EXPECT_EQ(text(105), QStringLiteral("a\r\nb"));
    EXPECT_TRUE(clsDataCollection::IsMissing(item(7)));
    EXPECT_EQ(ServerAddress, QStringLiteral("https://h.example:8443/"));
    EXPECT_EQ(ProgramName, QStringLiteral("Neu"));
    EXPECT_TRUE(ServerSettingsApplied);
    EXPECT_EQ(log.results, QList<bool>{ true });
    EXPECT_TRUE(log.requests.isEmpty());
    EXPECT_EQ(log.notices, 1);
    EXPECT_EQ(log.menus, 1);
    EXPECT_TRUE(M::ServerSettings().isEmpty());

    SystemData.Clear();
    M::LoadSystemData();
    // Reloading from the file shows the applied text was saved.
    EXPECT_EQ(text(105), QStringLiteral("a\r\nb")) << "a confirmed text is saved";
}

TEST_F(ConfigurationTest, LaterLinesOverrideEarlierOnes)
{
    M::LoadSystemData();
    // Both lines target item 900, so the second value stays.
    M::ApplyServerSettings(QStringLiteral("<a=1>;900\r\n<a=2>;900"));
    EXPECT_EQ(text(900), QStringLiteral("2"));
}

TEST_F(ConfigurationTest, RefusedItemsAreSkippedAndTheRestApplied)
{
    M::LoadSystemData();
    const QString textBlocks = text(34);
    const QString server = text(20);
    M::ApplyServerSettings(QStringLiteral("<tb=/etc/passwd>;34\r\n<srv=file:///etc>;20\r\n"
                                          "<upd=/bin/sh>;599\r\n<news=https://n.example/>;17"));
    EXPECT_EQ(text(34), textBlocks);
    EXPECT_EQ(text(20), server);
    EXPECT_TRUE(clsDataCollection::IsMissing(item(599)));
    EXPECT_EQ(text(17), QStringLiteral("https://n.example/"));
}

// Anyone on the way of a plain connection could answer a configuration that
// moves the forms server (the next login sends name and password there) or
// the configuration itself (for good): such an address is refused and the
// stored one kept.
TEST_F(ConfigurationTest, AnHttpAddressForTheServerOrTheConfiguration_KeepsTheStoredOnes)
{
    M::LoadSystemData();
    // The stored https addresses are what must survive the http ones in the text.
    SystemData.Add(QStringLiteral("https://c.example/FerConf/fvconfig.dat"), 12);
    SystemData.Add(QStringLiteral("https://forms.example"), 20);
    HookLog log;
    log.install({});
    M::ApplyServerSettings(QStringLiteral("<cfg=http://evil.example/fv.dat>;12\r\n<srv=http://evil.example>;20\r\n"
                                          "<news=https://n.example/>;17"));
    EXPECT_EQ(text(12), QStringLiteral("https://c.example/FerConf/fvconfig.dat"));
    EXPECT_EQ(text(20), QStringLiteral("https://forms.example"));
    EXPECT_EQ(ServerAddress, QStringLiteral("https://forms.example"));
    EXPECT_TRUE(log.requests.isEmpty()) << "no configuration fetched from the refused address";
    EXPECT_EQ(text(17), QStringLiteral("https://n.example/"));
}

// The text moves item 12 and the answer from the new address names the same address, which
// confirms it. Lines from both texts are applied and the new address is saved.
TEST_F(ConfigurationTest, MovedConfigurationIsRequestedAndAppliedInTurn)
{
    M::LoadSystemData();
    HookLog log;
    log.install({ QStringLiteral("<cfg=https://c2.example/fv.dat>;12\r\n<b=2>;901") });
    M::ApplyServerSettings(QStringLiteral("<cfg=https://c2.example/fv.dat>;12\r\n<a=1>;900"));
    EXPECT_EQ(log.requests, QStringList{ "https://c2.example/fv.dat" });
    EXPECT_EQ(text(900), QStringLiteral("1"));
    EXPECT_EQ(text(901), QStringLiteral("2"));
    EXPECT_TRUE(ServerSettingsApplied);
    EXPECT_EQ(log.results, QList<bool>{ true });

    SystemData.Clear();
    M::LoadSystemData();
    EXPECT_EQ(text(12), QStringLiteral("https://c2.example/fv.dat"));
}

// A blank answer confirms nothing: there is no result, the file keeps its bytes, yet the notice
// still comes once.
TEST_F(ConfigurationTest, BlankAnswerToTheNewRequestLeavesTheConfigurationUnconfirmed)
{
    M::LoadSystemData();
    const QByteArray before = fileBytes();
    HookLog log;
    log.install({ QStringLiteral("  \r\n ") });
    M::ApplyServerSettings(QStringLiteral("<cfg=https://c2.example/fv.dat>;12"));
    EXPECT_EQ(log.requests.size(), 1);
    EXPECT_FALSE(ServerSettingsApplied);
    EXPECT_TRUE(log.results.isEmpty());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(log.notices, 1);
}

// Each answer moves item 12 again, so no text confirms itself. After five requests the sixth
// unconfirmed text reloads the local file, restoring item 12, dropping 900 and reporting false.
TEST_F(ConfigurationTest, SixthUnconfirmedTextReloadsTheLocalFile)
{
    M::LoadSystemData();
    const QString localConfig = text(12);
    QStringList answers;
    for (int i = 2; i <= 10; ++i)
        answers.append(QStringLiteral("<cfg=https://c%1.example/fv.dat>;12\r\n<n=%1>;900").arg(i));
    HookLog log;
    log.install(answers);
    M::ApplyServerSettings(QStringLiteral("<cfg=https://c1.example/fv.dat>;12\r\n<n=1>;900"));

    EXPECT_EQ(log.requests.size(), 5);
    EXPECT_EQ(log.results, QList<bool>{ false });
    EXPECT_EQ(text(12), localConfig);
    EXPECT_TRUE(clsDataCollection::IsMissing(item(900)));
    EXPECT_FALSE(ServerSettingsApplied);
    EXPECT_EQ(log.notices, 1) << "the rounds before the last one still finish";

    // The counter starts again: the next self-confirming text is accepted.
    M::ApplyServerSettings(QStringLiteral("<n=ok>;900"));
    EXPECT_TRUE(ServerSettingsApplied);
    EXPECT_EQ(text(900), QStringLiteral("ok"));
}

// The count of unconfirmed texts carries across calls: five calls give no result, the sixth
// reports false, and the one that reloads shows no notice.
TEST_F(ConfigurationTest, UnconfirmedPassesCountAcrossCalls)
{
    M::LoadSystemData();
    HookLog log;
    log.install({});
    for (int i = 1; i <= 5; ++i)
        M::ApplyServerSettings(QStringLiteral("<cfg=https://c%1.example/>;12").arg(i));
    EXPECT_TRUE(log.results.isEmpty());
    M::ApplyServerSettings(QStringLiteral("<cfg=https://c6.example/>;12"));
    EXPECT_EQ(log.results, QList<bool>{ false });
    EXPECT_EQ(log.notices, 5) << "a first round that reloads does not finish";
}

// Item 43 offers 99.0.0. Even a blank text runs the version check, giving state 4, and applies the
// menus once, without saving or reporting a result.
TEST_F(ConfigurationTest, BlankTextChangesNothingButStillChecksTheVersion)
{
    M::LoadSystemData();
    const QByteArray before = fileBytes();
    SystemData.Add(QStringLiteral("99.0.0"), 43);
    HookLog log;
    log.install({});
    M::ApplyServerSettings(QStringLiteral(" \t "));
    EXPECT_FALSE(ServerSettingsApplied);
    EXPECT_TRUE(log.results.isEmpty());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(UpdateState, 4);
    EXPECT_EQ(log.menus, 1);
}

// --- program version ------------------------------------------------------

struct VersionCase {
    const char* offered;
    const char* running;
    qint16 state;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.offered << "\" vs " << c.running; }

class UpdateStateTest : public ::testing::TestWithParam<VersionCase> {};

// States: 4 for a higher first part, 3 for a higher second, 1 for a higher third, else 0. Parts
// compare as numbers, so 10 beats 9. Missing parts count as lower, so 2.1 against 2.0.9 gives 3.
// An empty offer, a fourth part or a non-numeric part gives 0.
TEST_P(UpdateStateTest, ComparesPartByPartNumerically)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(M::UpdateStateFor(QString::fromUtf8(c.offered), QString::fromUtf8(c.running)), c.state);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdateStateTest,
    ::testing::Values(VersionCase{"3.0.0", "2.9.9", 4},
                      VersionCase{"2.5.0", "2.4.9", 3},
                      VersionCase{"2.4.7", "2.4.6", 1},
                      VersionCase{"2.0.5", "2.0.0", 1},
                      VersionCase{"1.5.0", "2.0.0", 0},
                      VersionCase{"2.0.0", "2.0.5", 0},
                      VersionCase{"2.0.0", "2.0.0", 0},
                      VersionCase{"", "1.0.0", 0},
                      VersionCase{"10.0.0", "9.9.9", 4},
                      VersionCase{"2.10.0", "2.9.0", 3},
                      VersionCase{"2.1", "2.0.9", 3},
                      VersionCase{"2", "1.9.9", 4},
                      VersionCase{"2.0.0.9", "2.0.0", 0},
                      VersionCase{"v3", "1.0.0", 0}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.offered, info.param.running); });

TEST(RunningVersion, IsTheBuildVersion)
{
    // The running version must be three numeric parts separated by dots.
    const QStringList parts = M::RunningVersion().split(QLatin1Char('.'));
    ASSERT_EQ(parts.size(), 3);
    for (const QString& p : parts) {
        bool ok = false;
        p.toInt(&ok);
        EXPECT_TRUE(ok) << p.toStdString();
    }
}

// The status was stored as a DWORD 9 under a lower-case name. Reading UpdateStatus afterwards
// finds 4 and still of type REG_DWORD.
TEST_F(ConfigurationTest, VersionCheckWritesBothSettingsIntoTheExistingKey)
{
    ASSERT_TRUE(Store::createKey(Store::HKEY_LOCAL_MACHINE, kSettingsKey));
    ASSERT_TRUE(Store::setValue(Store::HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("updatestatus"),
                                Store::Value::fromDword(9)));
    SystemData.Add(QStringLiteral("999.0.0"), 43);
    M::CheckVersionUpdate();

    EXPECT_EQ(UpdateState, 4);
    const auto offered = Store::value(Store::HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("VersionUpdate"));
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->type, Store::REG_SZ);
    EXPECT_EQ(offered->text(), QStringLiteral("999.0.0"));
    const auto status = Store::value(Store::HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("UpdateStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, Store::REG_DWORD) << "a number stays a number";
    EXPECT_EQ(status->dword(), 4u);
}

// The state is still worked out when the key is absent, but nothing creates the key.
TEST_F(ConfigurationTest, VersionCheckNeverCreatesTheKey)
{
    SystemData.Add(QStringLiteral("999.0.0"), 43);
    M::CheckVersionUpdate();
    EXPECT_EQ(UpdateState, 4);
    EXPECT_FALSE(Store::keyExists(Store::HKEY_LOCAL_MACHINE, kSettingsKey));
}

// With no offered version, the earlier state 3 drops to 0, and the key gets empty text and a zero
// status.
TEST_F(ConfigurationTest, VersionCheckWithoutOfferedVersionWritesEmptyAndZero)
{
    ASSERT_TRUE(Store::createKey(Store::HKEY_LOCAL_MACHINE, kSettingsKey));
    UpdateState = 3;
    M::CheckVersionUpdate();
    EXPECT_EQ(UpdateState, 0);
    EXPECT_EQ(Store::value(Store::HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("VersionUpdate"))->text(), QString());
    EXPECT_EQ(Store::value(Store::HKEY_LOCAL_MACHINE, kSettingsKey, QStringLiteral("UpdateStatus"))->text(),
              QStringLiteral("0"));
}

} // namespace

} // namespace mod_file_operations_part2_test
