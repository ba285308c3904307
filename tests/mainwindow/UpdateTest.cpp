// The program update: which record the notice and its actions read, the
// notice's buttons, and what actions 1, 3 and 4 run.
#include "MainWindowFixture.h"
#include "OrderStandIns.h"
#include "RecordingPage.h"
#include "support/CasePrinter.h"

#include "mainwindow/UpdateController.h"

#include "server/ServerState.h"
#include "startup/ModIsAdminstrator.h"
#include "startup/modLog.h"
#include "support/BrowserRecorder.h"
#include "updatenotice/UpdateNoticeControl.h"

#include "platform/Folders.h"
#include "platform/Paths.h"

#include <QAction>
#include "platform/ProgramSettings.h"
#include "startup/Registry.h"

#include <QAbstractButton>
#include <QTest>
#include <QThread>
#include <QLabel>

#include <optional>

namespace fvtest::update_test {
namespace {

// Starts the main window over the demo data with "/IDH~1~", swaps in recorders for page windows,
// the browser, the administrator answer and the quota move, and adds records 601 to 605 plus 16. A
// test sets UpdateState and CommandLine, fires a notice action or a click, and then reads back the
// notice's labels and visible buttons, the recorded pages and boxes, the quota moves and the log's
// 0400 lines. UpdateProgramName checks the rule for item 599 with no window, and
// UpdateControllerAlone runs UpdateController against StandInWindow to see the order of moving
// forms, asking, starting and closing.
class UpdateTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Opened pages land in `pages`, where the tests read each page's url, caption, modal and
        // sync flags.
        pageWindows = std::make_unique<RecordingPages>(&pages);
        browser.emplace(browsers);
        // The check answers with the `administrator` field as it stands when asked, and TearDown
        // sets the hook back to nullptr.
        ModIsAdminstrator::setAdministratorCheck(&administratorCheck);
        writeDemo();
        // start() may give nullptr, so every test asserts w before it touches the window.
        w = start({QStringLiteral("/IDH~1~")});
        // After the start, which registers the real one.
        quotaMove.emplace([this](qint32 id, qint32 count, bool quiet) {
            // A move of id -1 and count -1 that is not quiet is noted as "-1 -1 0".
            moves << QStringLiteral("%1 %2 %3").arg(id).arg(count).arg(quiet);
        });
        // Each record names its own number in the text and the page.
        for (qint32 n = 601; n <= 605; ++n)
            SystemData.Add(QStringLiteral("Neu %1 | Text %1 | Zweiter %1 | https://update.example/%1 | Dritter %1 | Hilfe %1")
                               .arg(n),
                           n);
        // Record 16 is the web address that the failed-start box sends the user to.
        SystemData.Add(QStringLiteral("https://www.example/"), 16);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp, and UpdateState goes back to 0 so the next
        // test does not inherit this one's update state.
        quotaMove.reset();
        ModIsAdminstrator::setAdministratorCheck(nullptr);
        browser.reset();
        pageWindows.reset();
        UpdateState = 0;
        MainWindowTest::TearDown();
    }
    // Each call asks the controller for the form again rather than keeping a pointer.
    QWidget* notice() const { return w->qmbUpdate()->NoticeForm(); }
    // Looks up a label by its object name in the notice; the tests read lblMessage, lblText2 and
    // lblText3.
    QString noticeText(const char* name) const { return notice()->findChild<QLabel*>(QLatin1String(name))->text(); }
    // Collects the texts of the buttons that are not hidden, always in the order help, update,
    // move-and-update, close, so a case can compare one list whatever the layout.
    QStringList noticeButtons() const
    {
        QStringList shown;
        for (const char* name : {"cmdHelp", "cmdUpdate", "cmdMoveAndUpdate", "cmdClose"}) {
            auto* b = notice()->findChild<QAbstractButton*>(QLatin1String(name));
            if (!b->isHidden())
                shown << b->text();
        }
        return shown;
    }
    // Keeps only the log entries with code 0400; the update tests expect exactly one after each
    // action.
    QStringList logLines400() const
    {
        QStringList lines;
        for (const QByteArray& line : readBytes(modLog::LogFile()).split('\n'))
            if (line.startsWith("0400|"))
                lines << QString::fromLatin1(line);
        return lines;
    }
    // The script lands in the program folder, where the rule for item 599 looks for a name.
    void writeProgram(const QString& name, const QString& output)
    {
        writeProgramIn(platform::Folders::programFolder(), name, output);
    }
    // The generated script writes each argument it gets on its own line into `output`, so a test
    // can see how the command line was split.
    void writeProgramIn(const QString& folder, const QString& name, const QString& output)
    {
        const QString file = platform::joinPath(folder, name);
        // The folder is created first, because `name` may climb out of it, as with "../upd.sh".
        QDir().mkpath(folder);
        writeBytes(file, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                             .arg(output)
                             .toUtf8());
        // Owner-only read, write and execute; without the execute bit the script could not start
        // as a program.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    mdfMain* w = nullptr;
    bool administrator = false;
    // The test's answer to the administrator check.
    struct AdministratorAnswer final : ModIsAdminstrator::Check {
        explicit AdministratorAnswer(const bool& answer)
            : m_answer(answer)
        {
        }
        bool IsAdministrator() override { return m_answer; }
        // A reference rather than a copy, so a test that sets `administrator` after SetUp is
        // answered with the new value at the next check.
        const bool& m_answer;
    } administratorCheck {administrator};
    QList<ShownPage> pages;
    std::unique_ptr<RecordingPages> pageWindows;
    // Addresses opened in the browser, in the order they were opened.
    QStringList browsers;
    std::optional<fvtest::RecordedBrowser> browser;
    // One "id count quiet" string for each quota move, in the order the moves were made.
    QStringList moves;
    // Optional so it can be emplaced after start() and reset before the rest of TearDown.
    std::optional<ScriptedQuotaMove> quotaMove;
};

// `state` goes into UpdateState and `enableSwitch` adds /EnableUpdate. `noticeRecord` is the
// record whose fields 1, 2 and 4 the notice shows, and `actionRecord` is the one whose field 3
// action 3 opens.
struct RecordCase {
    const char* name;
    qint16 state;
    bool enableSwitch;
    qint32 noticeRecord;
    qint32 actionRecord;
};

class UpdateRecords : public UpdateTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(UpdateRecords, NoticeAndActionReadTheirRecords)
{
    ASSERT_TRUE(w);
    const RecordCase& c = GetParam();
    UpdateState = c.state;
    CommandLine = c.enableSwitch ? QStringLiteral("/IDH~1~ /EnableUpdate") : QStringLiteral("/IDH~1~");
    // Through the menu entry the table binds to the update controller.
    w->menuAction(QStringLiteral("msUpdate"))->trigger();
    ASSERT_TRUE(notice()->isVisible());
    EXPECT_TRUE(noticeText("lblMessage").startsWith(QStringLiteral("Text %1\r\n\r\n").arg(c.noticeRecord)));
    EXPECT_EQ(noticeText("lblText2"), QStringLiteral("Zweiter %1").arg(c.noticeRecord));
    EXPECT_EQ(noticeText("lblText3"), QStringLiteral("Dritter %1").arg(c.noticeRecord));
    // Action 3 hides the notice and opens one modal, non-sync page: the update information of
    // actionRecord.
    Q_EMIT w->qmbUpdate()->NoticeAction(3, 0);
    EXPECT_FALSE(notice()->isVisible());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first().url, QStringLiteral("https://update.example/%1").arg(c.actionRecord));
    EXPECT_EQ(pages.first().caption, QStringLiteral("Informationen zum Update "));
    EXPECT_TRUE(pages.first().modal);
    EXPECT_FALSE(pages.first().sync);
}

