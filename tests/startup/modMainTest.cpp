/*
 * Tests the program start. StartProgram settles the issuer number, the command line, the start
 * file and four colour items, either from a command line or from a stored last issuer. Main wraps
 * it with the single-instance lock, the written defaults and the fatal error box. The text helpers
 * split command lines. Each fixture test begins with fresh folders, a created product key and
 * process-wide values set to markers, so it can tell which values the start wrote and which it
 * left alone. Parameterised suites hold one case per row and name each test after the row's name
 * field.
 */
#include "startup/modMain.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeError.h"
#include "startup/Registry.h"
#include "support/CasePrinter.h"
#include "support/ChildProcess.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>

#include <unistd.h>

namespace mod_main_test {

namespace Store = platform::RegistryStore;

namespace {

using fvtest::PrintTo;

// Root under which SetUp creates the product key; the tests write the last issuer and the data
// path there.
const quint32 HKLM = Registry::HKEY_LOCAL_MACHINE;
// Marker that SetUp puts in each colour item. colours() gives "" while any item still holds it, so
// a case can tell whether the start set colours at all.
constexpr qint32 kUntouched = -7;
// Colour lists the start is expected to write. The short forms /0, /1 and /6 expand to these
// three; a stored last issuer of 0 gives kColours0, and the other stored issuers in the cases give
// kColours1.
const QString kColours0 = QStringLiteral("FFFFFF,FF00FF,F0FF00,FFFFFF");
const QString kColours1 = QStringLiteral("FFFFFF,0000FF,0000FF,FFFFFF");
const QString kColours6 = QStringLiteral("FFFFFF,824B00,824B00,FFFFFF");

// Fresh folders, a scripted prompt, the product key, and the process-wide
// start values and colour items set to markers.
class StartTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the product key and the markers land in the fresh
        // environment.
        EnvironmentTest::SetUp();
        // These tests end with the issuer step; the main window's tests run the rest.
        laterSteps.emplace();
        // The key is created empty, so each stored value a case relies on, such as the last issuer
        // or the data path, is written by that case.
        Registry::CreateKey(HKLM, ProgramSettings::ProductKey);
        // As at the start of the process; the issuer is a marker.
        CommandLine.clear();
        StartFile.clear();
        // 4711 is the marker that a refused second instance must leave in place; a start that runs
        // overwrites it, even with -1 as in NoClosingTildeStaysUnset.
        IssuerNumber = 4711;
        SystemData.Clear();
        // The four colour items 1, 2, 45 and 55 each start at kUntouched.
        for (qint32 item : {1, 2, 45, 55})
            SystemData.Add(kUntouched, item);
    }
    void TearDown() override
    {
        // Ended before anything else, while the environment it belongs to still exists.
        laterSteps.reset();
        // Drops any lock Main took, so the next test does not find a lock held by this same
        // process.
        modMain::ReleaseInstanceLock();
        SystemData.Clear();
        CommandLine.clear();
        StartFile.clear();
        // Back to -1, the value a refused start leaves, as NoIssuerAnywhere_RefusesTheStart
        // expects.
        IssuerNumber = -1;
        EnvironmentTest::TearDown();
    }
    static void storeLastIssuer(const QString& text)
    {
        // Stores the last issuer as text, the form the stored rows use;
        // StoredIssuerAsNumberValue_IsUsed writes a number instead.
        Registry::SaveSettingValue(ProgramSettings::LastIssuer, text, QString());
    }
    // The four colour items in the order of a colour list; "" when untouched.
    static QString colours()
    {
        QStringList fields;
        // Items are read in the order 2, 1, 45, 55, the field order of a colour list. Example: an
        // item holding 16711935 becomes "ff00ff", padded to six hex digits, then "FF00FF".
        for (qint32 item : {2, 1, 45, 55}) {
            const qint32 v = SystemData.Item(item, true).toInt();
            if (v == kUntouched)
                return QString();
            fields.append(QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper());
        }
        return fields.join(QLatin1Char(','));
    }

    // Records each prompt the start shows, with text, title, icon and buttons, so tests can check
    // them afterwards.
    fvtest::ScriptedPrompt prompt;
    // Held in an optional so that TearDown can end it before the environment is torn down.
    std::optional<fvtest::NoLaterStartSteps> laterSteps;
};

