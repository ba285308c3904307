/*
 * Tests the program's start (modMain::Main) step by step. It runs against a recording main window,
 * a scripted prompt and a counted main-window loader, all registered as members of the fixture.
 * SetUp points the program folder into the test environment, sets the cipher keys, resets the
 * in-memory stores, creates the product key with its setting defaults, and writes issuer 1's
 * picture file. start() runs Main, pumps events for 30 ms so the work queued behind the first
 * activation runs, then finishes the start record. The tests then read the window's calls, the
 * boxes shown, the log, the settings and the files left on disk.
 */
#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/FormCounterList.h"
#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/VerlagRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "datastore/modGroups.h"
#include "platform/Folders.h"
#include "platform/KeyState.h"
#include "platform/ProgramSettings.h"
#include "platform/RuntimeError.h"
#include "server/ServerState.h"
#include "startup/FormsUpdate.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/ProgramPrinter.h"
#include "startup/Registry.h"
#include "startup/frmStart.h"
#include "startup/modGen.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "startup/modPicRessources.h"
#include "support/CasePrinter.h"
#include "support/LocalUsers.h"
#include "support/PictureResources.h"
#include "support/PlantedEntries.h"
#include "support/RoleDefaults.h"
#include "support/ScopedKeyState.h"
#include "support/ScriptedSeams.h"
#include "support/StartSettings.h"
#include "support/StartStandIns.h"
#include "viewer/ScriptHost.h"

#include "support/TestEnvironment.h"
#include <QScopeGuard>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace start_steps_test {