// State 4 alone uses 604 for both, and the switch moves only the notice to 605 while action 3
// still opens 604. State 0 with the switch shows 601, the same record as state 1.
INSTANTIATE_TEST_SUITE_P(States, UpdateRecords,
                         ::testing::Values(RecordCase {"major", 4, false, 604, 604},
                                           RecordCase {"majorWithSwitch", 4, true, 605, 604},
                                           RecordCase {"noneWithSwitch", 0, true, 601, 601},
                                           RecordCase {"revision", 1, false, 601, 601},
                                           RecordCase {"minor", 3, false, 603, 603}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(UpdateTest, AnEmptyRecordShowsNothing)
{
    ASSERT_TRUE(w);
    UpdateState = 0;
    CommandLine = QStringLiteral("/IDH~1~");
    // With state 0 and no switch, the label click leaves the notice hidden.
    w->updateController().lblUpdateInfo_Click();
    EXPECT_FALSE(notice()->isVisible());
}

// `record` is the text for 601, `buttons` the visible button texts in order, and `note` whether
// the message ends with the not-administrator note.
struct ButtonsCase {
    const char* name;
    bool administrator;
    const char* record;
    QStringList buttons;
    bool note;
};

class NoticeButtons : public UpdateTest, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(NoticeButtons, FollowTheAdministratorAndTheRecord)
{
    ASSERT_TRUE(w);
    const ButtonsCase& c = GetParam();
    administrator = c.administrator;
    UpdateState = 1;
    CommandLine = QStringLiteral("/IDH~1~");
    // Added under 601 after SetUp's own record; the per-case buttons show that this text is the
    // one read at state 1.
    SystemData.Add(QString::fromUtf8(c.record), 601);
    w->updateController().lblUpdateInfo_Click();
    EXPECT_EQ(noticeButtons(), c.buttons);
    const QString note = QStringLiteral("\r\n\r\nSie sind nicht als Administrator angemeldet. Auf Netzwerkclients kann "
                                        "Ferrovant nur unter Administratorrechten installiert werden.");
    EXPECT_EQ(noticeText("lblMessage").endsWith(note), c.note);
    // The advice to move bought forms into the quota appears for every case, administrator or not.
    EXPECT_TRUE(noticeText("lblMessage").contains(
        QStringLiteral("Übertragen Sie vor einem Update sicherheitshalber sämtliche gekauften Formulare in Ihr "
                       "Benutzerkontingent auf dem Ferrovant-Server.")));
}

// Only an administrator gets both update buttons and no note. The sixth field names the help
// button, and with only three fields the help text is "Hilfe im Browser öffnen".
INSTANTIATE_TEST_SUITE_P(
    Users, NoticeButtons,
    ::testing::Values(
        ButtonsCase {"user", false, "A|B|C|D|E|Anleitung", {QStringLiteral("Anleitung"), QStringLiteral("Schließen")}, true},
        ButtonsCase {"administrator",
                     true,
                     "A|B|C|D|E|Anleitung",
                     {QStringLiteral("Anleitung"), QStringLiteral("Update starten"),
                      QStringLiteral("Formulare ins Kontingent übertragen und Update starten"), QStringLiteral("Schließen")},
                     false},
        ButtonsCase {"threeFields", false, "A|B|C", {QStringLiteral("Hilfe im Browser öffnen"), QStringLiteral("Schließen")},
                     true}),
    [](const auto& i) { return std::string(i.param.name); });

// Which program an update would start is a rule on item 599 alone: a name in
// the running program's own folder, never a path, never the folder that the
// user-writable setting "InstallDir" names. Checked without a main window.
struct NameCase {
    const char* name;
    const char* item599; // nullptr leaves the item unset
    const char* expected; // below the program folder; "" when nothing may run
    const char* decoy = nullptr; // a program of this name below the root, where a bad rule would look
    bool inSettingsFolder = false; // the settings name another folder holding a program of that name
};

// " update.sh " trims to update.sh under the program folder, and missing.sh is named although
// absent. "../upd.sh" and "sub/upd.sh" give nothing even though a decoy sits where each would
// lead. With InstallDir naming "elsewhere", which holds update.sh, the result is still below the
// program folder.
const NameCase kNameCases[] = {
    {"unset", nullptr, ""},
    {"empty", "  ", ""},
    {"plainName", "update.sh", "update.sh"},
    {"trimmed", " update.sh ", "update.sh"},
    {"absentFileStillNamed", "missing.sh", "missing.sh"},
    {"parentFolder", "../upd.sh", "", "upd.sh"},
    {"subFolder", "sub/upd.sh", "", "program/sub/upd.sh"},
    {"backslash", "..\\upd.sh", ""},
    {"absolute", "/bin/true", ""},
    {"dot", ".", ""},
    {"dotDot", "..", ""},
    {"onlyInTheSettingsFolder", "update.sh", "update.sh", "elsewhere/update.sh", true},
};

class UpdateProgramName : public EnvironmentTest, public ::testing::WithParamInterface<NameCase> {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // The program folder sits one level below the test root, so a decoy written at the root is
        // where "../upd.sh" would point.
        platform::Folders::setProgramFolder(path(QStringLiteral("program")));
        QDir().mkpath(platform::Folders::programFolder());
        // Cleared so that item 599 is set only by the case itself.
        SystemData.Clear();
    }
    void TearDown() override
    {
        SystemData.Clear();
        // The install path and the program folder are reset so no later test inherits them.
        InstallPath.clear();
        platform::Folders::setProgramFolder(QString());
        EnvironmentTest::TearDown();
    }
};

TEST_P(UpdateProgramName, OnlyANameInTheProgramsOwnFolder)
{
    const NameCase& c = GetParam();
    if (c.item599)
        SystemData.Add(QString::fromUtf8(c.item599), 599);
    if (c.decoy)
        writeFile(QString::fromUtf8(c.decoy), QByteArrayLiteral("#!/bin/sh\n"));
    if (c.inSettingsFolder) {
        InstallPath = path(QStringLiteral("elsewhere"));
        // The global and the stored setting both name the other folder, so the rule could pick it
        // up from either one.
        Registry::SaveSettingValue(ProgramSettings::InstallDir, InstallPath, QString());
    }
    // An empty `expected` means UpdateProgramPath must return an empty QString.
    const QString expected = *c.expected
        ? platform::joinPath(platform::Folders::programFolder(), QString::fromUtf8(c.expected))
        : QString();
    EXPECT_EQ(UpdateController::UpdateProgramPath(), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, UpdateProgramName, ::testing::ValuesIn(kNameCases), fvtest::CaseName {});

// What the window does when the rule names no program, or one that is not there.
struct MissingCase {
    const char* name;
    qint16 action;
    const char* item599; // "" leaves the item unset
};

class MissingProgram : public UpdateTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingProgram, ShowsTheBoxLogsAndStartsNothing)
{
    ASSERT_TRUE(w);
    const MissingCase& c = GetParam();
    // Notes every program the window tries to start, so an empty list proves that nothing ran.
    RecordingShell shell;
    if (*c.item599)
        SystemData.Add(QString::fromUtf8(c.item599), 599);
    // A program of that name one folder up, where a path in the item would point.
    writeProgram(QStringLiteral("../upd.sh"), path(QStringLiteral("out.txt")));
    // The error box is answered OK in advance, so the handler goes on without a user.
    prompt.answer(platform::vbOK);
    const qsizetype before = prompt.shown().size();
    Q_EMIT w->qmbUpdate()->NoticeAction(c.action, 0);
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Update-Programm nicht gefunden. Update nicht möglich."));
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Fehler"));
    EXPECT_EQ(prompt.shown().last().icon(), int(platform::vbExclamation));
    EXPECT_TRUE(shell.programs.isEmpty());
    // No quota move either, even for action 4, so the missing program is caught before the forms
    // would be moved.
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_TRUE(w->isVisible());
    const QStringList log = logLines400();
    // Exactly one 0400 line, the not-found entry.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("UpdateProgram not found: ")));
}

// One case per branch: no name at all (moving the forms first) and a name
// whose file is missing; a rejected path takes the first branch.
const MissingCase kMissingCases[] = {
    {"unsetMove", 4, ""},
    {"absentFileStart", 1, "update.sh"},
    {"parentFolderStart", 1, "../upd.sh"},
};

INSTANTIATE_TEST_SUITE_P(Names, MissingProgram, ::testing::ValuesIn(kMissingCases), fvtest::CaseName {});

TEST_F(UpdateTest, TheProgramStartsWithTheCommandLineAsArgumentsAndTheWindowCloses)
{
    ASSERT_TRUE(w);
    const QString output = path(QStringLiteral("args.txt"));
    writeProgram(QStringLiteral("update.sh"), output);
    SystemData.Add(QStringLiteral(" update.sh "), 599);
    // A quoted part with a space and a semicolon, plus a shell-looking $(id). The output shows
    // each one reaches the program as one literal argument, with the quotes stripped and nothing
    // expanded.
    CommandLine = QStringLiteral("/IDH~1~ \"C:/mit Leer;zeichen\" $(id)");
    Q_EMIT w->qmbUpdate()->NoticeAction(4, 0);
    // Action 4 moves the forms once, with id -1, count -1 and not quiet, and the window then
    // hides.
    EXPECT_EQ(moves, QStringList {QStringLiteral("-1 -1 0")});
    EXPECT_FALSE(w->isVisible());
    // The program runs apart from the test, so its output file is polled every 20 ms for up to 5 s
    // until it is not empty.
    QElapsedTimer t;
    t.start();
    while (!QFileInfo(output).size() && t.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_EQ(QString::fromUtf8(readBytes(output)),
              QStringLiteral("/IDH~1~\nC:/mit Leer;zeichen\n$(id)\n"));
    const QStringList log = logLines400();
    ASSERT_EQ(log.size(), 1);
    // The log names the full path below the program folder, even though item 599 had spaces around
    // the name.
    EXPECT_TRUE(log.first().contains(QStringLiteral("After Start Update (")
                                     + platform::joinPath(platform::Folders::programFolder(), QStringLiteral("update.sh"))
                                     + QStringLiteral(") Result: ")));
    // A started program's result is not 0, unlike the failed start below.
    EXPECT_FALSE(log.first().contains(QStringLiteral("Result: 0")));
}

TEST_F(UpdateTest, ACancelledCloseQueryStartsNothing)
{
    ASSERT_TRUE(w);
    RecordingShell shell;
    writeProgram(QStringLiteral("update.sh"), path(QStringLiteral("args.txt")));
    SystemData.Add(QStringLiteral("update.sh"), 599);
    // A loaded form with a changed field lets the close query answer Cancel, which refuses the
    // close.
    click(*w, 0);
    w->PDFqmb()->docSetFieldValue(QStringLiteral("Vorname"), QStringLiteral("Erika"));
    prompt.answer(platform::vbCancel);
    Q_EMIT w->qmbUpdate()->NoticeAction(4, 0);
    // The forms went to the quota before the question.
    EXPECT_EQ(moves.size(), 1);
    EXPECT_TRUE(shell.programs.isEmpty());
    EXPECT_TRUE(w->isVisible());
    // The window stayed open, so the form is still loaded.
    EXPECT_TRUE(w->PDFqmb()->DocIsLoaded());
}

TEST_F(UpdateTest, AFailedStartShowsTheBoxOpensPage407AndEnds)
{
    ASSERT_TRUE(w);
    RecordingShell shell;
    // The shell reports a failure, and its `failure` text becomes the reason shown in the box.
    shell.succeed = false;
    writeProgram(QStringLiteral("update.sh"), path(QStringLiteral("args.txt")));
    SystemData.Add(QStringLiteral("update.sh"), 599);
    prompt.answer(platform::vbOK);
    Q_EMIT w->qmbUpdate()->NoticeAction(1, 0);
    ASSERT_EQ(shell.programs.size(), 1);
    ASSERT_FALSE(prompt.shown().isEmpty());
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Automatische Update nicht möglich"));
    // The path in the box joins InstallPath with the program name, and the address is record 16
    // from SetUp.
    EXPECT_EQ(prompt.shown().last().text,
              QStringLiteral("Die automatische Updatefunktion konnt nicht gestartet werden.\r\n\r\nGrund: ")
                  + shell.failure + QStringLiteral(" (") + platform::joinPath(InstallPath, QStringLiteral("update.sh"))
                  + QStringLiteral(")\r\n\r\nBitte installieren Sie die aktuelle Version des Programms von der Webseite "
                                   "https://www.example/.\r\n\r\n"));
    // Page 407 opens either in the browser or as a page window, and exactly one of the two
    // happens.
    EXPECT_EQ(browsers.size() + pages.size(), 1);
    const QStringList log = logLines400();
    ASSERT_EQ(log.size(), 1);
    // A failed start logs Result: 0, and the window still closes.
    EXPECT_TRUE(log.first().contains(QStringLiteral("Result: 0")));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(UpdateTest, TheLabelShowsAndItsClickOpensTheNotice)
{
    ASSERT_TRUE(w);
    UpdateState = 4;
    CommandLine = QStringLiteral("/IDH~1~");
    // Shows the label with its text, address and colour; its click then opens the notice for state
    // 4, which reads record 604.
    w->lblUpdateInfo(true, QStringLiteral("Neue Version"), QStringLiteral("https://update.example/604"), 0x8080FF);
    QLabel* label = w->label(QStringLiteral("lblUpdateInfo"));
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), QStringLiteral("Neue Version"));
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(notice()->isVisible());
    EXPECT_TRUE(noticeText("lblMessage").startsWith(QStringLiteral("Text 604")));
    w->msUpdate(true, QStringLiteral("&Update auf Version 2.0"));
    QAction* entry = w->menuAction(QStringLiteral("msUpdate"));
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_EQ(entry->text(), QStringLiteral("&Update auf Version 2.0"));
    // An empty text falls back to "&Update (Online)" while the entry stays shown.
    w->msUpdate(true, QString());
    EXPECT_EQ(entry->text(), QStringLiteral("&Update (Online)"));
}

// --- the controller against a stand-in window -----------------------------------------------

/// Notes each call the controller makes of the window, with the programs
/// started so far, so that the order of asking, starting and closing shows.
class StandInWindow final : public UpdateController::Window {
public:
    // Keeps references to the shell and the call list, so both must outlive this window. Each note
    // counts shell.programs at the moment of the call.
    explicit StandInWindow(const RecordingShell& shell, QStringList& calls)
        : m_shell(shell)
        , m_calls(calls)
    {
    }
    // Gives no menu entry for any name.
    QAction* menuAction(const QString&) const override { return nullptr; }
    // Answers with closeAllowed, so a case can refuse the close and check that no program starts.
    bool mayClose() override
    {
        m_calls << QStringLiteral("query after %1 start(s)").arg(m_shell.programs.size());
        return closeAllowed;
    }
    void closeWithoutQuery() override
    {
        m_calls << QStringLiteral("close after %1 start(s)").arg(m_shell.programs.size());
    }

    bool closeAllowed = true;

private:
    const RecordingShell& m_shell;
    QStringList& m_calls;
};

// `calls` lists the expected notes in order; an empty list means the action reaches neither the
// window nor the quota.
struct StandInCase {
    const char* name;
    qint16 action;
    bool closeAllowed;
    std::vector<const char*> calls;
};

class UpdateControllerAlone : public EnvironmentTest, public ::testing::WithParamInterface<StandInCase> {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // Moves are noted with the start count too, so their place before the query and the start
        // shows.
        quotaMove.emplace([this](qint32, qint32, bool) {
            calls << QStringLiteral("move after %1 start(s)").arg(shell.programs.size());
        });
        // An empty script named update.sh in the program folder, with item 599 naming it, gives
        // the rule a program to find.
        const QString program = platform::joinPath(platform::Folders::programFolder(), QStringLiteral("update.sh"));
        QDir().mkpath(platform::Folders::programFolder());
        writeBytes(program, QByteArrayLiteral("#!/bin/sh\n"));
        SystemData.Add(QStringLiteral("update.sh"), 599);
    }
    void TearDown() override
    {
        SystemData.Clear();
        quotaMove.reset();
        EnvironmentTest::TearDown();
    }

    RecordingShell shell;
    QStringList calls;
    std::optional<ScriptedQuotaMove> quotaMove;
};