// The id of a process that has just ended.
qint32 endedProcessId()
{
    // A shell prints its own process id and exits; once waitForFinished returns, that id names a
    // process that has ended. Returns 0 when the shell does not end within five seconds, and
    // callers reject that.
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    if (!gone.waitForFinished(5000))
        return 0;
    return QString::fromLatin1(gone.readAllStandardOutput()).trimmed().toInt();
}

// The start must remove temporary files of a dead pid from the program's folders under the data
// folder (the data folder itself, Fvs, Fvl, adp and Formulare at any depth) and from the settings
// folder, and keep every other file.
TEST_F(StartTest, TemporaryFilesOfKilledSaves_GoFromTheProgramsFoldersOnly)
{
    const qint32 dead = endedProcessId();
    ASSERT_GT(dead, 0);
    // A child that keeps running supplies a pid whose temporary file, a save still under way, must
    // be left alone.
    fvtest::SleepingChild living(root(), QStringLiteral("fv-saving"));
    ASSERT_TRUE(living.started());
    // Builds the name file + ".~" + pid + "-5e1f.tmp". Example: pid 812 on ".../Fvl/Fvf.fvl" gives
    // ".../Fvl/Fvf.fvl.~812-5e1f.tmp".
    const auto temporary = [](const QString& file, qint64 pid) {
        return file + QStringLiteral(".~") + QString::number(pid) + QStringLiteral("-5e1f.tmp");
    };
    const QString data = path(QStringLiteral("Daten"));
    // Points the product key's path value at the data folder, which the start then scans.
    Registry::SetValue(HKLM, ProgramSettings::ProductKey, ProgramSettings::Path, data);
    const QString settings = platform::Folders::configFolder();

    QStringList gone;
    for (const QString& file : {data + QStringLiteral("/Fvs/Fvf.syt"), data + QStringLiteral("/FvfExport.csv"),
                                data + QStringLiteral("/Formulare/Gruppe A/Unter/Antrag.fvf"),
                                data + QStringLiteral("/Formulare/Tpl/Vorlage.fvf"), data + QStringLiteral("/adp/Rap.syb"),
                                data + QStringLiteral("/Fvl/Fvf.fvl"), settings + QStringLiteral("/HKLM.reg")}) {
        gone.append(temporary(file, dead));
        fvtest::writeBytes(gone.last(), "halb");
    }
    const QStringList kept = {
        temporary(data + QStringLiteral("/Formulare/Antrag.fvf"), living.id()), // a save that runs now
        temporary(data + QStringLiteral("/Eigenes/Brief.odt"), dead),           // no folder of the program
        temporary(path(QStringLiteral("Dokumente/Brief.odt")), dead),
        data + QStringLiteral("/Fvs/Fvf.syt.~5e1f.tmp"), // names no process
        // Another computer on a shared data folder writing the stock right now.
        data + QStringLiteral("/Fvs/Fvf.sys.~") + QString::number(dead) + QStringLiteral(".0badc0de-77.tmp"),
        // The stores themselves.
        data + QStringLiteral("/Fvs/Fvf.sys"),
        data + QStringLiteral("/Fvs/Fvf.syo"),
    };
    // The other-computer row uses the tag 0badc0de. If this machine had that same tag, the row
    // would count as ours and be removed, so the test stops here.
    ASSERT_NE(platform::AtomicFile::computerTag(), QStringLiteral("0badc0de"));
    // A name that carries this machine's tag and a dead pid counts as a killed save of ours and
    // must go.
    gone.append(data + QStringLiteral("/Fvs/Fvf.syq.~") + QString::number(dead) + QLatin1Char('.')
                + platform::AtomicFile::computerTag() + QStringLiteral("-3c.tmp"));
    fvtest::writeBytes(gone.last(), "halb");
    for (const QString& file : kept)
        fvtest::writeBytes(file, "bleibt");

    // The issuer switch lets the start finish without a stored last issuer.
    modMain::StartProgram(QStringLiteral("/IDH~1~"));

    for (const QString& file : gone)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    for (const QString& file : kept)
        EXPECT_EQ(fvtest::readBytes(file), QByteArray("bleibt")) << file.toStdString();
}

