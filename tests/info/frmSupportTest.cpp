// The support window's buttons, headless through the seams.
#include "info/frmSupport.h"

#include "datastore/ProgramState.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RegistryStore.h"
#include "startup/FormsUpdate.h"
#include "startup/MainWindowRoles.h"
#include "startup/SupportReport.h"
#include "support/MailMessage.h"
#include "support/RoleDefaults.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace frm_support_test {

namespace {

class RecordingSurface : public fvtest::MenuCommandsDefaults, public fvtest::FormsListDefaults {
public:
    QStringList calls;
    QList<FormsListRow> rows;
    QList<FormsListRow> FormsListRows() const override { return rows; }
    void mStoerungsmeldung_Click() override { calls << QStringLiteral("status"); }
    void mInternetInfo_Click() override { calls << QStringLiteral("internet"); }
    void mAcrobatInfo_Click() override { calls << QStringLiteral("viewer"); }
};

class SupportTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // These paths are set before any frmSupport is built, because the tests read labels right
        // after construction that depend on them; the work-folder test shows the label following
        // whatever DataPath and ConfigDataPath hold when a window is made.
        DataPath = path(QStringLiteral("data"));
        ProgramName = QStringLiteral("Ferrovant");
        // An empty ConfigDataPath makes the work-folder label name no base folder, which the first
        // half of the work-folder test expects.
        ConfigDataPath.clear();
        forms = DataPath + QStringLiteral("/Formulare");
        QDir().mkpath(forms);
        // Clears system data so items left by an earlier test cannot reach this one; item 20 is
        // then added fresh.
        SystemData.Clear();
        // Registers `restart` as the Restart role; keeping the registration in a unique_ptr lets
        // TearDown drop it first, in the reverse of SetUp's order.
        restartRole = std::make_unique<platform::RegisteredRoles<SupportServices::Restart>>(&restart);
        // Port 0 lets the system pick a free port; the assertion ends the test at once if
        // listening fails, since later checks assume the server is reachable.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        SystemData.Add(QStringLiteral("http://127.0.0.1:%1/fv").arg(server.serverPort()), 20);
    }
    void TearDown() override
    {
        restartRole.reset();
        SystemData.Clear();
        // Empties the users table that the status-mail test fills, so later tests start without
        // users.
        StoreTables::SetUsersForTest({});
        DataPath.clear();
        EnvironmentTest::TearDown();
    }
    /// The forms server stops answering.
    void stopServer() { server.close(); }
    // Writes `bytes` to a file of that name in the forms folder and returns its full path; the
    // default content "form" lets renewal tests compare contents before and after.
    QString form(const QString& name, const QByteArray& bytes = "form")
    {
        const QString file = forms + QLatin1Char('/') + name;
        fvtest::writeBytes(file, bytes);
        return file;
    }

    // Full path of the Formulare folder under DataPath; the work-folder label and the renewal
    // tests compare against it.
    QString forms;
    // The tests never read from or write to this server; whether its port listens is the only
    // thing they change.
    QTcpServer server;
    RecordingSurface surface;
    // Registers `surface` as both MenuCommands and FormsList for the fixture's lifetime; it is
    // declared after `surface`, so it is built after it and destroyed before it.
    MainWindow::ScopedRoles<MainWindow::MenuCommands, MainWindow::FormsList> registered{&surface};
    // Records each message box the window shows and gives scripted answers; tests read `shown()`
    // for titles, texts, icons and default buttons.
    fvtest::ScriptedPrompt prompt;
    // Counts restart requests through CountedRestart; renewal tests expect it to stay 0 until
    // queued events run.
    int restarts = 0;
    /// Counts the restarts the window asks for.
    struct CountedRestart final : SupportServices::Restart {
        // Bound to the fixture's `restarts`, which is declared earlier and so is initialised
        // before `restart` takes the reference.
        int& count;
        explicit CountedRestart(int& c)
            : count(c)
        {
        }
        // Each request adds one and restarts nothing, so a test sees how many restarts the window
        // asked for and when.
        void RestartProgram() override { ++count; }
    } restart {restarts};
    // Held by pointer so TearDown can drop the registration at a point it chooses.
    std::unique_ptr<platform::RegisteredRoles<SupportServices::Restart>> restartRole;
};