TEST_P(UpdateControllerAlone, AsksTheWindowOnceBeforeTheStartAndClosesItWithoutAskingAgain)
{
    const StandInCase& c = GetParam();
    StandInWindow window(shell, calls);
    window.closeAllowed = c.closeAllowed;
    QWidget parent;
    auto* label = new QLabel(&parent);
    // The controller is built around StandInWindow instead of a main window; the label and notice
    // are children of `parent` and go with it.
    UpdateController controller(&parent, window, label, createUpdateNotice(&parent));
    controller.qmbUpdate_NoticeAction(c.action, 0);
    QStringList expected;
    for (const char* call : c.calls)
        expected << QString::fromLatin1(call);
    EXPECT_EQ(calls, expected);
    // A program starts only in the cases whose window closes after one start.
    EXPECT_EQ(shell.programs.size(), expected.contains(QStringLiteral("close after 1 start(s)")) ? 1 : 0);
}

// Action 1 asks, then starts, then closes; action 4 moves the forms first; a refused query stops
// before any start; action 2 does nothing here.
const StandInCase kStandInCases[] = {
    {"update", 1, true, {"query after 0 start(s)", "close after 1 start(s)"}},
    {"moveThenUpdate", 4, true, {"move after 0 start(s)", "query after 0 start(s)", "close after 1 start(s)"}},
    {"updateRefusedByTheWindow", 1, false, {"query after 0 start(s)"}},
    {"moveThenUpdateRefusedByTheWindow", 4, false, {"move after 0 start(s)", "query after 0 start(s)"}},
    {"noUpdateAction", 2, true, {}},
};

INSTANTIATE_TEST_SUITE_P(Actions, UpdateControllerAlone, ::testing::ValuesIn(kStandInCases), fvtest::CaseName {});

} // namespace
} // namespace fvtest::update_test