// One row: the line given to StartProgram, an optional stored last issuer, and the issuer, command
// line, start file and colour list expected afterwards.
struct IssuerCase {
    const char* name;
    QString commandLine;
    // nullopt stores nothing, so no last issuer exists for that row.
    std::optional<QString> lastIssuer;
    qint32 issuer;
    // CommandLine after the start; the short-form rows expect it rewritten.
    QString commandLineAfter;
    QString startFile;
    QString colours; // "" when no colours were set
};

class IssuerStep : public StartTest, public ::testing::WithParamInterface<IssuerCase> {};

TEST_P(IssuerStep, SettlesCommandLineStartFileAndIssuer)
{
    const IssuerCase& c = GetParam();
    if (c.lastIssuer)
        storeLastIssuer(*c.lastIssuer);
    modMain::StartProgram(c.commandLine);
    EXPECT_EQ(IssuerNumber, c.issuer);
    EXPECT_EQ(CommandLine, c.commandLineAfter);
    EXPECT_EQ(StartFile, c.startFile);
    EXPECT_EQ(colours(), c.colours);
    // No row may show a prompt. Even an unclosed switch ends with -1 and no refusal.
    EXPECT_TRUE(prompt.shown().isEmpty());
}

const QString kPath = QStringLiteral("/home/u/Formulare/a.fvf");

// Rows where an /IDH~n~ switch decides: the line is kept, no start file is set and no colours are
// written.
IssuerCase same(const char* name, const QString& line, qint32 issuer)
{
    return IssuerCase{name, line, std::nullopt, issuer, line, QString(), QString()};
}

// Rows that start with a short form: its two characters are replaced by ShortFormLine(form), and
// the rest follows after one more blank, or is dropped when it is only blanks. Example: "/6x"
// gives ShortFormLine("/6") + " x", and "/1   " gives ShortFormLine("/1") alone. The start file
// stays empty.
IssuerCase shortForm(const char* name, const QString& line, const char* form, const QString& tail,
                     qint32 issuer, const QString& colourList)
{
    return IssuerCase{name, line, std::nullopt, issuer,
                      modMain::ShortFormLine(QString::fromLatin1(form)) + tail, QString(), colourList};
}

// Rows without an issuer switch: the stored last issuer decides, the line is kept, and the whole
// line, untrimmed, becomes the start file.
IssuerCase stored(const char* name, const QString& line, const QString& last, qint32 issuer,
                  const QString& colourList)
{
    return IssuerCase{name, line, last, issuer, line, line, colourList};
}

// Numbers round half to even (2.5 gives 2, 3.5 gives 4). Blanks around a sign are allowed, only
// the leading number counts, a missing number gives 0 and the first switch wins. The switch
// matches in upper case only, so "/idh~3~" is treated as a file.
INSTANTIATE_TEST_SUITE_P(Cases, IssuerStep, ::testing::Values(
    same("SwitchThenPath", QStringLiteral("/IDH~12~ ") + kPath, 12),
    same("PathThenSwitch", kPath + QStringLiteral(" /IDH~12~"), 12),
    same("EmptyNumberIsZero", QStringLiteral("/IDH~~"), 0),
    same("NoNumberIsZero", QStringLiteral("/IDH~x~"), 0),
    same("NoClosingTildeStaysUnset", QStringLiteral("/IDH~7"), -1),
    same("HalfRoundsToEvenDown", QStringLiteral("/IDH~2.5~"), 2),
    same("HalfRoundsToEvenUp", QStringLiteral("/IDH~3.5~"), 4),
    same("BlanksAndSign", QStringLiteral("/IDH~ - 7 ~"), -7),
    same("LeadingNumberOnly", QStringLiteral("/IDH~12abc~"), 12),
    same("FirstSwitchCounts", QStringLiteral("/IDH~3~ /IDH~4~"), 3),
    same("ShortFormIgnoredBesideIssuerSwitch", QStringLiteral("/1 /IDH~5~"), 5),
    shortForm("ShortFormWithPath", QStringLiteral("/1 ") + kPath, "/1", QStringLiteral("  ") + kPath, 1, kColours1),
    shortForm("ShortFormAlone", QStringLiteral("/1"), "/1", QString(), 1, kColours1),
    shortForm("ShortFormBlanksOnly", QStringLiteral("/1   "), "/1", QString(), 1, kColours1),
    shortForm("ShortFormFirstTwoCharacters", QStringLiteral("/6x"), "/6", QStringLiteral(" x"), 6, kColours6),
    shortForm("ShortFormZero", QStringLiteral("/0"), "/0", QString(), 0, kColours0),
    stored("LowerCaseSwitchIsAFile", QStringLiteral("/idh~3~"), QStringLiteral("5"), 5, kColours1),
    stored("PathWithStoredIssuer", kPath, QStringLiteral("6"), 6, kColours1),
    stored("StoredIssuerZero", kPath, QStringLiteral("0"), 0, kColours0),
    stored("StoredNotANumberIsZero", kPath, QStringLiteral("abc"), 0, kColours0),
    stored("StoredHalfRoundsToEven", kPath, QStringLiteral("2.5"), 2, kColours1),
    stored("OtherSwitchBecomesStartFile", QStringLiteral("enableupdate"), QStringLiteral("1"), 1, kColours1),
    stored("StartFileUntrimmed", QStringLiteral("  ") + kPath + QLatin1Char(' '), QStringLiteral("1"), 1, kColours1),
    stored("QuotedPathWithBlank", QStringLiteral("\"/home/u/Meine Formulare/a.fvf\""), QStringLiteral("2"), 2,
           kColours1),
    stored("EmptyLine", QString(), QStringLiteral("3"), 3, kColours1)),
    [](const ::testing::TestParamInfo<IssuerCase>& info) { return std::string(info.param.name); });