namespace {

using fvtest::PrintTo;

// The same two keys are given to CipherKeys in SetUp. The files this fixture encrypts with
// kFileKey therefore decrypt during the start.
const QString kFileKey = QStringLiteral("StartStepsKey-01234567");
const QString kPasswordKey = QStringLiteral("StartStepsPasswordKey-0123456789-abcdefg");

// A main window that records what the start asks of it; it shows no form
// and an empty list.
class RecordingWindow final : public fvtest::CurrentFormDefaults,
                              public fvtest::CounterViewDefaults,
                              public fvtest::WindowFrameDefaults,
                              public fvtest::MenuCommandsDefaults,
                              public fvtest::PublishersMenuDefaults,
                              public fvtest::FormsListDefaults {
public:
    // Records each enable or disable as "Enabled:0" or "Enabled:1", so a test can check the order
    // and that the window ends enabled.
    void Enabled(bool enabled) override { calls << QStringLiteral("Enabled:%1").arg(enabled); }
    void LoadOldFiles() override
    {
        calls << QStringLiteral("LoadOldFiles");
        // When failRecentFiles is set, this throws runtime error 53 after the call is recorded, so
        // a test can make a later step fail and check that the start goes on.
        if (failRecentFiles)
            throw platform::RuntimeError(53, QStringLiteral("Datei nicht gefunden"), QStringLiteral("Test"));
    }
    void msUpdate(bool Visible, const QString& Caption) override
    {
        calls << QStringLiteral("msUpdate:%1:%2").arg(Visible).arg(Caption);
    }
    void pPDF_Resize() override { calls << QStringLiteral("pPDF_Resize"); }
    void MDIForm_Activate(const modFileOperations::FormFileNames&) override { calls << QStringLiteral("MDIForm_Activate"); }
    // The issuer set-up's first call to the window: failing here stops it before the list fill.
    void mVerlage(bool, bool) override
    {
        if (failIssuerSetup)
            throw platform::RuntimeError(9, QStringLiteral("Index außerhalb des gültigen Bereichs"),
                                         QStringLiteral("Test"));
    }
    // The label starts as "Entworfen", so a test can see whether a caption from the configuration
    // replaced it.
    QString lblCFerrovant() const override { return label; }
    void lblCFerrovant(const QString& caption) override { label = caption; }
    void pPDFBackColor(qint32 colour) override { backColour = colour; }

    QStringList calls;
    bool failRecentFiles = false;
    bool failIssuerSetup = false;
    QString label = QStringLiteral("Entworfen");
    // -1 until the start sets a panel colour.
    qint32 backColour = -1;
};
using RecordingWindowRoles
    = MainWindow::ScopedRoles<MainWindow::CurrentForm, MainWindow::CounterView, MainWindow::WindowFrame,
                              MainWindow::MenuCommands, MainWindow::PublishersMenu, MainWindow::FormsList>;


// Folders settled as the start settles them, issuer 1's pictures, and the
// start run through modMain::Main against a recording window.
class StartStepsTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        platform::Folders::setProgramFolder(path(QStringLiteral("program")));
        CipherKeys::setKeys(kFileKey, kPasswordKey);
        ResetFVF();
        modPicRessources::Reset();
        SystemData.Clear();
        // The in-memory stores start with one blank entry each instead of being empty.
        StoreTables::SetUsersForTest({UserRecord {}});
        LocalForms = {LocalFormEntry {}};
        Verlage = {VerlagRecord {}};
        StoreTables::SetFormsStockForTest(FormCounterList {});
        StartFile.clear();
        CommandLine.clear();
        frmStart::setAbortDelay(60000);
        Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
        modMain::InitSettingDefaults();
        fvtest::settleNoFormsUpdateAtStart();
        modGen::InitDataFolders();
        // Issuer 1's picture resource file, with two drawn logos, encrypted with the file key. It
        // lies in the system folder under the data path that InitDataFolders has just made.
        ASSERT_TRUE(fvtest::writePictureResourceFile(DataPath + QStringLiteral("/system/1.rrs"),
                                                     {{QStringLiteral("1"), fvtest::drawnLogo(1)},
                                                      {QStringLiteral("2"), fvtest::drawnLogo(2)}},
                                                     kFileKey));
    }

    void TearDown() override
    {
        // Pending events are processed after the splash window is unloaded and before the instance
        // lock is released, so the next test's Main does not meet the lock.
        frmStart::Unload();
        QCoreApplication::processEvents();
        modMain::ReleaseInstanceLock();
        modDefinitions::PostalCode.clear();
        SystemData.Clear();
        CipherKeys::reset();
        ResetFVF();
        platform::Folders::setProgramFolder(QString());
        EnvironmentTest::TearDown();
    }

    // A sound selection file another program left: group 7, "Bauamt".
    static void writeSelection()
    {
    // The record holds group 7, then the 32-bit value 1, then the name "Bauamt", which matches
    // GroupRecord {7, 1, "Bauamt"}. It is then encrypted with the file key.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(buffer);
    writer.writeInt32(7);
    writer.writeInt32(1);
    writer.writeAnsiText16(QStringLiteral("Bauamt"));
        writeEncrypted(modGroups::SelectionFile(), buffer.data());
    }

    void start()
    {
        // The 30 ms of event pumping lets the work queued behind the first activation run before
        // the start record is finished.
        modMain::Main({QStringLiteral("/IDH~1~")});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        modLog::FinishStartRecord();
    }
    // Only the enable and disable calls, in the order the window received them.
    QStringList enabledCalls() const { return window.calls.filter(QStringLiteral("Enabled:")); }

    // The configuration the start loads, with item 43 (newest version offered).
    static void writeConfiguration(const QString& offered)
    {
        // Loads the configuration on disk, sets item 43 and saves it. It then clears memory, so
        // the start reads item 43 from the file itself.
        modFileOperationsPart2::LoadSystemData();
        SystemData.Add(offered, 43);
        modFileOperationsPart2::SaveSystemData();
        SystemData.Clear();
    }

    static void writeEncrypted(const QString& file, const QByteArray& plain)
    {
        // Writes the plain bytes beside the target, encrypts them into the target with the file
        // key, then removes the plain copy. A failed encryption fails the test.
        const QString source = file + QStringLiteral(".plain");
        fvtest::writeBytes(source, plain);
        ASSERT_EQ(modCryptoSys::EncryptFile(source, file, kFileKey), modCryptoSys::Ok);
        QFile::remove(source);
    }

    static QList<QByteArray> logLines()
    {
        QList<QByteArray> lines = fvtest::readBytes(modLog::LogFile()).split('\n');
        // Empty lines are dropped, including the one after the last newline, so each remaining
        // line is one record.
        lines.removeAll(QByteArray());
        return lines;
    }

    // True once any box titled "Schwerwiegender Fehler" has been shown.
    static bool fatalBoxShown(const fvtest::ScriptedPrompt& prompt)
    {
        for (const platform::PromptRequest& r : prompt.shown())
            if (r.title == QLatin1String("Schwerwiegender Fehler"))
                return true;
        return false;
    }

    // The main window's loads are counted.
    struct CountedLoads final : fvtest::StartWindowsDefaults {
        // Adds each LoadMainWindow call to the fixture's loads, which it holds by reference.
        explicit CountedLoads(int& loads)
            : m_loads(loads)
        {
        }
        void LoadMainWindow() override { ++m_loads; }
        int& m_loads;
    };

    // Each object comes before its registration. Members are destroyed in reverse order, so each
    // registration ends before the object it points to.
    RecordingWindow window;
    RecordingWindowRoles registered {&window};
    fvtest::ScriptedPrompt prompt;
    int loads = 0;
    CountedLoads loader {loads};
    platform::RegisteredRoles<modMain::StartWindows> loaderRegistered {&loader};
    fvtest::EndAtOnceThrows endAtOnce;
};