/// A viewer search that records the window it was asked for.
struct RecordedViewerSearch final : SupportServices::ViewerSearch {
    // Stays null until a search is asked for; afterwards it holds the window that passed itself as
    // owner.
    QWidget* searchedFor = nullptr;
    void ShowViewerInstallations(QWidget* owner) override { searchedFor = owner; }
};

/// A support report whose writing the test decides: `write` runs, then
/// `error` is returned.
class ScriptedReport final : public SupportServices::ReportWriter {
public:
    // `m_role` registers this object as the ReportWriter for as long as it lives, so declaring a
    // ScriptedReport in a test is enough for the window to use it.
    explicit ScriptedReport(qint32 error, QString file = QString(), QByteArray bytes = QByteArray())
        : m_error(error)
        , m_file(std::move(file))
        , m_bytes(std::move(bytes))
        , m_role(this)
    {
    }
    // Writes the scripted bytes only when a file was given, then returns the scripted code;
    // ScriptedReport(61) writes nothing and returns 61, which the window reports as "Fehler 61".
    qint32 WriteSupportReport() override
    {
        if (!m_file.isEmpty())
            fvtest::writeBytes(m_file, m_bytes);
        return m_error;
    }

private:
    qint32 m_error;
    QString m_file;
    QByteArray m_bytes;
    // Declared last, so it is built after the fields it serves and unregistered before they are
    // destroyed.
    platform::RegisteredRoles<SupportServices::ReportWriter> m_role;
};

// Checks captions and tooltips, and that a window built without a viewer search or report writer
// disables buttons 2, 4 and 6; with both registered, the second window enables buttons 2 and 6.
TEST_F(SupportTest, ButtonsCaptionsAndStates)
{
    {
        // The fixture registers no viewer search and no report writer, so this window shows the
        // default enabled states.
        frmSupport window;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Support-Funktionen"));
        EXPECT_EQ(window.lblAcrobat->text(), QStringLiteral("PDF-Viewer"));
        EXPECT_EQ(window.cmdSupport[9]->text(), QStringLiteral("Nummer der geladenen PDF-Viewer-Version"));
        EXPECT_EQ(window.cmdSupport[0]->toolTip(),
                  QStringLiteral("Anzeige der vergangenen Programm- und Benutzeraktivitäten"));
        // Button 7, the one the renewal tests click, has an empty tooltip.
        EXPECT_TRUE(window.cmdSupport[7]->toolTip().isEmpty());
        // The program runs on Linux: no text of the window names another system.
        EXPECT_EQ(window.Label2->text(), QStringLiteral("System"));
        EXPECT_EQ(window.cmdSupport[5]->text(), QStringLiteral("System&informationen"));
        for (QLabel* label : window.findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QStringLiteral("Windows"))) << label->text().toStdString();
        // Ten buttons, indices 0 to 9; for each one the caption, the tooltip and the static
        // Description are checked.
        for (int i = 0; i < 10; ++i) {
            for (const QString& text :
                 {window.cmdSupport[i]->text(), window.cmdSupport[i]->toolTip(), frmSupport::Description(i)})
                EXPECT_FALSE(text.contains(QStringLiteral("Windows"))) << i << ": " << text.toStdString();
        }
        // Only 2, 4 and 6 start disabled: i = 4 expects false, i = 5 expects true.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(window.cmdSupport[i]->isEnabled(), i != 2 && i != 4 && i != 6) << i;
        // Enabled by hand so its click handler runs; that handler only reports that repair is not
        // possible.
        window.cmdSupport[4]->setEnabled(true);
        window.cmdSupport[4]->click();
        // Exactly one box, so the repair click shows nothing else.
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Reparatur nicht möglich"));
        EXPECT_EQ(prompt.shown().first().text, QStringLiteral("Reparaturvorgang zur Zeit nicht möglich.\r\n"
                                                              "Bitte installieren Sie das Programm aus dem Internet "
                                                              "erneut."));
    }
    // The search and the report writer (which returns 0) must be registered before the window is
    // built to enable buttons 2 and 6.
    RecordedViewerSearch search;
    const platform::RegisteredRoles<SupportServices::ViewerSearch> searchRole(&search);
    const ScriptedReport report(0);
    frmSupport window;
    EXPECT_TRUE(window.cmdSupport[2]->isEnabled());
    EXPECT_TRUE(window.cmdSupport[6]->isEnabled());
    window.cmdSupport[2]->click();
    // The window passes itself as the owner of the viewer list.
    EXPECT_EQ(search.searchedFor, &window);
    EXPECT_TRUE(window.cmdSupport[2]->isEnabled());
    // Buttons 8 and 9 forward to the main window's internet and viewer commands; `calls` records
    // them in click order.
    window.cmdSupport[8]->click();
    window.cmdSupport[9]->click();
    EXPECT_EQ(surface.calls, (QStringList{QStringLiteral("internet"), QStringLiteral("viewer")}));
}