TEST_F(StartTest, ShortForm_FileBehindTheColoursReachesTheConfigurationLoader)
{
    // After the short form the start file is still empty. ReadClientColorSwitch then takes the
    // path that follows the colour list in the rewritten line.
    modMain::StartProgram(QStringLiteral("/1 ") + kPath);
    modFileOperationsPart2::ReadClientColorSwitch();
    EXPECT_EQ(StartFile, kPath);
}

TEST_F(StartTest, ShortFormLine_IsStartTokenThenTheFixedSwitches)
{
    // Only the shape of the start token is checked, 21 lowercase letters or digits. The fixed
    // switches after it are compared whole.
    const QRegularExpression shape(QStringLiteral("^/FVSTART=[a-z0-9]{21} (.*)$"));
    const struct { const char* form; QString rest; } lines[] = {
        {"/0", QStringLiteral("/IDH~0~ /ClientColor=") + kColours0},
        {"/1", QStringLiteral("/IDH~1~ /ClientColor=") + kColours1},
        {"/6", QStringLiteral("/IDH~6~ /ClientColor=") + kColours6},
    };
    for (const auto& l : lines) {
        const auto m = shape.match(modMain::ShortFormLine(QString::fromLatin1(l.form)));
        ASSERT_TRUE(m.hasMatch()) << l.form;
        EXPECT_EQ(m.captured(1), l.rest);
    }
    // "/2" has no short form, so ShortFormLine returns empty.
    EXPECT_TRUE(modMain::ShortFormLine(QStringLiteral("/2")).isEmpty());
}

TEST_F(StartTest, StoredIssuerAsNumberValue_IsUsed)
{
    // The last issuer stored as a DWORD rather than as text is read just the same.
    ASSERT_TRUE(Store::setValue(HKLM, ProgramSettings::ProductKey, QStringLiteral("LastIssuer"),
                                Store::Value::fromDword(6)));
    modMain::StartProgram(kPath);
    EXPECT_EQ(IssuerNumber, 6);
    EXPECT_EQ(StartFile, kPath);
}

TEST_F(StartTest, NoIssuerAnywhere_RefusesTheStart)
{
    // With neither a switch nor a stored last issuer, StartProgram shows one critical OK-only box
    // and throws ProgramEnd, and IssuerNumber stays -1.
    EXPECT_THROW(modMain::StartProgram(kPath), modMain::ProgramEnd);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Inkorrekte Startprozedur"));
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Ferrovant"));
    EXPECT_EQ(prompt.shown().first().icon(), int(platform::vbCritical));
    EXPECT_EQ(prompt.shown().first().buttons(), int(platform::vbOKOnly));
    EXPECT_EQ(IssuerNumber, -1);
}