TEST_F(StartStepsTest, WritesTheRunningVersionAsPlainText)
{
    // A different version stored beforehand is replaced by the running version, which has the form
    // of three dotted numbers.
    Registry::SaveSettingValue(ProgramSettings::Version, QStringLiteral("0.9.1"), QString());
    start();
    EXPECT_EQ(Registry::GetValue(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, ProgramSettings::Version)
                  .toString(),
              modFileOperationsPart2::RunningVersion());
    EXPECT_TRUE(modFileOperationsPart2::RunningVersion().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"))));
}

TEST_F(StartStepsTest, LogsTheStartOnce)
{
    // One start loads the main window once and writes exactly one log line that begins "0001|" and
    // contains "|Start|".
    start();
    ASSERT_EQ(loads, 1);
    int starts = 0;
    for (const QByteArray& line : logLines())
        if (line.startsWith("0001|") && line.contains("|Start|"))
            ++starts;
    EXPECT_EQ(starts, 1);
}

// The window's first view of the start file does not wait for the record's
// facts: the record follows the first activation, as the run's first line.
TEST_F(StartStepsTest, StartRecordAndPrintersFollowTheFirstActivation)
{
    // One printer; the system is asked for its default only when counted.
    struct CountedPrinters final : ProgramPrinter::PrinterSource {
        // Counts calls to systemDefault; available() is not counted.
        int queries = 0;
        QStringList available() override { return {QStringLiteral("Drucker B")}; }
        QString systemDefault() override
        {
            ++queries;
            return QStringLiteral("Drucker B");
        }
    } printers;
    const int& printerQueries = printers.queries;
    ProgramPrinter::setPrinterSource(&printers);
    const auto restore = qScopeGuard([] { ProgramPrinter::setPrinterSource(nullptr); });
    // Main is called directly instead of through start(), so the state can be checked before any
    // queued event runs.
    modMain::Main({QStringLiteral("/IDH~1~")});
    EXPECT_FALSE(fvtest::readBytes(modLog::LogFile()).contains("|Start|"));
    EXPECT_FALSE(window.calls.contains(QStringLiteral("MDIForm_Activate")));
    // Right after Main there is no activation, no start record, and no question to the printer
    // source yet.
    EXPECT_EQ(printerQueries, 0);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    modLog::FinishStartRecord();
    EXPECT_TRUE(window.calls.contains(QStringLiteral("MDIForm_Activate")));
    // After the events, the system default has been asked exactly once and remembered, and the
    // start record is the log's first line.
    EXPECT_EQ(printerQueries, 1);
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Drucker B"));
    const QList<QByteArray> lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("0001|") && lines.first().contains("|Start|")) << lines.first().constData();
}