// The label names the forms folder and mentions ConfigDataPath as its base only when that path is
// set.
TEST_F(SupportTest, WorkFolderWithAndWithoutABaseFolder)
{
    {
        frmSupport window;
        EXPECT_EQ(window.lblWorkDir->text(), QStringLiteral("Vorlagenverzeichnis: \n") + forms);
    }
    // Set before the second window is built; it is cleared again at the end, although SetUp also
    // clears it.
    ConfigDataPath = QStringLiteral("/srv/ferrovant");
    frmSupport window;
    EXPECT_EQ(window.lblWorkDir->text(), QStringLiteral("Vorlagenverzeichnis (Basis /srv/ferrovant): \n") + forms);
    ConfigDataPath.clear();
}

// lblInfo shows the Description of whichever button the pointer entered; a mouse move over the
// window background or over lblInfo clears it.
TEST_F(SupportTest, HoverShowsTheButtonsDescriptionAndTheBackgroundEmptiesIt)
{
    frmSupport window;
    // Sending Enter directly runs the hover handling without a shown window or a real pointer.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(window.cmdSupport[0], &enter);
    EXPECT_EQ(window.lblInfo->text(),
              QStringLiteral("Die Log-Datei enthält Infomationen über viele Arbeitsschritte von Ferrovant."));
    QCoreApplication::sendEvent(window.cmdSupport[1], &enter);
    EXPECT_EQ(window.lblInfo->text(),
              QStringLiteral("Bezeichnungen und interne ID-Nummern der geladenen Formularvorlagen."));
    // A move at (2, 2) sent to the window itself with no button pressed counts as the background.
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_TRUE(window.lblInfo->text().isEmpty());
    QCoreApplication::sendEvent(window.cmdSupport[9], &enter);
    EXPECT_TRUE(window.lblInfo->text().contains(QStringLiteral("PDF-Viewer-Version")));
    // The same kind of move sent to lblInfo also clears the text, so pointing at the description
    // does not keep it.
    QMouseEvent overInfo(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.lblInfo, &overInfo);
    EXPECT_TRUE(window.lblInfo->text().isEmpty());
}