// Each row is a command line plus an optional stored last issuer whose number lies outside the
// 32-bit range.
class IssuerOverflow : public StartTest, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(IssuerOverflow, IsRunTimeError6)
{
    if (GetParam().second)
        storeLastIssuer(QString::fromUtf8(GetParam().second));
    // The overflow must surface as run-time error 6, not as a clamped or wrapped issuer; reaching
    // FAIL means nothing was thrown.
    try {
        modMain::StartProgram(QString::fromUtf8(GetParam().first));
        FAIL() << "no overflow";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
        EXPECT_EQ(e.description(), QStringLiteral("Überlauf"));
    }
}

// nullptr rows store nothing; test names are built from both strings of a row.
INSTANTIATE_TEST_SUITE_P(Cases, IssuerOverflow, ::testing::Values(
    std::pair<const char*, const char*>{"/IDH~2147483648~", nullptr},
    std::pair<const char*, const char*>{"/IDH~-2147483649~", nullptr},
    std::pair<const char*, const char*>{"/IDH~99999999999999999999~", nullptr},
    std::pair<const char*, const char*>{"/home/u/a.fvf", "4294967296"}), [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.first), "stored", fvtest::spelled(info.param.second)); });

TEST_F(StartTest, IssuerAtTheLimits_Accepted)
{
    // Both ends of qint32 are accepted. The lower end is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int before it is negated.
    modMain::StartProgram(QStringLiteral("/IDH~2147483647~"));
    EXPECT_EQ(IssuerNumber, 2147483647);
    modMain::StartProgram(QStringLiteral("/IDH~-2147483648~"));
    EXPECT_EQ(IssuerNumber, -2147483647 - 1);
}

// --- Main ---------------------------------------------------------------------

TEST_F(StartTest, Main_ArgumentsBecomeTheCommandLineAndDefaultsAreWritten)
{
    // Main joins its arguments into CommandLine, quoting the one that contains a blank, runs the
    // start and writes defaults such as GEV = "1".
    modMain::Main({QStringLiteral("/IDH~3~"), QStringLiteral("/home/u/Meine Formulare/a.fvf")});
    EXPECT_FALSE(modMain::ProgramEnded());
    EXPECT_EQ(CommandLine, QStringLiteral("/IDH~3~ \"/home/u/Meine Formulare/a.fvf\""));
    EXPECT_EQ(IssuerNumber, 3);
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::GEV, QString()), QStringLiteral("1"));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(StartTest, Main_RunTimeErrorOfTheStart_ShowsTheFatalErrorBox)
{
    // The out-of-range issuer raises error 6 inside the start. Main catches it, shows the box that
    // FatalErrorText builds and does not mark the program as ended.
    modMain::Main({QStringLiteral("/IDH~99999999999~")});
    EXPECT_FALSE(modMain::ProgramEnded());
    ASSERT_EQ(prompt.shown().size(), 1);
    const platform::PromptRequest& box = prompt.shown().first();
    EXPECT_EQ(box.title, QStringLiteral("Schwerwiegender Fehler"));
    EXPECT_EQ(box.text, QStringLiteral("Fehler Nummer: 6\r\nBeschreibung: Überlauf\r\nModul: Ferrovant"));
    EXPECT_EQ(box.icon(), int(platform::vbCritical));
}

TEST_F(StartTest, Main_NoIssuer_EndsTheProgramAfterWritingTheDefaults)
{
    // OpenFerrovant "0" is written although the start is refused, so Main writes its defaults
    // before the issuer check.
    modMain::Main({});
    EXPECT_TRUE(modMain::ProgramEnded());
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("Inkorrekte Startprozedur")});
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::OpenFerrovant, QString()), QStringLiteral("0"));
}

TEST_F(StartTest, FatalErrorText_ThreeLinesJoinedByCrLf)
{
    const platform::RuntimeError error(53, QStringLiteral("Datei nicht gefunden"), QStringLiteral("modFileOperations"));
    // Number, description and module each sit on their own line, joined by CR LF with no trailing
    // break.
    EXPECT_EQ(modMain::FatalErrorText(error),
              QStringLiteral("Fehler Nummer: 53\r\nBeschreibung: Datei nicht gefunden\r\nModul: modFileOperations"));
}

// --- one instance ---------------------------------------------------------------