// The script engine made ahead for the next form does not hold up the
// window: it is made after the first activation.
TEST_F(StartStepsTest, ScriptEngineAheadFollowsTheFirstActivation)
{
    // The spare engine is released before and after the test, so an engine left by another test
    // cannot make the check pass.
    viewer::ScriptHost::releaseSpareEngine();
    const auto release = qScopeGuard([] { viewer::ScriptHost::releaseSpareEngine(); });
    modMain::Main({QStringLiteral("/IDH~1~")});
    EXPECT_FALSE(window.calls.contains(QStringLiteral("MDIForm_Activate")));
    EXPECT_FALSE(viewer::ScriptHost::spareEngineReady());
    QElapsedTimer t;
    t.start();
    // Pumps for at least 30 ms, and for up to 10 s in all while the spare engine is not ready yet.
    while (t.elapsed() < 30 || (!viewer::ScriptHost::spareEngineReady() && t.elapsed() < 10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    modLog::FinishStartRecord();
    EXPECT_TRUE(window.calls.contains(QStringLiteral("MDIForm_Activate")));
    EXPECT_TRUE(viewer::ScriptHost::spareEngineReady());
}

TEST_F(StartStepsTest, SettlesSystemFolderAndForgetsAppliedServerSettings)
{
    // Both are set opposite to what the start must leave, so the test sees each being reset.
    ServerSettingsApplied = true;
    SystemDirectory.clear();
    start();
    EXPECT_FALSE(ServerSettingsApplied);
    // The system folder is settled with a trailing slash.
    EXPECT_EQ(SystemDirectory, Processes::GetSystemDir() + QLatin1Char('/'));
}

TEST_F(StartStepsTest, ImportsTheGroupSelectionLeftByAnotherProgram)
{
    writeSelection();

    start();

    // After the import, the selection file is gone and its group is in the groups store on disk.
    EXPECT_FALSE(QFileInfo::exists(modGroups::SelectionFile()));
    modGroups::LoadGroups();
    EXPECT_TRUE(Groups.contains(GroupRecord {7, 1, QStringLiteral("Bauamt")}));
}

TEST_F(StartStepsTest, LoadsTheRecentFilesBeforeTheLastLayout)
{
    start();
    const qsizetype recent = window.calls.indexOf(QStringLiteral("LoadOldFiles"));
    ASSERT_GE(recent, 0);
    EXPECT_EQ(window.calls.count(QStringLiteral("LoadOldFiles")), 1);
    // The recent files are loaded once, and before the last panel resize.
    EXPECT_LT(recent, window.calls.lastIndexOf(QStringLiteral("pPDF_Resize")));
}

struct VersionCase {
    const char* name;
    // The offered version: the running one with these parts added.
    int major, minor, revision;
    const char* status;
    bool shown;
};

class VersionCheckAtStart : public StartStepsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheckAtStart, NoticeShowsWhatTheCheckFound)
{
    const QStringList running = modFileOperationsPart2::RunningVersion().split(QLatin1Char('.'));
    ASSERT_EQ(running.size(), 3);
    // The offered version is the running version plus the case's parts, with minor and revision
    // kept at zero or above. With a running 2.4.1, "newerMinor" offers 2.5.1.
    const QString offered = QStringLiteral("%1.%2.%3")
                                .arg(running[0].toInt() + GetParam().major)
                                .arg(std::max(0, running[1].toInt() + GetParam().minor))
                                .arg(std::max(0, running[2].toInt() + GetParam().revision));
    writeConfiguration(offered);
    // A stale state from an earlier run: only the check at this start may decide.
    Registry::SaveSettingValue(QStringLiteral("UpdateStatus"), GetParam().shown ? QStringLiteral("0") : QStringLiteral("4"),
                               QString());

    start();

    // The status the check at this start wrote, not the stale one set before.
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("UpdateStatus"), QString()), QString::fromUtf8(GetParam().status));
    QString lastNotice;
    // Only the last notice counts, and it must come after the recent files are loaded.
    for (const QString& call : std::as_const(window.calls))
        if (call.startsWith(QLatin1String("msUpdate:")))
            lastNotice = call;
    const QString expected = GetParam().shown ? QStringLiteral("msUpdate:1:&Update auf Version ") + offered
                                              : QStringLiteral("msUpdate:0:");
    EXPECT_EQ(lastNotice, expected);
    EXPECT_GT(window.calls.lastIndexOf(lastNotice), window.calls.indexOf(QStringLiteral("LoadOldFiles")));
}