// While the server at item 20 listens, button 3 reaches the main window's status command with no
// box; after stopServer it shows an explanation and calls nothing.
TEST_F(SupportTest, ServerStatusWithoutAConnectionExplainsAndWithOneOpensTheStatusPage)
{
    frmSupport window;
    window.cmdSupport[3]->click();
    EXPECT_EQ(surface.calls, QStringList{QStringLiteral("status")});
    EXPECT_TRUE(prompt.shown().isEmpty());
    stopServer();
    window.cmdSupport[3]->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Serverstatus nicht verfügbar"));
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Um den Serverstatus abzufragen bedarf es einer Internetverbindung.\r\n\r\n"
                             "Zur Zeit ist keine Verbindung zum Internet verfügbar. Bitte prüfen oder aktivieren Sie "
                             "Ihre Verbindung zum Internet."));
    // Still only the first "status" entry: the second click did not reach the main window.
    EXPECT_EQ(surface.calls.size(), 1);
}

// Fills the forms folder with a listed form, two number-named files, an unlisted file, a file in
// EigeneFormulare and a symlink to a file outside the folder; the forms list names four of them,
// and renewal must leave all of these as they were.
class RenewalTest : public SupportTest {
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        listed = form(QStringLiteral("Mietvertrag.fvf"));
        zeros = form(QStringLiteral("0042.fvf"));
        number = form(QStringLiteral("42.fvf"));
        notes = form(QStringLiteral("notes.fvf"));
        // The file lies in a subfolder, so `left()` lists "EigeneFormulare" rather than 7.fvf.
        own = DataPath + QStringLiteral("/Formulare/EigeneFormulare/7.fvf");
        fvtest::writeBytes(own, "own");
        outside = path(QStringLiteral("elsewhere/keep.fvf"));
        fvtest::writeBytes(outside, "outside");
        link = forms + QStringLiteral("/Verweis.fvf");
        // QFile::link makes a symbolic link here; the assertion stops the test if it can't, since
        // later checks read through the link.
        ASSERT_TRUE(QFile::link(outside, link));
        // Each row gives a caption, a number and a file; the link row and the outside row reach
        // the same bytes by different paths.
        surface.rows = {{QStringLiteral("Mietvertrag"), 0, listed},
                        {QStringLiteral("Verweis"), 1, link},
                        {QStringLiteral("Fremd"), 2, outside},
                        {QStringLiteral("Eigen"), 3, own}};
    }
    // Sorted names of the files, system entries (including broken symlinks) and subfolders
    // directly in the forms folder, without . and ..; comparing two calls shows any deletion or
    // addition.
    QStringList left() const
    {
        return QDir(forms).entryList(QDir::Files | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString listed, zeros, number, notes, own, outside, link;
};

// With the server closed, button 7 warns and asks nothing; the folder stays unchanged and no
// restart is counted.
TEST_F(RenewalTest, WithoutAConnectionNothingIsDeleted)
{
    stopServer();
    const QStringList before = left();
    frmSupport window;
    window.cmdSupport[7]->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Formularvorlagen erneuern nicht möglich"));
    // The expected ending includes the trailing space after the last sentence.
    EXPECT_TRUE(prompt.shown().first().text.endsWith(QStringLiteral("Verbindung zum Internet. ")));
    EXPECT_EQ(left(), before);
    // Runs queued events, so a restart posted by the click would be counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 0);
}

// No answer is scripted, so the prompt's default is used and nothing is renewed; the warning names
// the forms folder between blank lines and has default button 1.
TEST_F(RenewalTest, AnsweringNoDeletesNothing)
{
    const QStringList before = left();
    frmSupport window;
    window.cmdSupport[7]->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Warnung vor Formularverlust"));
    EXPECT_EQ(prompt.shown().first().defaultButton(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("\r\n\r\n") + DataPath
                                                     + QStringLiteral("/Formulare\r\n\r\ngelöscht.")));
    EXPECT_EQ(left(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 0);
}

// After a yes the renewal runs once through the registered FormsWindow; its outcome of 2 loaded
// and failed appears in a summary box, no file in the folder changes, the dialog is accepted, and
// the restart waits for the event loop.
TEST_F(RenewalTest, YesLoadsTheFormsAgainDeletesNothingAndStartsAgain)
{
    // The forms window loads what arrives whole over the old files; here one
    // form fails, and every file the folder held must still be there.
    const QStringList before = left();
    const QByteArray listedBytes = fvtest::readBytes(listed);
    // Two forms arrive and one fails; the folder's files are looked at meanwhile.
    struct Renewal final : fvtest::FormsWindowDefaults {
        explicit Renewal(std::function<QStringList()> files)
            : left(std::move(files))
        {
        }
        modMain::AutoUpdateOutcome RenewForms(modMain::ProgressParts*) override
        {
            ++renewals;
            // This snapshot shows whether anything was deleted before the renewal ran.
            filesWhileRenewing = left();
            modMain::AutoUpdateOutcome o;
            o.loaded = 2;
            o.listExamined = true;
            o.succeeded = false;
            return o;
        }
        std::function<QStringList()> left;
        int renewals = 0;
        QStringList filesWhileRenewing;
    } renewal([this] { return left(); });
    // These references stay usable after the registration is dropped, because `renewal` itself
    // lives until the test ends.
    const int& renewals = renewal.renewals;
    const QStringList& filesWhileRenewing = renewal.filesWhileRenewing;
    // Reset right after the click, so the fake is registered only for that click.
    auto registered = std::make_unique<platform::RegisteredRoles<modMain::FormsWindow>>(&renewal);
    // Answers yes to the loss warning, the first box.
    prompt.answer(platform::vbYes);
    frmSupport window;
    window.cmdSupport[7]->click();
    registered.reset();
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(filesWhileRenewing, before) << "nothing is deleted before the downloads";
    EXPECT_EQ(left(), before);
    EXPECT_EQ(fvtest::readBytes(listed), listedBytes);
    EXPECT_EQ(fvtest::readBytes(outside), QByteArray("outside"));
    EXPECT_EQ(fvtest::readBytes(own), QByteArray("own"));
    // Two boxes: the warning and the summary.
    ASSERT_EQ(prompt.shown().size(), 2);
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Formularvorlagen erneuern"));
    // The 2 in the text comes from `o.loaded`.
    EXPECT_TRUE(prompt.shown().last().text.startsWith(QStringLiteral("Es wurden 2 Formulare erneuert.")));
    EXPECT_TRUE(prompt.shown().last().text.contains(QStringLiteral("behalten ihre bisherige Datei")));
    // The dialog is accepted even though the outcome reported failure.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The restart is queued rather than run inside the click.
    EXPECT_EQ(restarts, 0) << "the start runs once the window's modal display has ended";
    QCoreApplication::processEvents();
    EXPECT_EQ(restarts, 1);
}

// The report is written to Fvl/FVF.rsl by the scripted writer and wrapped into Fvl/FVF.eml from
// the user's address; the shell gets the file path, the user's password and bank fields stay out,
// and the file outlives the window.
TEST_F(SupportTest, StatusMailKeepsTheReportInTheMailFileWhichOutlivesTheWindow)
{
    // One user with a mail address, a password hash and bank text; only the address may reach the
    // mail.
    UserRecord user = UserRecord::empty();
    user.UserID = 5;
    user.EMail = QStringLiteral("anna@example.de");
    user.Password = QStringLiteral("pbkdf2-sha256$600000$c2FsdA$aGFzaA");
    user.BankText1 = QStringLiteral("DE02120300000000202051");
    StoreTables::SetUsersForTest({user});
    // Item 22 holds the support address; without it the window refuses to send, as a later test
    // shows.
    SystemData.Add(QStringLiteral("support@example.de"), 22);
    // The report bytes are Latin-1 encoded; the parsed mail body must read "Grüße", so the
    // encoding survives into the mail.
    const ScriptedReport report(0, DataPath + QStringLiteral("/Fvl/FVF.rsl"),
                                "Statusbericht: Gr\xfc\xdf"
                                "e, alles gut");
    fvtest::RecordingShell shell;
    // Read before any window exists, because MailFile is static.
    const QString mailFile = frmSupport::MailFile();
    {
        frmSupport window;
        window.cmdSupport[6]->click();
        EXPECT_TRUE(mailFile.endsWith(QStringLiteral("/Fvl/FVF.eml")));
        const QByteArray mail = fvtest::readBytes(mailFile);
        EXPECT_TRUE(mail.contains("From: <anna@example.de>"));
        EXPECT_TRUE(mail.contains("Subject: Statusreport Ferrovant von anna@example.de"));
        // The report's umlauts reach support as written.
        const fvtest::ParsedMail parsed = fvtest::parseMail(mail);
        EXPECT_TRUE(parsed.problems.isEmpty()) << parsed.problems.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(parsed.body.contains(QStringLiteral("Statusbericht: Grüße, alles gut"))) << parsed.body.toStdString();
        // None of the user's password or bank values appear anywhere in the raw mail.
        for (const char* secret : {"pbkdf2", "aGFzaA", "DE02120300000000202051"})
            EXPECT_FALSE(mail.contains(secret)) << secret;
        // Exactly one program is started, and its arguments pass the file path, never the report
        // text itself.
        ASSERT_EQ(shell.programs.size(), 1);
        for (const QString& argument : shell.programs.first())
            EXPECT_FALSE(argument.contains(QStringLiteral("Statusbericht"))) << argument.toStdString();
        EXPECT_TRUE(shell.programs.first().contains(mailFile));
        // A second mail writes the same file again.
        window.cmdSupport[6]->click();
        // The second click starts the shell again and shows no box.
        EXPECT_EQ(shell.programs.size(), 2);
        EXPECT_TRUE(window.cmdSupport[6]->isEnabled());
        EXPECT_TRUE(prompt.shown().isEmpty());
    }
    // The mail program may read its attachment only when the message is sent.
    EXPECT_TRUE(fvtest::readBytes(mailFile).contains("Statusbericht"));
}

// When the shell cannot start a mail program, the box repeats the shell's failure text and names
// the support address and the mail file, which still holds the report.
TEST_F(SupportTest, StatusMailWithoutAMailProgram_NamesTheAddressAndTheFileToAttach)
{
    SystemData.Add(QStringLiteral("support@example.de"), 22);
    const ScriptedReport report(0, DataPath + QStringLiteral("/Fvl/FVF.rsl"), "Bericht");
    fvtest::RecordingShell shell;
    // Makes RecordingShell report failure, with its text in `shell.failure`.
    shell.succeed = false;
    frmSupport window;
    window.cmdSupport[6]->click();
    ASSERT_EQ(prompt.shown().size(), 1);
    const QString text = prompt.shown().first().text;
    EXPECT_TRUE(text.contains(shell.failure)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("support@example.de"))) << text.toStdString();
    EXPECT_TRUE(text.contains(frmSupport::MailFile())) << text.toStdString();
    EXPECT_TRUE(fvtest::readBytes(frmSupport::MailFile()).contains("Bericht"));
    EXPECT_TRUE(window.cmdSupport[6]->isEnabled());
}

// Error 61 from the report writer stops the send before the shell; the box starts with the code in
// parentheses, and the button stays enabled for another try.
TEST_F(SupportTest, StatusMailWhoseReportCannotBeWritten_SaysSoAndSendsNothing)
{
    SystemData.Add(QStringLiteral("support@example.de"), 22);
    const ScriptedReport report(61);
    fvtest::RecordingShell shell;
    frmSupport window;
    window.cmdSupport[6]->click();
    EXPECT_TRUE(shell.programs.isEmpty());
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.startsWith(
        QStringLiteral("Der Statusreport konnte nicht geschrieben werden (Fehler 61):")));
    EXPECT_TRUE(window.cmdSupport[6]->isEnabled());
}