TEST_F(StartTest, Main_SecondInstance_ShowsTheMessageAndRunsNothing)
{
    // A separate QLockFile in this process holds the lock, as another instance would. Main then
    // refuses before it sets the command line, the issuer or the defaults, and all three keep
    // their marker or empty values.
    QLockFile running(modMain::InstanceLockFile());
    ASSERT_TRUE(running.tryLock(0));

    modMain::Main({QStringLiteral("/IDH~3~")});
    EXPECT_TRUE(modMain::ProgramEnded());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Ferrovant kann nur einmal gestartet werden."));
    EXPECT_EQ(prompt.shown().first().icon(), int(platform::vbExclamation));
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Ferrovant"));
    EXPECT_EQ(IssuerNumber, 4711);
    EXPECT_TRUE(CommandLine.isEmpty());
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::GEV, QString()), QString());
    // The refusal leaves the held lock and its file in place.
    EXPECT_TRUE(running.isLocked());
    EXPECT_TRUE(QFile::exists(modMain::InstanceLockFile()));
}

// What may lie where the instance lock belongs, and what the start makes of
// it: only a running process of ours on this machine keeps others out; a lock
// of a process that is gone or of another machine is taken over; what is no
// lock file at all is moved aside, never deleted.
enum class LockPlace { DeadProcess, OtherMachine, LiveProcess, EmptyFile, Garbage, Folder, NoHostLine };

// refused: the start is turned away. movedAside: exactly one entry renamed with "defekt" is
// expected beside the lock.
struct LockCase {
    const char* name;
    LockPlace place;
    bool refused;
    bool movedAside;
};