// The status depends on which part of the offer is newer: major gives "4", minor gives "3",
// revision gives "1", and the same version gives "0". The notice is shown only when the offer is
// newer.
INSTANTIATE_TEST_SUITE_P(Offers, VersionCheckAtStart,
                         ::testing::Values(VersionCase {"newerMajor", 1, 0, 0, "4", true},
                                           VersionCase {"newerMinor", 0, 1, 0, "3", true},
                                           VersionCase {"newerRevision", 0, 0, 1, "1", true},
                                           VersionCase {"sameVersion", 0, 0, 0, "0", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PostalCase {
    const char* name;
    const char* stored; // nullptr: no setting
    const char* expected;
    // When encrypted is false, the setting is written as plain text under the same name.
    bool encrypted = true;
};

class PostalCodeAtStart : public StartStepsTest, public ::testing::WithParamInterface<PostalCase> {};

TEST_P(PostalCodeAtStart, ComesFromTheEncryptedSetting)
{
    if (GetParam().stored)
        Registry::SaveSettingValue(ProgramSettings::PlParameter, QString::fromUtf8(GetParam().stored),
                                   GetParam().encrypted ? kFileKey : QString());
    modDefinitions::PostalCode = QStringLiteral("vorher");
    start();
    EXPECT_EQ(modDefinitions::PostalCode, QString::fromUtf8(GetParam().expected));
}

// A decrypted value is taken as it is, blanks included. A missing setting, or plain text that does
// not decrypt, leaves the postal code empty, replacing "vorher".
INSTANTIATE_TEST_SUITE_P(Settings, PostalCodeAtStart,
                         ::testing::Values(PostalCase {"stored", "10115", "10115"},
                                           PostalCase {"storedWithBlanks", " 80331 ", " 80331 "},
                                           PostalCase {"missing", nullptr, ""},
                                           PostalCase {"notDecryptable", "10115", "", false},
                                           PostalCase {"notDecryptableHex", "0123456789ABCDEF", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartStepsTest, UnreadableGroupSelectionIsKeptBesideAndTheStartGoesOn)
{
    // Plain bytes that were never encrypted with the file key.
    const QByteArray damaged("nicht verschlüsselt");
    fvtest::writeBytes(modGroups::SelectionFile(), damaged);

    start();

    EXPECT_FALSE(fatalBoxShown(prompt)) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(loads, 1) << "the rest of the start runs";
    ASSERT_FALSE(window.calls.isEmpty());
    EXPECT_EQ(window.calls.last(), QStringLiteral("MDIForm_Activate"));
    EXPECT_FALSE(QFileInfo::exists(modGroups::SelectionFile()));
    EXPECT_FALSE(QFileInfo::exists(modGroups::GroupsFile())) << "no selection was taken";
    // The damaged file is moved into the system folder under a name starting
    // "SelectFV.dlq.beschaedigt-", with its bytes unchanged. Exactly one box text names it.
    const QStringList kept =
        QDir(Processes::GetSystemDir()).entryList({QStringLiteral("SelectFV.dlq.beschaedigt-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(fvtest::readBytes(Processes::GetSystemDir() + QLatin1Char('/') + kept.first()), damaged);
    EXPECT_EQ(prompt.texts().filter(kept.first()).size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(StartStepsTest, GroupSelectionThatCannotBeWorkedOnEndsTheStartWithTheFatalBox)
{
    // A sound selection file whose plain working copy is blocked by a folder:
    // the file is not damaged, so it is neither moved nor taken.
    const QString selection = modGroups::SelectionFile();
    writeSelection();
    QDir().mkpath(selection + QLatin1Char('1'));

    start();

    EXPECT_TRUE(fatalBoxShown(prompt)) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // Nothing after the failing step runs: the main window is not loaded, it receives no calls,
    // and the log stays empty.
    EXPECT_EQ(loads, 0) << "the rest of the start is skipped";
    EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_NE(frmStart::Instance(), nullptr) << "the splash window stays as the only window";
    // What ran before the failing step stays done.
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::Version, QString()), modFileOperationsPart2::RunningVersion());
    EXPECT_TRUE(QFileInfo::exists(selection));
}

TEST_F(StartStepsTest, ErrorOfALaterStepIsIgnoredAndTheStartGoesOn)
{
    // A stored postal code, an offered version 999.0.0 and a failing recent-files load: the steps
    // around the failure must still do their work.
    Registry::SaveSettingValue(ProgramSettings::PlParameter, QStringLiteral("10115"), kFileKey);
    writeConfiguration(QStringLiteral("999.0.0"));
    window.failRecentFiles = true;

    start();

    EXPECT_FALSE(fatalBoxShown(prompt));
    // No user on this computer yet: the welcome question, then the result of
    // a new installation's forms update are the only boxes.
    ASSERT_EQ(prompt.shown().size(), 2) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.shown().first().title.startsWith(QStringLiteral("Willkommen bei ")));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Formularabgleich beendet"));
    EXPECT_EQ(modDefinitions::PostalCode, QStringLiteral("10115"));
    // 999.0.0 is a newer major version than any running one of the checked form, so the status is
    // "4".
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("UpdateStatus"), QString()), QStringLiteral("4"));
    EXPECT_EQ(window.calls.last(), QStringLiteral("MDIForm_Activate")) << "the first activation still comes";
}

TEST_F(StartStepsTest, FailingIssuerSetup_LeavesTheWindowEnabled)
{
    // mVerlage throws error 9. The window is disabled first and must still end enabled.
    window.failIssuerSetup = true;
    start();
    const QStringList enabled = enabledCalls();
    ASSERT_FALSE(enabled.isEmpty());
    EXPECT_EQ(enabled.first(), QStringLiteral("Enabled:0"));
    EXPECT_EQ(enabled.last(), QStringLiteral("Enabled:1")) << window.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(window.calls.last(), QStringLiteral("MDIForm_Activate")) << "the start goes on";
}

TEST_F(StartStepsTest, SoundIssuerSetup_EndsWithTheWindowEnabled)
{
    start();
    const QStringList enabled = enabledCalls();
    ASSERT_FALSE(enabled.isEmpty());
    EXPECT_EQ(enabled.first(), QStringLiteral("Enabled:0"));
    EXPECT_EQ(enabled.last(), QStringLiteral("Enabled:1"));
}

TEST_F(StartStepsTest, LoginAttemptsOfAFormerRunStartAfresh)
{
    // A count of 2 left from before must be replaced by -1.
    modDefinitions::LoginAttempts = 2;
    start();
    EXPECT_EQ(modDefinitions::LoginAttempts, -1);
}

struct LookCase {
    const char* name;
    const char* caption;  // item 105; nullptr: missing
    const char* colour;   // item 55; nullptr: missing
    const char* expectedCaption;
    qint32 expectedColour;
};

class WindowLookAtStart : public StartStepsTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(WindowLookAtStart, LabelAndPanelFromTheConfigurationOrAsDesigned)
{
    const LookCase& c = GetParam();
    modFileOperationsPart2::LoadSystemData();
    // For each item: a given value is added to the configuration. A nullptr removes the item, but
    // only when the configuration has it.
    for (const auto& [item, value] : {std::pair {105, c.caption}, std::pair {55, c.colour}}) {
        if (value)
            SystemData.Add(QString::fromUtf8(value), item);
        else if (!clsDataCollection::IsMissing(modFileOperationsPart2::configItem(item)))
            SystemData.Remove(item, true);
    }
    modFileOperationsPart2::SaveSystemData();
    SystemData.Clear();

    start();
    EXPECT_EQ(window.label, QString::fromUtf8(c.expectedCaption));
    EXPECT_EQ(window.backColour, c.expectedColour);
}

// A missing caption keeps the designed "Entworfen". A missing colour gives 16777215. A given
// colour text "255" gives 255.
INSTANTIATE_TEST_SUITE_P(Items, WindowLookAtStart,
                         ::testing::Values(LookCase {"bothMissing", nullptr, nullptr, "Entworfen", 16777215},
                                           LookCase {"both", "Hinweis", "255", "Hinweis", 255},
                                           LookCase {"captionOnly", "Hinweis", nullptr, "Hinweis", 16777215}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartStepsTest, MainTwiceInOneProcess_ReloadsTheStores)
{
    // The first start sees configuration item 43 as "1.0.0" and no users.
    writeConfiguration(QStringLiteral("1.0.0"));
    start();
    ASSERT_EQ(loads, 1);
    EXPECT_EQ(modFileOperations::CountUsers(), 0);
    EXPECT_EQ(modFileOperationsPart2::configText(43), QStringLiteral("1.0.0"));

    // What another window changed on disk in between is what the second start finds.
    writeConfiguration(QStringLiteral("999.0.0"));
    // Between the starts, a new configuration and a local user are written to disk, and memory is
    // reset to one blank user. The second start must therefore read the disk again.
    fvtest::saveLocalUser(12, QStringLiteral("erika"), QStringLiteral("Erika"));
    StoreTables::SetUsersForTest({UserRecord {}});
    window.calls.clear();
    // Boxes of the second start are answered with Cancel.
    prompt.answer(platform::vbCancel);
    start();

    EXPECT_EQ(loads, 2);
    EXPECT_EQ(modFileOperations::CountUsers(), 1);
    EXPECT_EQ(modFileOperationsPart2::configText(43), QStringLiteral("999.0.0"));
    EXPECT_EQ(Registry::GetSettingValue(QStringLiteral("UpdateStatus"), QString()), QStringLiteral("4"));
    // Each start writes one line beginning "0001|", so two starts give two.
    int starts = 0;
    for (const QByteArray& line : logLines())
        starts += line.startsWith("0001|") ? 1 : 0;
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(enabledCalls().last(), QStringLiteral("Enabled:1"));
    // One user now: neither the welcome question, the local login nor a forms
    // update result the second time.
    EXPECT_EQ(prompt.shown().size(), 2) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

// Another user of a shared data folder puts a link or a pipe at the names of
// the stores. They are refused and kept; the user read only "Verlagsdaten
// nicht vorhanden." and was then invited to register anew over the office's
// stores, and the configuration's defaults went over its file at the end.
class RefusedStoresAtStart : public StartStepsTest, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(RefusedStoresAtStart, NameEachFileSayWhatStandsThereAndOfferNoRegistration)
{
    // The configuration, users and issuers stores, each planted over in the same way.
    const QStringList stores = {modFileOperationsPart2::SystemDataFile(), modFileOperations::UsersFile(),
                                VerlageFile()};
    std::vector<fvtest::Victim> victims;
    for (const QString& store : stores) {
        // For each store, a file with the store's name under home serves as the victim. plant puts
        // the parameter's entry kind at the store's path.
        const QString victim = path(QStringLiteral("home/") + QFileInfo(store).fileName());
        victims.push_back(fvtest::Victim::make(victim));
        ASSERT_TRUE(fvtest::plant(GetParam(), store, victim, victim + QStringLiteral(".neu")));
    }
    // The kind of entry planted, so the test can check afterwards that the start replaced none of
    // them.
    const char kind = fvtest::entryKind(stores.first());

    start();
    // What the end of the run saves.
    modFileOperationsPart2::SaveSystemData();

    QStringList boxes;
    QString instead;
    for (const platform::PromptRequest& r : prompt.shown()) {
        EXPECT_FALSE(r.title.startsWith(QStringLiteral("Willkommen bei"))) << r.text.toStdString();
        // The box whose title ends "keine Neuanmeldung möglich" is kept apart. Each store must
        // appear in it on a line starting "– ".
        if (r.title.endsWith(QStringLiteral("keine Neuanmeldung möglich")))
            instead = r.text;
        else
            boxes << r.text;
    }
    for (const QString& store : stores) {
        // Its own box, and a line in the one that offers no registration.
        EXPECT_TRUE(instead.contains(QStringLiteral("– ") + store)) << instead.toStdString();
        const QStringList told = boxes.filter(store);
        ASSERT_EQ(told.size(), 1) << store.toStdString() << ": " << prompt.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("An ihrer Stelle steht nicht die Datei des Programms")))
            << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(QStringLiteral("ein anderer Benutzer oder ein anderes Programm")))
            << told.first().toStdString();
        // Each store still holds the planted entry, and no victim file has changed.
        EXPECT_EQ(fvtest::entryKind(store), kind) << store.toStdString();
    }
    EXPECT_TRUE(prompt.texts().filter(VerlageFile()).first().startsWith(QStringLiteral("Verlagsdaten nicht vorhanden.")));
    for (const fvtest::Victim& v : victims)
        EXPECT_EQ(v.changes(), "") << v.path.toStdString();
    EXPECT_EQ(window.calls.last(), QStringLiteral("MDIForm_Activate")) << "the start goes on";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedStoresAtStart,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::Pipe),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// The office keeps the data folder itself in its shared folder (2770): another
// member of the group renamed it away and put a link to this user's home in
// its place. The start made the program's folders in the home and then ended
// with "Es fehlt eine wichtige Ressourcendatei"; now it makes nothing there,
// says what it found once, and ends, since nothing works without the folder.
TEST_F(StartStepsTest, DataFolderSwappedForALinkInTheOfficeFolderMakesNothingAndEndsAfterOneBox)
{
    // The data folder lies inside an office folder that is given mode 02770.
    const QString office = path(QStringLiteral("share/office"));
    const QString data = office + QStringLiteral("/Ferrovant");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(office).constData(), 02770), 0);
    // The configuration file in the program folder points the data path at the office folder.
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + data.toUtf8() + "\r\n");
    const fvtest::VictimFolder home = fvtest::VictimFolder::make(path(QStringLiteral("home")));
    // The real data folder is renamed to ".weg", and a link to the home folder takes its place.
    ASSERT_EQ(::rename(QFile::encodeName(data).constData(), QFile::encodeName(data + QStringLiteral(".weg")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(home.path).constData(), QFile::encodeName(data).constData()), 0);

    start();

    // Nothing was made in home, the program has ended without loading the main window, and the one
    // box names the data path in „“ quotes. The link is left in place.
    EXPECT_EQ(home.changes(), std::string());
    EXPECT_TRUE(modMain::ProgramEnded());
    EXPECT_EQ(loads, 0);
    ASSERT_EQ(prompt.shown().size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompt.texts().first().contains(QStringLiteral("„%1“").arg(data))) << prompt.texts().first().toStdString();
    EXPECT_EQ(fvtest::entryKind(data), 'l');
}

} // namespace

// The scheduled forms update at the end of the start, against a recording
// update run: who runs it, whether the result is told, what the due check asks.
struct ScheduledCase {
    // One case: the number of local users saved, the update-at-start setting, whether Shift is
    // held, the update runs expected, and whether the result box and the due question appear.
    const char* name;
    int users;
    const char* atStart;
    bool shift;
    int runs;
    bool resultTold;
    bool dueAsked;
};

class ScheduledUpdateAtStart : public StartStepsTest, public ::testing::WithParamInterface<ScheduledCase> {
protected:
    // Answers by title: the welcome question is cancelled, the due question declined.
    class TitlePrompt final : public platform::Prompt {
    public:
        // Registers itself as the prompt for as long as it lives.
        TitlePrompt() { platform::setPrompt(this); }
        ~TitlePrompt() override { platform::setPrompt(nullptr); }
        int ask(const platform::PromptRequest& request) override
        {
            titles << request.title;
            if (request.title.startsWith(QLatin1String("Willkommen bei")))
                return platform::vbCancel;
            if (request.title == QStringLiteral("Aktualität der Formulare prüfen"))
                return platform::vbNo;
            // Every other box gets the default answer for its style.
            return platform::defaultAnswer(request.style);
        }
        QStringList titles;
    };
};

TEST_P(ScheduledUpdateAtStart, RunsOrChecksAsTheSettingAndShiftSay)
{
    const ScheduledCase& c = GetParam();
    for (int i = 0; i < c.users; ++i)
        fvtest::saveLocalUser(20 + i, QStringLiteral("nutzer%1").arg(i), QStringLiteral("Vorname"));
    // Memory holds one blank user, so the start must read the saved users from disk.
    StoreTables::SetUsersForTest({UserRecord {}});
    // The version of this run is already known, so the defaults keep the setting.
    Registry::SaveSettingValue(ProgramSettings::Version, modFileOperationsPart2::RunningVersion(), QString());
    Registry::SaveSettingValue(ProgramSettings::UpdateFormsAtStart, QString::fromUtf8(c.atStart), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormSilent, QStringLiteral("0"), QString());
    // Silent mode off, update mode 3, and an old last-update date, so a due check has something to
    // ask about.
    Registry::SaveSettingValue(ProgramSettings::AutoFormUpdate, QStringLiteral("3"), QString());
    Registry::SaveSettingValue(ProgramSettings::AutoFormDate, QStringLiteral("01.01.2000"), QString());

    // Every update run succeeds.
    struct CountedRuns final : fvtest::FormsWindowDefaults {
        int runs = 0;
        modMain::AutoUpdateOutcome AutoFormUpdate(modMain::ProgressParts*) override
        {
            ++runs;
            modMain::AutoUpdateOutcome outcome;
            outcome.listExamined = true;
            outcome.succeeded = true;
            return outcome;
        }
    };
    CountedRuns forms;
    int& runs = forms.runs;
    // Held in a unique_ptr so the registration ends right after the start and before the checks.
    auto formsRegistered = std::make_unique<platform::RegisteredRoles<modMain::FormsWindow>>(&forms);
    TitlePrompt titles;
    // Shift is held, or not, for the whole start.
    platform::ScopedKeyState keys(c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    start();
    formsRegistered.reset();

    EXPECT_EQ(runs, c.runs) << titles.titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.titles.contains(QStringLiteral("Formularabgleich beendet")), c.resultTold);
    EXPECT_EQ(titles.titles.contains(QStringLiteral("Aktualität der Formulare prüfen")), c.dueAsked);
    // The start leaves the update-at-start setting as it was written.
    EXPECT_EQ(Registry::GetSettingValue(ProgramSettings::UpdateFormsAtStart, QString()), QString::fromUtf8(c.atStart));
}

// Shift stops both the update run and the due question. With users, "1" runs the update once
// without telling the result, and "0" asks the due question instead. With no users and "0", the
// update runs and its result is told.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScheduledUpdateAtStart,
    ::testing::Values(ScheduledCase {"oneUser_updateAtStart", 1, "1", false, 1, false, false},
                      ScheduledCase {"oneUser_updateAtStart_shift", 1, "1", true, 0, false, false},
                      ScheduledCase {"oneUser_dueCheck", 1, "0", false, 0, false, true},
                      ScheduledCase {"oneUser_dueCheck_shift", 1, "0", true, 0, false, false},
                      ScheduledCase {"twoUsers_dueCheck", 2, "0", false, 0, false, true},
                      ScheduledCase {"newInstallation_tellsTheResult", 0, "0", false, 1, true, false},
                      ScheduledCase {"newInstallation_shift", 0, "1", true, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace start_steps_test