// Without item 22 the shell is never used and exactly one box with this text appears.
TEST_F(SupportTest, StatusMailWithoutASupportAddress_SaysSo)
{
    const ScriptedReport report(0);
    fvtest::RecordingShell shell;
    frmSupport window;
    window.cmdSupport[6]->click();
    EXPECT_TRUE(shell.programs.isEmpty());
    EXPECT_EQ(prompt.texts(), QStringList{QStringLiteral("Für den Support ist keine E-Mail-Adresse eingerichtet. Der "
                                                         "Statusreport kann nicht gesendet werden.")});
}

// Button 5 shows frmSystemInfo with the readable report text and starts no program, even one named
// in the settings store that exists; GetKeyValue reads that store and empties the value for a
// missing name.
TEST_F(SupportTest, SystemInformationShowsTheProgramsOwnFactsAndStartsNothing)
{
    fvtest::RecordingShell shell;
    // Intercepts modal dialogs by object name; the callback below reads the dialog's text before
    // it closes.
    fvtest::ScriptedShowModal modal;
    // No form is open in the main window.
    fvtest::CurrentFormDefaults noForm;
    MainWindow::ScopedRoles<MainWindow::CurrentForm> formRole(&noForm);
    // A program the settings name, existing: it must not run.
    namespace Store = platform::RegistryStore;
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
    // Created in the test's registry store; the assertion matters because the GetKeyValue checks
    // below need the value present.
    ASSERT_TRUE(Store::createKey(Store::HKEY_LOCAL_MACHINE, key));
    const QString program = path(QStringLiteral("bin/msinfo"));
    ASSERT_TRUE(Store::setValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("PATH"), Store::Value::fromText(program)));
    fvtest::writeBytes(program, "#!/bin/sh\n");
    // Set so the report's "Programmordner" line can be matched; it is cleared after the checks.
    InstallPath = path(QStringLiteral("programm"));

    QString shown;
    // Returns Accepted, as if the user closed the dialog; if it has no QPlainTextEdit, `shown`
    // stays empty and the equality check fails.
    modal.then([&](QDialog& dialog) {
        if (auto* text = dialog.findChild<QPlainTextEdit*>())
            shown = text->toPlainText();
        return int(QDialog::Accepted);
    });
    frmSupport window;
    window.cmdSupport[5]->click();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmSystemInfo")});
    EXPECT_TRUE(shell.programs.isEmpty());
    EXPECT_TRUE(prompt.shown().isEmpty());
    EXPECT_EQ(shown, modFileOperations::SupportReportReadableText());
    // The user reads what each fact is, not the report's keys.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\n  Programmordner: +") + QRegularExpression::escape(InstallPath)
                                                  + QLatin1Char('\n'))))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("  Betriebssystem: "))) << shown.toStdString();
    // Raw report keys must not appear in the text the user reads.
    for (const char* key : {"WINV", "FVP", "ADTY", "FIDV", "UCNT", "Windows"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(window.cmdSupport[5]->isEnabled());
    InstallPath.clear();

    QString value;
    // An existing name yields true and its text; a missing name yields false and clears `value`,
    // so no earlier read is left behind.
    EXPECT_TRUE(frmSupport::GetKeyValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("PATH"), value));
    EXPECT_EQ(value, program);
    EXPECT_FALSE(frmSupport::GetKeyValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("fehlt"), value));
    EXPECT_TRUE(value.isEmpty());
}

// Buttons 0 and 1 open frmShowLog and frmFormVersionList modally in click order, and the support
// window is not closed.
TEST_F(SupportTest, LogViewerAndFormListOpenAboveTheWindowWhichStaysOpen)
{
    fvtest::ScriptedShowModal modal;
    frmSupport window;
    window.cmdSupport[0]->click();
    window.cmdSupport[1]->click();
    EXPECT_EQ(modal.shown(), (QStringList{QStringLiteral("frmShowLog"), QStringLiteral("frmFormVersionList")}));
}

} // namespace

} // namespace frm_support_test