class InstanceLockPlace : public StartTest, public ::testing::WithParamInterface<LockCase> {
protected:
    // Works like the free function above: the id of a shell that has exited, or 0 when it does not
    // end within five seconds.
    static qint32 endedProcessId()
    {
        QProcess gone;
        gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        return gone.waitForFinished(5000) ? QString::fromLatin1(gone.readAllStandardOutput()).trimmed().toInt() : 0;
    }
    static QByteArray lockText(qint32 pid, const QString& program, const QString& host)
    {
        // Three lines, each ending in a newline: pid, program name, host name. Example: pid 42
        // gives "42\nFerrovant\n" followed by the host and "\n".
        return QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' + host.toUtf8() + '\n';
    }
    QStringList asideFiles() const
    {
        // Lists both files and folders, because a folder found in the lock's place is moved aside
        // whole.
        return QDir(QFileInfo(modMain::InstanceLockFile()).absolutePath())
            .entryList({QStringLiteral("Ferrovant.lock.defekt-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

TEST_P(InstanceLockPlace, DecidesWhetherTheStartGoesOn)
{
    const LockCase& c = GetParam();
    const QString lock = modMain::InstanceLockFile();
    // The lock's folder is created first, since each case writes into it.
    QDir().mkpath(QFileInfo(lock).absolutePath());
    std::optional<fvtest::SleepingChild> living;
    QByteArray content;
    switch (c.place) {
    case LockPlace::DeadProcess:
        content = lockText(endedProcessId(), QStringLiteral("Ferrovant"), QSysInfo::machineHostName());
        break;
    case LockPlace::OtherMachine:
        // Our own live pid paired with a foreign host name; the row expects this lock to be taken
        // over.
        content = lockText(::getpid(), QStringLiteral("Ferrovant"), QStringLiteral("anderer-rechner"));
        break;
    case LockPlace::LiveProcess:
        living.emplace(root(), QStringLiteral("fv-instanz"));
        ASSERT_TRUE(living->started());
        // A live child on this host, whose program line is not Ferrovant, still refuses the start.
        content = lockText(living->id(), QStringLiteral("fv-instanz"), QSysInfo::machineHostName());
        break;
    case LockPlace::EmptyFile: break;
    case LockPlace::Garbage: content = "kein Sperrinhalt\x01\x02"; break;
    case LockPlace::NoHostLine: content = QByteArray::number(::getpid()) + "\n"; break;
    // A folder with content takes the lock's place, so no file is written there.
    case LockPlace::Folder: ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/innen"))); break;
    }
    if (c.place != LockPlace::Folder)
        fvtest::writeBytes(lock, content);

    modMain::Main({QStringLiteral("/IDH~3~")});

    EXPECT_EQ(modMain::ProgramEnded(), c.refused);
    EXPECT_EQ(prompt.shown().size(), c.refused ? 1 : 0);
    EXPECT_EQ(IssuerNumber, c.refused ? 4711 : 3);
    if (c.refused) {
        // A refused start must not rewrite the existing lock's bytes.
        EXPECT_EQ(readFile(lock), content);
    } else {
        // Now ours: another starter is kept out.
        QLockFile other(lock);
        other.setStaleLockTime(0);
        // The start now holds the lock, so a fresh locker fails at once.
        EXPECT_FALSE(other.tryLock(0));
    }
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), c.movedAside ? 1 : 0);
    // The moved copy keeps the bytes that were found. A folder has no bytes to compare, so only
    // its presence is counted.
    if (c.movedAside && c.place != LockPlace::Folder) {
        EXPECT_EQ(readFile(QFileInfo(lock).absolutePath() + QLatin1Char('/') + aside.first()), content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceLockPlace,
    ::testing::Values(LockCase{"DeadProcessIsTakenOver", LockPlace::DeadProcess, false, false},
                      LockCase{"OtherMachineIsTakenOver", LockPlace::OtherMachine, false, false},
                      LockCase{"LiveProcessOfOursRefusesTheStart", LockPlace::LiveProcess, true, false},
                      LockCase{"EmptyFileIsMovedAside", LockPlace::EmptyFile, false, true},
                      LockCase{"GarbageIsMovedAside", LockPlace::Garbage, false, true},
                      LockCase{"LineMissingIsMovedAside", LockPlace::NoHostLine, false, true},
                      LockCase{"FolderIsMovedAside", LockPlace::Folder, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartTest, Main_AgainInTheRunningProcess_PassesTheInstanceCheck)
{
    // A second Main in the same process passes its own lock and takes the new issuer 4, and the
    // lock is still held afterwards.
    modMain::Main({QStringLiteral("/IDH~3~")});
    modMain::Main({QStringLiteral("/IDH~4~")});
    EXPECT_FALSE(modMain::ProgramEnded());
    EXPECT_EQ(IssuerNumber, 4);
    EXPECT_TRUE(prompt.shown().isEmpty());

    // Meanwhile the lock keeps every other starter out.
    QLockFile other(modMain::InstanceLockFile());
    other.setStaleLockTime(0);
    EXPECT_FALSE(other.tryLock(0));
}

TEST_F(StartTest, Main_LockLeftByACrashedInstance_IsTakenOver)
{
    // A lock file as a real instance writes it, naming a process that has ended.
    QString content;
    {
        // A real QLockFile writes the lock text, and reading it while locked captures the layout a
        // live instance leaves. model releases the lock when it leaves this block, so the file is
        // written anew below.
        QLockFile model(modMain::InstanceLockFile());
        ASSERT_TRUE(model.tryLock(0));
        QFile f(modMain::InstanceLockFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = QString::fromUtf8(f.readAll());
    }
    QProcess gone;
    gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished(5000));
    const QString deadPid = QString::fromLatin1(gone.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(deadPid.isEmpty());
    // Only the first line, the pid, is swapped for the ended one; the rest of the real text stays.
    content.replace(0, content.indexOf(QLatin1Char('\n')), deadPid);
    QFile f(modMain::InstanceLockFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.toUtf8());
    f.close();

    // The start must treat this file as left behind: no prompt, and issuer 3 is taken.
    modMain::Main({QStringLiteral("/IDH~3~")});
    EXPECT_FALSE(modMain::ProgramEnded());
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(IssuerNumber, 3);
}

// --- command-line texts ------------------------------------------------------

struct TextCase {
    const char* name;
    QString text;
    QString expected;
};

// Name generator shared by both TextCase suites.
std::string caseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

class GetFileFromCommandLine : public ::testing::TestWithParam<TextCase> {};

TEST_P(GetFileFromCommandLine, GivesThePathBehindTheSwitches)
{
    // Returns the text after the last recognised switch, trimmed, with a leading quote or
    // surrounding quotes removed. When a switch comes last, its own text after the slash is
    // returned, as PathThenSwitch shows.
    EXPECT_EQ(modMain::GetFileFromCommandLine(GetParam().text), GetParam().expected);
}

// Only known switch words start a switch: "/home/u/1/a.fvf" and "/x/idh~3~ ..." come back whole,
// and a lone pair of quotes stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases, GetFileFromCommandLine, ::testing::Values(
    TextCase{"SwitchThenPath", QStringLiteral("/IDH~12~ /home/u/a.fvf"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"SwitchThenQuotedPath", QStringLiteral("/IDH~1~ \"/home/u/Meine Formulare/a.fvf\""),
             QStringLiteral("/home/u/Meine Formulare/a.fvf")},
    TextCase{"BarePathUnchanged", QStringLiteral("/home/u/a.fvf"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"BarePathTrimmed", QStringLiteral("  /home/u/a.fvf  "), QStringLiteral("/home/u/a.fvf")},
    TextCase{"LeadingQuoteOnly", QStringLiteral("\"/home/u/a.fvf"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"SwitchAlone", QStringLiteral("/IDH~1~"), QStringLiteral("IDH~1~")},
    TextCase{"TwoQuotesUnchanged", QStringLiteral("\"\""), QStringLiteral("\"\"")},
    TextCase{"ShortFormThenPath", QStringLiteral("/1 /home/u/a.fvf"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"LastSwitchCounts", QStringLiteral("/IDH~1~ /ClientColor=FFFFFF /home/u/a b.fvf"),
             QStringLiteral("/home/u/a b.fvf")},
    TextCase{"PathThenSwitch", QStringLiteral("/home/u/a.fvf /IDH~12~"), QStringLiteral("IDH~12~")},
    TextCase{"SwitchWordsInAnyCase", QStringLiteral("/DEBUGFORMLOAD /home/u/a.fvf"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"LowerCaseIssuerIsPartOfThePath", QStringLiteral("/x/idh~3~ /home/u/a.fvf"),
             QStringLiteral("/x/idh~3~ /home/u/a.fvf")},
    TextCase{"DigitAfterSlashInsideAPath", QStringLiteral("/home/u/1/a.fvf"), QStringLiteral("/home/u/1/a.fvf")},
    TextCase{"Empty", QString(), QString()}),
    caseName);

class GetFileInFrontOfSwitches : public ::testing::TestWithParam<TextCase> {};

TEST_P(GetFileInFrontOfSwitches, GivesThePathBeforeTheFirstSwitch)
{
    // Gives the path, unquoted and trimmed, only when it stands before a switch. A leading switch,
    // or no switch at all, gives empty.
    EXPECT_EQ(modMain::GetFileInFrontOfSwitches(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetFileInFrontOfSwitches, ::testing::Values(
    TextCase{"PathThenSwitch", QStringLiteral("/home/u/a.fvf /IDH~12~"), QStringLiteral("/home/u/a.fvf")},
    TextCase{"QuotedPathThenSwitch", QStringLiteral(" \"/home/u/Meine Formulare/a.fvf\" /IDH~12~"),
             QStringLiteral("/home/u/Meine Formulare/a.fvf")},
    TextCase{"SwitchFirst", QStringLiteral("/IDH~12~ /home/u/a.fvf"), QString()},
    TextCase{"ShortFormFirst", QStringLiteral("/1 /home/u/a.fvf"), QString()},
    TextCase{"NoSwitch", QStringLiteral("/home/u/a.fvf"), QString()},
    TextCase{"FixedLine", QStringLiteral("/FVSTART=abc /IDH~1~"), QString()}),
    caseName);

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    QString line;
};

class CommandLineFromArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineFromArguments, JoinsWithBlanksQuotingArgumentsWithBlanks)
{
    // Arguments are joined by single blanks, any argument containing a blank is wrapped in double
    // quotes, and no arguments give an empty line.
    EXPECT_EQ(modMain::CommandLineFromArguments(GetParam().arguments), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineFromArguments, ::testing::Values(
    ArgumentsCase{"None", {}, QString()},
    ArgumentsCase{"One", {QStringLiteral("/IDH~1~")}, QStringLiteral("/IDH~1~")},
    ArgumentsCase{"Two", {QStringLiteral("/IDH~1~"), QStringLiteral("/home/u/a.fvf")},
                  QStringLiteral("/IDH~1~ /home/u/a.fvf")},
    ArgumentsCase{"Blank", {QStringLiteral("/home/u/Meine Formulare/a.fvf"), QStringLiteral("/IDH~1~")},
                  QStringLiteral("\"/home/u/Meine Formulare/a.fvf\" /IDH~1~")}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace mod_main_test
