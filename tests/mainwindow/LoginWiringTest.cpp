/*
 * Checks how the real start and main window wire the login: which question or dialog the start
 * shows for zero, one or several local users; that folders replaced by links, or stores that
 * cannot be read, stop any offer to register; locked users at the first activation; pending form
 * news; loading a form while several users exist; the menu, toolbar and status-label entries that
 * follow the login state; and, against a demo server, how the counter's quota checks and moves
 * behave. One forms server process serves each whole suite and DemoLogin reseeds its server before
 * every test. Each test resets the login state in SetUp and TearDown, and pointAtServer or
 * pointAtDemo is called only after start(), because they change the configuration that the start
 * has already loaded.
 */
#include "MainWindowFixture.h"
#include "RecordingPage.h"
#include "datastore/ServerAddressWrite.h"
#include "support/NoMainWindow.h"

#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "clientui/TransferResolution.h"
#include "clientui/frmLogin.h"
#include "datastore/StoreTables.h"
#include "datastore/SystemDataFile.h"
#include "datastore/TransferRecords.h"
#include "formscounter/FormsCounterControl.h"
#include "formscounter/QMB_FormsCounter.h"
#include "pdfengine/frmTemplateRunning.h"
#include "platform/ProgramSettings.h"
#include "platform/ui/ModalStacking.h"
#include "server/RequestKinds.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"
#include "support/CasePrinter.h"
#include "support/FileAge.h"
#include "support/FormsServerProcess.h"
#include "support/PlantedEntries.h"
#include "support/RoleDefaults.h"
#include "support/ScopedFolderWatch.h"
#include "support/StartStandIns.h"
#include "support/WindowSystemInput.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>

namespace fvtest::login_wiring_test {
namespace {

using fvtest::PrintTo;

// Stands in for the main window where only the start's calls matter.
class CommandRecorder final : public fvtest::MenuCommandsDefaults {
public:
    // Records each command index in the order the start issues it, so a test can compare the whole
    // sequence, or an empty one, with what it expects.
    void cmd_Click(qint32 Index) override { commands << Index; }
    QList<qint32> commands;
};

// Tests recognise the welcome question by this title alone, because the other boxes of a start
// carry different titles.
const QString kWelcomeTitle = QStringLiteral("Willkommen bei Ferrovant - Als Benutzer neu anmelden?");
// WelcomeAnswer compares the shown text with this one character for character, CRLF line breaks
// included, so any change to the wording has to be made here as well.
const QString kWelcomeText = QStringLiteral(
    "Herzlich willkommen bei Ferrovant.\r\n\r\n"
    "Wenn Sie bereits über eine Benutzerkennung und ein Passwort verfügen, und das bereits vorhandene Benutzerkonto "
    "auf diesem PC verwenden möchten, ist eine Neuanmeldung nicht notwendig.\r\n"
    "In diesem Fall Drücken Sie jetzt bitte die Taste [NEIN]. \r\n\r\n"
    "Nach einem Login werden Ihnen zur Kontrolle Ihre Anmelddaten angezeigt.\r\n\r\n"
    "Wenn Sie noch nicht über ein Konto verfügen, melden Sie sich bitte jetzt beim Ferrovant-Server kostenlos an. "
    "Sie können dann dieses Programmm nutzen, um schnell und einfach Formulare auszufüllen, diese zu speichern und "
    "immer wieder zu verwenden.\r\n\r\n"
    "Sie benötigen für die Anmeldung eine aktive Verbindung zum Internet. Ihre Daten werden verschlüsselt "
    "übertragen. Kosten für die Nutzung des Programms entstehen Ihnen nicht. Kosten für Formulare entstehen erst, "
    "wenn Sie sich zum Kauf einzelner Formulare entschließen. Sie können vorher alle verfügbaren Formulare "
    "ausprobieren.\r\n\r\n"
    "Möchten Sie sich jetzt gleich anmelden?\r\n"
    "Drücken Sie in diesem Fall bitte die Taste [JA].");

/// The real main window and start, the test forms server for the logins and
/// requests that need it, and a recording browser window.
class LoginWiringTest : public MainWindowTest {
public:
    // One server process serves every test of the suite. A test that counts the requests the
    // server received calls reset() first, as the password request test does.
    static void SetUpTestSuite() { s_server = std::make_unique<FormsServerProcess>(); }
    // Stops the shared server after the last test of the suite, so no process is left running once
    // the suite ends.
    static void TearDownTestSuite() { s_server.reset(); }

protected:
    void SetUp() override
    {
        // The base set-up has to run first. The login reset and the module flags below then apply
        // to the fresh fixture, and they do not depend on what an earlier test left behind.
        MainWindowTest::SetUp();
        // A name, password or account status left over from an earlier test would make this test
        // start as logged in.
        resetLogin();
        modDefinitions::PendingFormNewsAddress.clear();
        // With the first request already marked done, no request in this test asks for form news
        // on its own. NewcomerLogsIn clears the flag on purpose so that its login does fetch them.
        modDefinitions::FirstRequestDone = true;
        // Every page that the program asks its browser window to show is appended to `pages` from
        // here on, with its address, caption and mode, in the order of the requests.
        pageWindows = std::make_unique<RecordingPages>(&pages);
    }

    void TearDown() override
    {
        // The recording window goes first, so no page shown while the base fixture tears down is
        // recorded into a list that belongs to a finished test.
        pageWindows.reset();
        // Clears the certificate authority that pointAtServer or pointAtDemo made trusted, so a
        // later test of another suite cannot reach the test server by accident.
        FormsServerProcess::trustCa(QString());
        modDefinitions::PendingFormNewsAddress.clear();
        MainWindowTest::TearDown();
        // Runs after the base teardown as well, so state that the teardown itself left behind is
        // cleared before the next test.
        resetLogin();
    }

    // Empties the three parts of a login that the tests set one by one: the user name, the stored
    // password and the account status.
    static void resetLogin()
    {
        LoginState::SetLoginUserName(QString());
        modDefinitions::LoginPassword::clear();
        LoginState::SetAccountStatus(0);
    }

    /// Points the configuration the start loaded at the test server.
    static void pointAtServer()
    {
        // A failed assertion here returns only from this helper. The test that called it goes on,
        // with the failure recorded, so the lines that follow can still fail in turn.
        ASSERT_TRUE(s_server && s_server->running()) << (s_server ? s_server->error().toStdString() : std::string());
        // The server's configuration items are copied into SystemData under their numbers. Each
        // entry therefore replaces what the start read from the local files.
        const QMap<int, QString> items = s_server->configItems();
        for (auto it = items.begin(); it != items.end(); ++it)
            SystemData.Add(it.value(), it.key());
        modFileOperationsPart2::ServerAddressWrite::set(s_server->httpsBase());
        // Trusting the server's certificate authority file lets the program's HTTPS requests reach
        // the test server at its address.
        FormsServerProcess::trustCa(FormsServerProcess::caFile());
        modDefinitions::FirstRequestDone = true;
    }

    /// The forms of the demo with exactly these users on this computer.
    void writeDemoWithUsers(const QList<UserRecord>& users)
    {
        // The demo is written first and its user table is then replaced by a single empty record.
        // After the save, only the users of the loop below exist on this computer, and with an
        // empty list there are none.
        writeDemo();
        StoreTables::SetUsersForTest({UserRecord::empty()});
        UserRecord none = UserRecord::empty();
        modFileOperations::SaveUserData(none, false);
        for (const UserRecord& u : users)
            writeLocalUser(u.UserID, u.UserName, u.AccountStatus, u.Password);
    }

    // Status 100 is what these tests give an ordinary active account, while the locked users are
    // written with 20. The password stays empty unless a test needs a local login with it.
    static UserRecord user(qint32 id, const QString& name, qint16 status = 100, const QString& password = QString())
    {
        UserRecord r;
        r.UserID = id;
        r.UserName = name;
        r.AccountStatus = status;
        r.Password = password;
        return r;
    }

    /// A modal step that logs in at the login dialog: typed name and password, then "Anmelden".
    static ScriptedShowModal::Handler logInAs(const QString& name, const QString& password)
    {
        // The dialog is held through a QPointer because sending may close and destroy it. If it is
        // gone by then, the handler answers Rejected and does not touch it again.
        return [name, password](QDialog& d) {
            QPointer<frmLogin> f = &static_cast<frmLogin&>(d);
            f->cmbUserName()->setEditText(name);
            f->txPassword()->setText(password);
            f->cmdSend_Click();
            // Accepted only if the dialog still exists and reports a result, so a login that
            // failed keeps the caller's dialog reported as declined.
            return f && f->Result() ? QDialog::Accepted : QDialog::Rejected;
        };
    }

    // The login state as the user reads it on the toolbar strip, either "Login aktiv" or "Login
    // inaktiv".
    static QString statusText(mdfMain& w) { return w.label(QStringLiteral("lblLoginStatus"))->text(); }

    QList<ShownPage> pages;

    // Owned here so that TearDown can drop it before the fixture's `pages` list goes away.
    std::unique_ptr<RecordingPages> pageWindows;
    static std::unique_ptr<FormsServerProcess> s_server;
};

// The definition of the suite's shared server, filled in by SetUpTestSuite and emptied by
// TearDownTestSuite.
std::unique_ptr<FormsServerProcess> LoginWiringTest::s_server;

// --- the start ------------------------------------------------------------------

struct UsersAtStartCase {
    // The case name, the number of local users written before the start, and whether the welcome
    // question or the local login dialog is expected.
    const char* name;
    int users;
    bool welcome;
    bool loginDialog;
};

class UsersAtStart : public LoginWiringTest, public ::testing::WithParamInterface<UsersAtStartCase> {};

// With no user the start asks the welcome question, with one it asks nothing, and with two or more
// it opens the local login dialog.
TEST_P(UsersAtStart, WelcomeWithoutUsersLocalLoginWithSeveral)
{
    const UsersAtStartCase& c = GetParam();
    QList<UserRecord> users;
    for (int i = 0; i < c.users; ++i)
        users << user(1001 + i, QStringLiteral("nutzer%1").arg(i + 1));
    writeDemoWithUsers(users);
    QString dialogKind;
    // If the login dialog comes, the handler reads its heading and declines. The cancel answer
    // queued below is used only by the welcome box, so it stays unused in the cases that have
    // users.
    modal.then([&dialogKind](QDialog& d) {
        dialogKind = static_cast<frmLogin&>(d).lblAnmeldung()->text();
        return QDialog::Rejected;
    });
    prompt.answer(platform::vbCancel);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);

    QStringList titles;
    for (const platform::PromptRequest& r : prompt.shown())
        titles << r.title;
    EXPECT_EQ(titles.contains(kWelcomeTitle), c.welcome) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(modal.shown(), c.loginDialog ? QStringList {QStringLiteral("frmLogin")} : QStringList {});
    if (c.loginDialog) {
        EXPECT_EQ(dialogKind, QStringLiteral("Lokale Anmeldung"));
    }
    // The dialog's result does not stop the start.
    EXPECT_TRUE(w->isEnabled());
    // All four demo forms are listed, which shows that the start went through to the filled window
    // whatever the dialog answered.
    EXPECT_EQ(listTexts(*w).size(), 4);
}

INSTANTIATE_TEST_SUITE_P(Users, UsersAtStart,
                         ::testing::Values(UsersAtStartCase {"None", 0, true, false},
                                           UsersAtStartCase {"One", 1, false, false},
                                           UsersAtStartCase {"Two", 2, false, true},
                                           UsersAtStartCase {"Three", 3, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer given to the welcome box, and the command indices the start must issue in response.
struct WelcomeCase {
    const char* name;
    int answer;
    QList<qint32> commands;
};

class WelcomeAnswer : public LoginWiringTest, public ::testing::WithParamInterface<WelcomeCase> {};

// No user file is written, only pictures, the publisher and form 101, so the start finds no users
// and asks the welcome question.
TEST_P(WelcomeAnswer, RunsRegistrationOrUserDataOrNothing)
{
    writePictures();
    writePublisher();
    writeForm(header(101));
    // The start runs without the window, so without what the window wires
    // above itself; only its commands are recorded.
    ProgramWiring::unwireMainWindow();
    // With no main window, the recorder stands in for the window's commands and a default set
    // replaces the start's loader windows. Both are held for the rest of the test.
    fvtest::NoMainWindow noWindow;
    CommandRecorder recorder;
    MainWindow::ScopedRoles<MainWindow::MenuCommands> scope(&recorder);
    fvtest::StartWindowsDefaults noLoader;
    platform::RegisteredRoles<modMain::StartWindows> noLoaderRegistered(&noLoader);
    prompt.answer(GetParam().answer);
    // modMain::Main is run directly instead of start(), because start() needs a real window, and
    // here only the recorded commands are checked.
    modMain::Main({QStringLiteral("/IDH~1~")});
    settle();

    // The welcome question, then the new installation's forms update tells its result.
    ASSERT_EQ(prompt.shown().size(), 2) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Formularabgleich beendet"));
    const platform::PromptRequest& box = prompt.shown().first();
    EXPECT_EQ(box.title, kWelcomeTitle);
    EXPECT_EQ(box.text, kWelcomeText);
    EXPECT_EQ(box.buttons(), int(platform::vbYesNoCancel));
    EXPECT_EQ(box.icon(), int(platform::vbQuestion));
    EXPECT_EQ(recorder.commands, GetParam().commands);
}

// Yes issues command 0, No issues command 1, and Cancel issues none.
INSTANTIATE_TEST_SUITE_P(Answers, WelcomeAnswer,
                         ::testing::Values(WelcomeCase {"Yes", platform::vbYes, {0}},
                                           WelcomeCase {"No", platform::vbNo, {1}},
                                           WelcomeCase {"Cancel", platform::vbCancel, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another member of the office's group puts a link to this user's home
// where a folder of the shared data folder belongs, before the start or (an
// inotify racer) each time the start makes one. The folder is refused and the
// user told; with no users read, the start went on to the welcome question,
// and "Ja" opened the whole registration over a data folder it had refused.
enum class Swap { BeforeTheStart,
                  AsTheStartMakesIt };

// The case name, the folder under the data folder that is replaced by a link, and whether the link
// is there before the start or takes the folder's place right after the start makes it.
struct RefusedFolderCase {
    const char* name;
    const char* folder;
    Swap swap;
};

class RefusedFolderAtStart : public LoginWiringTest, public ::testing::WithParamInterface<RefusedFolderCase> {};

// Whether the folder is refused at once or just after it was made, the start must not register
// over the data folder and must say what to do instead.
TEST_P(RefusedFolderAtStart, OffersNoRegistrationAndSaysWhatToDo)
{
    const RefusedFolderCase& c = GetParam();
    const QString office = path(QStringLiteral("office"));
    const QString data = office + QStringLiteral("/Ferrovant");
    ASSERT_TRUE(QDir().mkpath(data));
    // Mode 02770 sets the setgid bit and gives owner and group full access and others none. That
    // makes the data folder one that a group shares.
    for (const QString& shared : {office, data})
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    // The program's configuration file points the data path at the shared folder. InitDataFolders
    // reads it, and the assertion confirms that the start will use it.
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + data.toUtf8() + "\r\n");
    modGen::InitDataFolders();
    ASSERT_EQ(DataPath, data);
    writePictures();
    writePublisher();
    writeForm(header(101));
    // A folder standing for the other person's home. Its changes() must stay empty, which shows
    // that nothing was written through the link.
    const VictimFolder home = VictimFolder::make(path(QStringLiteral("home")));
    const QString swapped = data + QLatin1Char('/') + QString::fromUtf8(c.folder);
    const QByteArray link = QFile::encodeName(swapped);
    // The folder is removed whole first, so the start either finds the link or has to make the
    // folder itself.
    ASSERT_TRUE(QDir(swapped).removeRecursively());
    if (c.swap == Swap::BeforeTheStart) {
        ASSERT_EQ(::symlink(QFile::encodeName(home.path).constData(), link.constData()), 0);
    }
    // Runs after every folder that the platform makes. When the swapped path has just been made,
    // the fresh directory is removed and a link put in its place. rmdir succeeds only while the
    // directory is still empty, so the swap happens only before anything was written there.
    platform::Folders::ScopedAfterMaking racer([&](const QString& made) {
        if (c.swap == Swap::AsTheStartMakesIt && made == swapped && ::rmdir(link.constData()) == 0)
            ::symlink(QFile::encodeName(home.path).constData(), link.constData());
    });
    // Eight Yes answers are queued so that any question, the welcome one included, would be
    // accepted. The checks below then show that none of them led to a registration.
    for (int i = 0; i < 8; ++i)
        prompt.answer(platform::vbYes);

    start({QStringLiteral("/IDH~1~")});

    QStringList titles;
    for (const platform::PromptRequest& r : prompt.shown())
        titles << r.title;
    EXPECT_FALSE(titles.contains(kWelcomeTitle)) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(modal.shown().contains(QStringLiteral("frmAnmeldung"))) << modal.shown().join(QLatin1Char(',')).toStdString();
    // The folder refused, then what to do instead of registering.
    EXPECT_EQ(prompt.texts().filter(QStringLiteral("„%1“").arg(QString::fromUtf8(c.folder))).size(), 1)
        << prompt.texts().join(QLatin1Char('|')).toStdString();
    // The texts of the boxes that offer no registration. There must be one, naming the data folder
    // and telling the user to have the folder checked by the person responsible for it.
    QStringList instead;
    for (const platform::PromptRequest& r : prompt.shown())
        if (r.title == QStringLiteral("Ferrovant - keine Neuanmeldung möglich"))
            instead << r.text;
    ASSERT_EQ(instead.size(), 1) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(instead.first().contains(data)) << instead.first().toStdString();
    EXPECT_TRUE(instead.first().contains(QStringLiteral("von der Person prüfen"))) << instead.first().toStdString();
    EXPECT_EQ(home.changes(), std::string());
    // The link is still a link afterwards, which shows that the start neither removed it nor made
    // a folder in its place.
    EXPECT_EQ(entryKind(swapped), 'l');
}

// Four folders, each swapped at the two moments, give eight cases.
INSTANTIATE_TEST_SUITE_P(
    Folders, RefusedFolderAtStart,
    ::testing::Values(RefusedFolderCase {"FvsBeforeTheStart", "Fvs", Swap::BeforeTheStart},
                      RefusedFolderCase {"FormulareBeforeTheStart", "Formulare", Swap::BeforeTheStart},
                      RefusedFolderCase {"FvlBeforeTheStart", "Fvl", Swap::BeforeTheStart},
                      RefusedFolderCase {"AdpBeforeTheStart", "adp", Swap::BeforeTheStart},
                      RefusedFolderCase {"FvsAsTheStartMakesIt", "Fvs", Swap::AsTheStartMakesIt},
                      RefusedFolderCase {"FormulareAsTheStartMakesIt", "Formulare", Swap::AsTheStartMakesIt},
                      RefusedFolderCase {"FvlAsTheStartMakesIt", "Fvl", Swap::AsTheStartMakesIt},
                      RefusedFolderCase {"AdpAsTheStartMakesIt", "adp", Swap::AsTheStartMakesIt}),
    CaseName {});

// Another member of the data folder's group wrote over a store. The start
// keeps it aside and says so; with the users it may hold unknown, it offers
// no registration over it and says which file could not be read.
struct DamagedStoreCase {
    // The case name and the store file, under the Fvs folder, that gets overwritten.
    const char* name;
    const char* file;
};

class DamagedStoreAtStart : public LoginWiringTest, public ::testing::WithParamInterface<DamagedStoreCase> {};

TEST_P(DamagedStoreAtStart, OffersNoRegistration)
{
    writePictures();
    writePublisher();
    writeForm(header(101));
    const QString store = DataPath + QStringLiteral("/Fvs/") + QString::fromUtf8(GetParam().file);
    // 256 bytes of a fixed pattern, the same on every run, written over the store so that it
    // cannot be read as one.
    QByteArray noise(256, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 151 + 17) & 0xff);
    writeBytes(store, noise);
    // As in the folder cases, every question would be answered Yes. The checks show that the
    // welcome question and the registration dialog still never came.
    for (int i = 0; i < 8; ++i)
        prompt.answer(platform::vbYes);

    start({QStringLiteral("/IDH~1~")});

    QStringList titles;
    QStringList instead;
    for (const platform::PromptRequest& r : prompt.shown()) {
        titles << r.title;
        if (r.title == QStringLiteral("Ferrovant - keine Neuanmeldung möglich"))
            instead << r.text;
    }
    EXPECT_FALSE(titles.contains(kWelcomeTitle)) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(modal.shown().contains(QStringLiteral("frmAnmeldung"))) << modal.shown().join(QLatin1Char(',')).toStdString();
    ASSERT_EQ(instead.size(), 1) << titles.join(QLatin1Char('|')).toStdString();
    // The box names the unreadable file by its full path with native separators, so the user can
    // find it.
    EXPECT_TRUE(instead.first().contains(QDir::toNativeSeparators(store))) << instead.first().toStdString();
}

// Several places of the shared data folder refused at one start: the box
// that offers no registration names every one of them, where the boxes
// before named only the first.
TEST_F(LoginWiringTest, SeveralRefusedFoldersAtStart_AreAllNamedWhereNoRegistrationIsOffered)
{
    // Builds the same group-shared data folder as RefusedFolderAtStart, then replaces two of its
    // folders, Fvs and Fvl, by links before the start.
    const QString office = path(QStringLiteral("office"));
    const QString data = office + QStringLiteral("/Ferrovant");
    ASSERT_TRUE(QDir().mkpath(data));
    for (const QString& shared : {office, data})
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    writeFile(QStringLiteral("program/ferrovantconfig.txt"), "FVProgramDataPath = " + data.toUtf8() + "\r\n");
    modGen::InitDataFolders();
    ASSERT_EQ(DataPath, data);
    writePictures();
    writePublisher();
    writeForm(header(101));
    const VictimFolder home = VictimFolder::make(path(QStringLiteral("home")));
    const QStringList swapped = {data + QStringLiteral("/Fvs"), data + QStringLiteral("/Fvl")};
    for (const QString& folder : swapped) {
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_EQ(::symlink(QFile::encodeName(home.path).constData(), QFile::encodeName(folder).constData()), 0);
    }
    for (int i = 0; i < 8; ++i)
        prompt.answer(platform::vbYes);

    start({QStringLiteral("/IDH~1~")});

    QStringList instead;
    for (const platform::PromptRequest& r : prompt.shown())
        if (r.title == QStringLiteral("Ferrovant - keine Neuanmeldung möglich"))
            instead << r.text;
    ASSERT_EQ(instead.size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    // Each refused folder appears on a line of its own, after a dash, in the one box.
    for (const QString& folder : swapped)
        EXPECT_TRUE(instead.first().contains(QStringLiteral("– ") + QDir::toNativeSeparators(folder)))
            << instead.first().toStdString();
    // The box does not send the user back to an earlier message to find the other folders.
    EXPECT_FALSE(instead.first().contains(QStringLiteral("Meldung zuvor"))) << instead.first().toStdString();
    EXPECT_EQ(home.changes(), std::string());
}

// One case for the users file and one for the forms stock.
INSTANTIATE_TEST_SUITE_P(Stores, DamagedStoreAtStart,
                         ::testing::Values(DamagedStoreCase {"UsersFile", "Fvf.syt"},
                                           DamagedStoreCase {"FormsStock", "Fvf.sys"}),
                         CaseName {});

// The parameter says whether a template file exists in the template folder before the start.
class TemplatesAtStart : public LoginWiringTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TemplatesAtStart, FollowTheTemplateFolder)
{
    writeDemo();
    // The flag is first set to the opposite of the expected value, so a pass shows that the start
    // set it, not that it kept an old value.
    TemplatesAvailable = !GetParam();
    if (GetParam())
        writeBytes(formsFolder() + QStringLiteral("/Tpl/Anschreiben.fvt"), "Vorlage");
    ASSERT_NE(start({QStringLiteral("/IDH~1~")}), nullptr);
    EXPECT_EQ(TemplatesAvailable, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Folder, TemplatesAtStart, ::testing::Bool(), fvtest::CaseName{});

// --- the first activation --------------------------------------------------------

TEST_F(LoginWiringTest, LockedSingleUserWhoGoesOnBecomesTheCurrentUserWithItsStatus)
{
    // A single user with status 20. The security notice is answered Yes, and the checks show that
    // the user becomes current with that status, with no dialog and no start window left behind.
    writeDemoWithUsers({user(5, QStringLiteral("gesperrt"), 20)});
    prompt.answer(platform::vbYes);
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Sicherheitshinweis"));
    EXPECT_EQ(prompt.shown().first().buttons(), int(platform::vbYesNo));
    EXPECT_TRUE(modal.shown().isEmpty());
    EXPECT_EQ(CurrentUser().UserID, 5);
    EXPECT_EQ(modDefinitions::CurrentAccountStatus, 20);
    EXPECT_EQ(frmStart::Instance(), nullptr);
}

class LockedAmongSeveral : public LoginWiringTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LockedAmongSeveral, LoginDialogWithTheRedNoticeDecides)
{
    // Two users, one of them locked. The start's local login is declined, and the server login
    // dialog that follows carries the red notice, then either logs in as the server's user or is
    // declined.
    const bool logsIn = GetParam();
    writeDemoWithUsers({user(5, QStringLiteral("gesperrt"), 20), user(6, QStringLiteral("frei"), 100)});
    // The start's local login among the two users is declined.
    modal.then([](QDialog&) { return QDialog::Rejected; });
    QString notice;
    QColor noticeColour;
    bool local = true;
    // The second login dialog is read before it is answered: its info text, the colour of that
    // text, and whether its heading is the local one.
    modal.then([&](QDialog& d) -> int {
        frmLogin& f = static_cast<frmLogin&>(d);
        notice = f.lblInfo()->text();
        noticeColour = f.lblInfo()->palette().color(QPalette::WindowText);
        local = f.lblAnmeldung()->text() == QLatin1String("Lokale Anmeldung");
        if (!logsIn)
            return QDialog::Rejected;
        // Runs inside the dialog, during the start, because the configuration it changes is the
        // one that the start has already loaded.
        pointAtServer();
        return logInAs(QStringLiteral("anna"), FormsServerProcess::annaPassword())(d);
    });
    bool ended = false;
    // When the login is declined the start ends the program by throwing ProgramEnd. It is caught
    // here so that the test can check the boxes shown before the end.
    try {
        modMain::Main({QStringLiteral("/IDH~1~")});
        settle();
    } catch (const modMain::ProgramEnd&) {
        ended = true;
    }

    EXPECT_EQ(modal.shown(), (QStringList {QStringLiteral("frmLogin"), QStringLiteral("frmLogin")}));
    EXPECT_FALSE(local) << "the notice comes with the server login";
    EXPECT_EQ(notice, QStringLiteral("Auf diesem Computer war ein Nutzer angemeldet, der inzwischen gesperrt wurde. "
                                     "Die Nutzung ist aus Sicherheitsgründen nur nach Login möglich."));
    EXPECT_EQ(noticeColour, QColor(255, 0, 0));
    // The program ends only when the server login failed. A successful one leaves the main window
    // up with the server's user logged in.
    EXPECT_EQ(ended, !logsIn);
    const bool refusedBox = prompt.texts().contains(QStringLiteral("Keine gültige Anmeldung. Das Programm wird beendet."));
    EXPECT_EQ(refusedBox, !logsIn) << prompt.texts().join(QLatin1Char('|')).toStdString();
    if (logsIn) {
        EXPECT_EQ(modDefinitions::LoginUserName, QStringLiteral("anna"));
        EXPECT_EQ(modDefinitions::CurrentAccountStatus, 100);
        ASSERT_NE(mdfMain::Instance(), nullptr);
        EXPECT_EQ(statusText(*mdfMain::Instance()), QStringLiteral("Login aktiv"));
    } else {
        const platform::PromptRequest& box = prompt.shown().last();
        EXPECT_EQ(box.title, QStringLiteral("Sicherheitshinweis"));
        EXPECT_EQ(box.icon(), int(platform::vbCritical));
        EXPECT_EQ(frmStart::Instance(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Login, LockedAmongSeveral, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Succeeds" : "Fails"); });

// A pending form news address is opened once at the first activation, as a synchronous page. The
// placeholder segment is filled in, so "/news/_/" becomes "/news/1/", and the pending address is
// then cleared so that no later activation shows it again.
TEST_F(LoginWiringTest, PendingFormNewsShowsOnceAtTheFirstActivation)
{
    writeDemo();
    modDefinitions::PendingFormNewsAddress = QStringLiteral("http://127.0.0.1:9/news/_/formnews.htm");
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages.first().url, QStringLiteral("http://127.0.0.1:9/news/1/formnews.htm"));
    EXPECT_EQ(pages.first().caption, QStringLiteral("Achtung! Neue Informationen zu Formularen"));
    EXPECT_TRUE(pages.first().sync);
    EXPECT_TRUE(modDefinitions::PendingFormNewsAddress.isEmpty());
}

// --- loading a form with several users -----------------------------------------------

class LoadWithSeveralUsers : public LoginWiringTest, public ::testing::WithParamInterface<bool> {};

// With two users and the start's offer declined there is no current user (0). Clicking a form then
// offers the local login: success makes 1002 current and loads the form without a box, while
// declining shows a note and loads nothing.
TEST_P(LoadWithSeveralUsers, OffersTheLocalLoginFirst)
{
    const bool logsIn = GetParam();
    writeDemoWithUsers({user(1001, QStringLiteral("demo"), 100, QStringLiteral("Demo-Passwort-1")),
                        user(1002, QStringLiteral("zweite"), 100, QStringLiteral("Zweit-Passwort-2"))});
    modal.then([](QDialog&) { return QDialog::Rejected; }); // the start's offer
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(CurrentUserID(), 0);
    // Counted after the start, so that only boxes caused by the click are compared below.
    const qsizetype boxesBefore = prompt.shown().size();
    if (logsIn)
        modal.then(logInAs(QStringLiteral("zweite"), QStringLiteral("Zweit-Passwort-2")));
    else
        modal.then([](QDialog&) { return QDialog::Rejected; });
    click(*w, 0);

    // Two dialogs: the start's offer and the login that the click brought up.
    EXPECT_EQ(modal.shown().size(), 2);
    EXPECT_EQ(w->PDFqmb()->DocIsLoaded(), logsIn);
    if (logsIn) {
        EXPECT_EQ(CurrentUserID(), 1002);
        EXPECT_EQ(statusText(*w), QStringLiteral("Login aktiv"));
        EXPECT_EQ(w->label(QStringLiteral("lblUserName"))->text(), QStringLiteral("Erika Muster"));
        EXPECT_EQ(prompt.shown().size(), boxesBefore);
    } else {
        ASSERT_EQ(prompt.shown().size(), boxesBefore + 1);
        EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Hinweis"));
        EXPECT_EQ(prompt.shown().last().text,
                  QStringLiteral("Da mehr als ein Benutzer auf diesem Computer angemeldet ist, können Formulare nur "
                                 "nach einem Login zugeordnet werden. Bitte melden Sie sich an."));
        EXPECT_EQ(statusText(*w), QStringLiteral("Login inaktiv"));
    }
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->lstForms()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Login, LoadWithSeveralUsers, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Succeeds" : "Fails"); });

// --- menus, toolbar and the login state ----------------------------------------------

TEST_F(LoginWiringTest, LoginEntriesAreBoundAndTheLogoutFollowsTheLogin)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The three account entries are present and enabled even before anyone has logged in.
    for (const char* member : {"msUserPasswordRequest", "mShowKontingent", "msStatistics"}) {
        QAction* a = w->menuAction(QString::fromLatin1(member));
        ASSERT_NE(a, nullptr) << member;
        EXPECT_TRUE(a->isEnabled()) << member;
    }
    // One label of each on the toolbar strip, and the login state's own entries in the menus.
    EXPECT_EQ(w->findChildren<QLabel*>(QStringLiteral("lblLoginStatus")).size(), 1);
    EXPECT_EQ(w->label(QStringLiteral("lblLoginStatus"))->parentWidget(), w->pIcons());
    EXPECT_TRUE(w->label(QStringLiteral("lblLoginStatus"))->isVisible());
    EXPECT_TRUE(w->label(QStringLiteral("lblUserName"))->isVisible());
    QAction* logout = w->menuAction(QStringLiteral("msLoginDataDelete"));
    // The menu entries are the same action objects that the login state owns, so enabling them in
    // the login state is what the menus show.
    EXPECT_EQ(logout, w->loginState()->msLoginDataDelete());
    EXPECT_EQ(w->menuAction(QStringLiteral("m_ChangeLoginStatus")), w->loginState()->m_ChangeLoginStatus());
    EXPECT_FALSE(logout->isEnabled());

    // A login is set in three steps: the account's status and name, the user name and the
    // password. After that the label reads active and logout is enabled.
    MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    EXPECT_EQ(statusText(*w), QStringLiteral("Login aktiv"));
    EXPECT_TRUE(logout->isEnabled());
    // Logging out clears both the label and the stored password and disables the logout entry
    // again.
    logout->trigger();
    EXPECT_EQ(statusText(*w), QStringLiteral("Login inaktiv"));
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
    EXPECT_FALSE(logout->isEnabled());

    // Logged out, the popup's entry offers the login dialog.
    w->menuAction(QStringLiteral("m_ChangeLoginStatus"))->trigger();
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmLogin")});
}

// The case name, how the page is asked for, and the page path that the shown address must have.
struct PageCase {
    const char* name;
    std::function<void(mdfMain&)> run;
    const char* page;
};

class AccountPages : public LoginWiringTest, public ::testing::WithParamInterface<PageCase> {};

// The same entry is used twice, logged out and then logged in. Only the second use may show a
// page, and it must not bring up the login dialog again.
TEST_P(AccountPages, OpenWithTheLoggedInUser)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    pointAtServer();

    // Nobody logged in: the login dialog comes, and declined, no page.
    GetParam().run(*w);
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmLogin")});
    EXPECT_TRUE(pages.isEmpty());

    MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    GetParam().run(*w);
    EXPECT_EQ(modal.shown().size(), 1) << "a logged-in user is not asked again";
    ASSERT_EQ(pages.size(), 1);
    // The page opens over HTTPS at the test server, with the logged-in user's name and password as
    // query items, in a modal window.
    const QUrl url(pages.first().url);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.path(), QString::fromLatin1(GetParam().page));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Username")), QStringLiteral("demo"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Password")), QStringLiteral("Demo-Passwort-1"));
    EXPECT_EQ(pages.first().caption, QStringLiteral("Umsatzauswertung"));
    EXPECT_TRUE(pages.first().modal);
}

// The two menu entries and toolbar button 2. The button opens the same statistics page as its menu
// entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, AccountPages,
    ::testing::Values(
        PageCase {"Kontingent", [](mdfMain& w) { w.menuAction(QStringLiteral("mShowKontingent"))->trigger(); },
                  "/FV_Uebrig.jsp"},
        PageCase {"Statistics", [](mdfMain& w) { w.menuAction(QStringLiteral("msStatistics"))->trigger(); },
                  "/FV_Umsatz.jsp"},
        PageCase {"ToolbarButton2", [](mdfMain& w) { w.Cmd(2)->click(); }, "/FV_Umsatz.jsp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Asking for a new password goes through the login dialog's own option: the dialog hands the name
// to the window, the window sends one request and shows the server's answer, and the login stays
// inactive.
TEST_F(LoginWiringTest, PasswordRequestRunsThroughTheWindowAsRequester)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    pointAtServer();
    // Empties the shared server's request log, so the count below sees only this test's request.
    s_server->reset();
    MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    // The dialog's own new-password choice hands the name to the window.
    modal.then([](QDialog& d) {
        frmLogin& f = static_cast<frmLogin&>(d);
        f.cmbUserName()->setEditText(QStringLiteral("anna"));
        f.chkNewPassword()->setChecked(true);
        f.cmdSend_Click();
        return QDialog::Rejected;
    });
    prompt.answer(platform::vbYes);
    // A wait cursor set beforehand. The arrow cursor afterwards shows that the answer went back
    // through the window, which restores it.
    w->setCursor(Qt::WaitCursor);
    w->menuAction(QStringLiteral("msUserPasswordRequest"))->trigger();

    QStringList titles;
    for (const platform::PromptRequest& r : prompt.shown())
        titles << r.title;
    EXPECT_EQ(titles, (QStringList {QStringLiteral("Neues Passwort anfordern"),
                                    QStringLiteral("Ihr neues Passwort wurde erstellt")}));
    // The page of request kind 30 is compared without a trailing '?', which the server's log does
    // not record. A page written as "x.jsp?", for example, is counted as "x.jsp".
    QString page = QString::fromLatin1(RequestKinds::info(30)->page);
    page.chop(page.endsWith(QLatin1Char('?')) ? 1 : 0);
    int sent = 0;
    for (const QJsonValue& v : s_server->requests())
        sent += v.toObject().value(QStringLiteral("path")).toString() == page ? 1 : 0;
    EXPECT_EQ(sent, 1);
    // The answer reached the window (its pointer is back), which stays open.
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(mdfMain::Instance(), w);
    EXPECT_EQ(statusText(*w), QStringLiteral("Login inaktiv"));
}

// A login expires on its own: the login timer compares the clock with the login time. A tick 15
// minutes after the login keeps it, and one 15 and a half minutes after ends it and clears the
// labels, the password and the logout entry.
TEST_F(LoginWiringTest, AutomaticLogoutReachesTheWindowsLabels)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // Sets the value 15 under configuration item 26. The expectations below show that this allows
    // 15 minutes.
    SystemData.Add(QStringLiteral("15"), 26);
    // The clock is fixed at the login time, so the minutes checked below are counted from exactly
    // this moment.
    ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30)));
    MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    EXPECT_EQ(w->label(QStringLiteral("lblUserName"))->text(), QStringLiteral("Erika Muster"));
    QTimer* timer = w->loginState()->timerLogin();
    ASSERT_TRUE(timer->isActive());
    // Without a change the timer would check every 30 seconds.
    EXPECT_EQ(timer->interval(), 30000);

    // Let the timer tick at once instead of after 30 seconds.
    clock.clock().set(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 30)));
    timer->start(1);
    settle(30);
    EXPECT_EQ(statusText(*w), QStringLiteral("Login aktiv")) << "15 minutes are still valid";

    // The timer keeps its 1 ms interval, so its next tick within settle() sees the later time and
    // logs out.
    clock.clock().set(QDateTime(QDate(2026, 3, 2), QTime(10, 16, 0)));
    settle(30);
    EXPECT_EQ(statusText(*w), QStringLiteral("Login inaktiv"));
    EXPECT_TRUE(w->label(QStringLiteral("lblUserName"))->text().isEmpty());
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(w->menuAction(QStringLiteral("msLoginDataDelete"))->isEnabled());
}


// --- the status label's own menu -------------------------------------------------------

struct LabelMenuCase {
    // The case name, whether a user is logged in, and the entry that the popup must offer besides
    // cancelling.
    const char* name;
    bool loggedIn;
    const char* entry;
};

class StatusLabelMenu : public LoginWiringTest, public ::testing::WithParamInterface<LabelMenuCase> {};

// A right click where the label really sits in the window opens the login state's own popup. That
// popup offers a new login when logged out and a logout when logged in, and it is closed again
// afterwards.
TEST_P(StatusLabelMenu, RightClickOnTheLabelInTheWindowOpensTheLoginPopup)
{
    const LabelMenuCase& c = GetParam();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    if (c.loggedIn) {
        MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
        LoginState::SetLoginUserName(QStringLiteral("demo"));
        modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    }
    QLabel* label = w->label(QStringLiteral("lblLoginStatus"));
    ASSERT_TRUE(label->isVisible());
    // Where the user can click it: the window may be narrower than the strip.
    const QRect seen = label->visibleRegion().boundingRect();
    ASSERT_FALSE(seen.isEmpty());
    const QPoint at = label->mapTo(w, seen.center());
    // Confirms that nothing else covers that point, so the click reaches the label and not a
    // neighbour.
    ASSERT_EQ(w->childAt(at), label) << "the label is what the pointer is over";

    // Whatever popup comes up is read and closed from the event loop: a menu
    // shown with exec() would otherwise never return to the test.
    QPointer<QWidget> shown;
    QStringList entries;
    // A zero-time timer fires inside the popup's own event loop. It records which popup is up and
    // hides it, so that exec() returns.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activePopupWidget();
        if (auto* menu = qobject_cast<QMenu*>(shown.data())) {
            for (QAction* a : menu->actions())
                entries << a->text();
            menu->hide();
        }
    });
    // The right button as the window system delivers it, at the label's place.
    QTest::mousePress(w->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(w->windowHandle(), Qt::RightButton, {}, at);
    settle(30);

    ASSERT_NE(shown, nullptr) << "no popup at all";
    EXPECT_EQ(shown.data(), w->loginState()->m_SetLoginStatus()) << shown->objectName().toStdString();
    EXPECT_EQ(entries, (QStringList {QStringLiteral("&Abbrechen"), QString::fromUtf8(c.entry)}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Login, StatusLabelMenu,
                         ::testing::Values(LabelMenuCase {"LoggedOut", false, "Neues &Login"},
                                           LabelMenuCase {"LoggedIn", true, "&Logout"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Right-clicking an empty place of the toolbar strip, away from every button and label, brings up
// no popup at all.
TEST_F(LoginWiringTest, RightClickOnTheStripBesideTheLabelsOpensNoMenu)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    QWidget* strip = w->findChild<QWidget*>(QStringLiteral("pIcons"));
    ASSERT_NE(strip, nullptr);
    // A point of the strip that no button or label covers.
    QPoint at;
    // Scans the strip's middle row from the right edge for the first point that no child covers,
    // and maps it into window coordinates.
    for (int x = strip->width() - 1; x >= 0 && at.isNull(); --x) {
        if (strip->childAt(x, strip->height() / 2) == nullptr)
            at = strip->mapTo(w, QPoint(x, strip->height() / 2));
    }
    ASSERT_FALSE(at.isNull()) << "the strip has no free place";
    // The window itself finds the strip at that point, so the click lands on the strip and not on
    // a child.
    ASSERT_EQ(w->childAt(at), strip);

    QPointer<QWidget> shown;
    QTimer::singleShot(0, [&] {
        shown = QApplication::activePopupWidget();
        if (shown)
            shown->hide();
    });
    QTest::mousePress(w->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(w->windowHandle(), Qt::RightButton, {}, at);
    settle(30);
    EXPECT_EQ(shown, nullptr) << "a menu came up: " << shown->objectName().toStdString();
}

// --- the demo of "make run" ---------------------------------------------------------

/// The server with the seed the demo starts it with, and the demo's local user.
class DemoLogin : public LoginWiringTest {
public:
    // The demo's server is started from the seed file in the source tree, so these tests see the
    // figures that the demo shows.
    static void SetUpTestSuite()
    {
        QFile seed(QStringLiteral(FV_SOURCE_DIR "/testserver/demo-seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        s_demo = std::make_unique<FormsServerProcess>(QJsonDocument::fromJson(seed.readAll()).object());
    }
    static void TearDownTestSuite() { s_demo.reset(); }

protected:
    // Each test starts from the demo's seed: one that moved copies must not
    // change the figures the next one reads from the same server.
    void SetUp() override
    {
        LoginWiringTest::SetUp();
        // Reseeding puts back the seed's figures, undoing copies or logins that an earlier test
        // changed on the shared server.
        if (s_demo && s_demo->running())
            s_demo->reseed();
    }

    /// Points the configuration the start loaded at the demo's server.
    static void pointAtDemo()
    {
        // Like pointAtServer but for the demo's server, and without marking the first request
        // done, so NewcomerLogsIn can let it fetch the news.
        const QMap<int, QString> items = s_demo->configItems();
        for (auto it = items.begin(); it != items.end(); ++it)
            SystemData.Add(it.value(), it.key());
        modFileOperationsPart2::ServerAddressWrite::set(s_demo->httpsBase());
        FormsServerProcess::trustCa(FormsServerProcess::caFile());
    }

    /// The demo started against its server with form 101 shown and a
    /// counter that believes 1 copy in the quota, not what the server holds.
    /// Null where that failed (the failure is recorded).
    mdfMain* demoWith101Shown()
    {
        // ADD_FAILURE records the reason without ending the test. The null return then stops the
        // caller at its ASSERT_NE.
        if (!s_demo || !s_demo->running()) {
            ADD_FAILURE() << (s_demo ? s_demo->error().toStdString() : std::string("no demo server"));
            return nullptr;
        }
        writeDemo();
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        pointAtDemo();
        click(*w, listTexts(*w).indexOf(QStringLiteral("Nr 101")));
        if (!w->PDFqmb()->DocIsLoaded()) {
            ADD_FAILURE() << "form 101 did not open";
            return nullptr;
        }
        // The counter is told that the quota holds 1 copy. A test that later reads 3 has seen the
        // server's figure replace it.
        w->QMB_FormsCounter1()->CountKontingent(1);
        return w;
    }

    /// Saves the demo user of this computer with `copies` of a form.
    static void saveDemoUserWith(const FormCounterRecord& copies)
    {
        // The demo's user 1001 with an active status. Its counter list holds only the given
        // record, which replaces whatever it held before.
        UserRecord demo = UserRecord::empty();
        demo.UserID = 1001;
        demo.UserName = QStringLiteral("demo");
        demo.LastName = QStringLiteral("Muster");
        demo.FirstName = QStringLiteral("Erika");
        demo.AccountStatus = 100;
        demo.FormCounters.Items = {copies};
        modFileOperations::SaveUserData(demo, false);
    }

    /// The demo user of this computer with two paid copies of form 101 on it.
    static void saveDemoUserWithTwoCopiesOf101()
    {
        // Two copies of form 101 on this computer, enough for a move into the quota that asks the
        // server.
        FormCounterRecord copies;
        copies.FormID = 101;
        copies.PCCount = 2;
        saveDemoUserWith(copies);
    }

    static std::unique_ptr<FormsServerProcess> s_demo;
};

std::unique_ptr<FormsServerProcess> DemoLogin::s_demo;

// --- a login the counter's events open under their progress window ------------------------

struct LoginUnderProgressCase {
    // Which counter event opens the login: a move into the quota, a move onto this computer, or a
    // refresh of the quota figure.
    const char* name;
    enum Event { MoveToKontingent,
                 MoveToPC,
                 RefreshKontingent } event;
};

class LoginUnderProgress : public DemoLogin, public ::testing::WithParamInterface<LoginUnderProgressCase> {};

// The login that a counter event needs comes up while the event's progress window may be showing.
// It must be visible and, if the progress window stays on top, stay on top as well. Once declined,
// the progress window is gone and the counter is enabled again.
TEST_P(LoginUnderProgress, TheLoginDialogIsNotCoveredByTheProgressWindow)
{
    platform::keepModalWindowsAbove();
    writeDemo();
    if (GetParam().event == LoginUnderProgressCase::MoveToKontingent) {
        // Paid copies on this PC: only a move that has some asks the server.
        saveDemoUserWithTwoCopiesOf101();
    }
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    pointAtDemo();
    w->show();
    // No user name, so every event needs a login before it can reach the server.
    LoginState::SetLoginUserName(QString());
    bool progressShown = false;
    bool loginOnTop = false;
    bool loginShown = false;
    modal.then([&](QDialog& d) {
        // A zero-time timer runs inside the dialog's own loop, once it is shown. It reads whether
        // the login is visible and whether any visible progress window stays on top, then rejects.
        QTimer::singleShot(0, &d, [&] {
            loginShown = d.objectName() == QLatin1String("frmLogin") && d.isVisible();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<frmTemplateRunning*>(top) && top->isVisible())
                    progressShown = platform::staysOnTop(*top);
            loginOnTop = platform::staysOnTop(d);
            d.reject();
        });
        // A guard: if the dialog's loop never ends, the test fails and the dialog closes after 20
        // seconds.
        QTimer::singleShot(20000, &d, [&d] {
            ADD_FAILURE() << "the dialog's loop did not end";
            d.done(QDialog::Rejected);
        });
        // The real exec() is run so the dialog shows modally, as it would for the user, and the
        // timers above fire inside its loop.
        return d.exec();
    });
    qint32 count = 2;
    switch (GetParam().event) {
    case LoginUnderProgressCase::MoveToKontingent: Q_EMIT w->QMB_FormsCounter1()->MoveToKontingent(101, count); break;
    case LoginUnderProgressCase::MoveToPC: Q_EMIT w->QMB_FormsCounter1()->MoveToPC(101, count); break;
    case LoginUnderProgressCase::RefreshKontingent:
        Q_EMIT w->QMB_FormsCounter1()->RefreshKontingentInfo(count);
        break;
    }

    ASSERT_TRUE(loginShown) << modal.shown().join(QLatin1Char(',')).toStdString() << " / "
                            << prompt.texts().join(QLatin1Char('|')).toStdString();
    // Passes when no progress window stayed on top, or when the login stays on top as well.
    EXPECT_TRUE(!progressShown || loginOnTop) << "a progress window that stays on top covers the login";
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<frmTemplateRunning*>(top) && top->isVisible()) << "the progress window stays up";
    EXPECT_TRUE(w->QMB_FormsCounter1()->Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Events, LoginUnderProgress,
    ::testing::Values(LoginUnderProgressCase {"MoveToKontingent", LoginUnderProgressCase::MoveToKontingent},
                      LoginUnderProgressCase {"MoveToPC", LoginUnderProgressCase::MoveToPC},
                      LoginUnderProgressCase {"RefreshKontingent", LoginUnderProgressCase::RefreshKontingent}),
    [](const auto& info) { return std::string(info.param.name); });

// The counter's "↑" for copies of the shown form: its own progress window
// says what moves; no second one, captioned for a move of every form, stacks on it.
TEST_F(DemoLogin, TheCountersMoveShowsOneProgressWindowNamedForItsCopies)
{
    writeDemo();
    saveDemoUserWithTwoCopiesOf101();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    pointAtDemo();
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));

    qsizetype most = 0;
    QStringList titles;
    // Checks every 2 ms for visible progress windows. The synchronous emit returns only after the
    // move, so the timer ticks only while the move runs an event loop of its own, such as that of
    // its progress window.
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QStringList shown;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<frmTemplateRunning*>(top); p && p->isVisible())
                shown << top->windowTitle() + QStringLiteral(" | ") + p->Frame1Caption();
        }
        // The largest number of progress windows seen at one time, which must be 1.
        most = std::max(most, shown.size());
        for (const QString& t : std::as_const(shown)) {
            if (!titles.contains(t))
                titles << t;
        }
    });
    look.start();
    Q_EMIT w->QMB_FormsCounter1()->MoveToKontingent(101, 1);
    look.stop();
    EXPECT_EQ(most, 1) << titles.join(QStringLiteral(" / ")).toStdString();
    // No window captioned for a move of every form, and one captioned for moving a single form
    // into the quota.
    EXPECT_TRUE(titles.filter(QStringLiteral("Alle Formulare")).isEmpty()) << titles.join(QStringLiteral(" / ")).toStdString();
    EXPECT_FALSE(titles.filter(QStringLiteral("1 Formular in das Kontingent verschieben")).isEmpty())
        << titles.join(QStringLiteral(" / ")).toStdString();
    // The move ran: one copy left this PC.
    qint32 onPc = -1;
    for (const UserRecord& u : Users()) {
        for (const FormCounterRecord& r : u.FormCounters.Items) {
            if (u.UserID == 1001 && r.FormID == 101)
                onPc = r.PCCount;
        }
    }
    EXPECT_EQ(onPc, 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

// A newcomer's first login through the popup entry also fetches the form news, which is answered
// Yes and shown. Opening the quota page afterwards needs no second login.
TEST_F(DemoLogin, NewcomerLogsInSeesTheNewsAndTheAccountPage)
{
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(prompt.shown().isEmpty()) << "the demo user is the computer's one user: no welcome question";
    pointAtDemo();
    // The run's first request also asks for the form news, as in the demo.
    modDefinitions::FirstRequestDone = false;

    // Right-click "Login inaktiv", "Neues Login".
    modal.then(logInAs(QStringLiteral("demo"), QStringLiteral("Demo-Passwort-1")));
    prompt.answer(platform::vbYes); // read the news now
    w->menuAction(QStringLiteral("m_ChangeLoginStatus"))->trigger();
    EXPECT_EQ(statusText(*w), QStringLiteral("Login aktiv")) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->label(QStringLiteral("lblUserName"))->text(), QStringLiteral("Erika Muster"));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(QUrl(pages.first().url).path(), QStringLiteral("/news/1/formnews.htm"));

    w->menuAction(QStringLiteral("mShowKontingent"))->trigger();
    // The only dialog so far is the first login, so the quota page reuses it.
    EXPECT_EQ(modal.shown().size(), 1);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(QUrl(pages.last().url).path(), QStringLiteral("/FV_Uebrig.jsp"));
    EXPECT_TRUE(pages.last().url.startsWith(s_demo->httpsBase()));
}

// The quota page also asks the server for the quota, and the counter shows the server's 3 in place
// of the 1 that demoWith101Shown planted.
TEST_F(DemoLogin, CheckingTheQuotaShowsTheServersFigureInTheCounter)
{
    mdfMain* w = demoWith101Shown();
    ASSERT_NE(w, nullptr);

    modal.then(logInAs(QStringLiteral("demo"), QStringLiteral("Demo-Passwort-1")));
    w->menuAction(QStringLiteral("mShowKontingent"))->trigger();

    ASSERT_EQ(pages.size(), 1) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QUrl(pages.first().url).path(), QStringLiteral("/FV_Uebrig.jsp"));
    // The demo user's purchase of form 101 keeps 3 copies in the quota.
    EXPECT_EQ(w->QMB_FormsCounter1()->CountKontingent(), 3);
}

// A load of 2 copies from the quota that the server applied, whose answer
// never came: until the server's list settles it, its copies are in flight.
// The counter says so instead of the quota the list noted before the load
// (which it once showed as "Kontingent" while the server held 2 fewer), and
// "Kontingent überprüfen" after the server can no longer apply it books the
// copies on this PC: the counter shows what the stores and the server say.
TEST_F(DemoLogin, ALoadInFlightIsShownAsOpenAndTheQuotaCheckSettlesIt)
{
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    // A fixed clock, so the time it is advanced by below is counted exactly.
    ScopedClock clock(QDateTime(QDate(2026, 3, 2), QTime(17, 30, 0)));
    writeDemo();
    {
        // Before the load: 5 copies on this computer, 8 bought and 3 in the quota, as the order's
        // quota list noted them.
        FormCounterRecord copies;
        copies.FormID = 101;
        copies.PCCount = 5;
        copies.TotalBought = 8;
        // As the order's quota list left it before the load went out.
        copies.QuotaCount = 3;
        saveDemoUserWith(copies);
    }
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    pointAtDemo();
    LoginState::SetCurrentUserID(1001);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    LoginState::RenewLoginTime();

    // The load as the order sent it: on record first, then applied by the
    // server, its answer lost.
    TransferRecords::Record load;
    load.kind = TransferRecords::Kind::Load;
    load.UserID = 1001;
    load.list = CopyBooking::List::Own;
    load.FormID = 101;
    load.FormName = QStringLiteral("Nr 101");
    load.PurchaseID = 2;
    load.Copies = 2;
    load.QuotaBefore = 3;
    load.PCBefore = 5;
    ASSERT_TRUE(TransferRecords::Add(load));
    // Sent with the record's purchase id and copy count. The server applies it, but its answer is
    // not booked locally, which leaves the load in flight.
    const modHTTP::RequestAnswer applied = modHTTP::Send(nullptr, RequestKind::LoadForm,
                                                         modHTTP::LoginValues()
                                                             .add(QStringLiteral("ID_Umsatz"), 2)
                                                             .add(QStringLiteral("LoadAnzahl"), 2)
                                                             .add(QStringLiteral("Kunden_Key"), QStringLiteral("k")));
    ASSERT_FALSE(applied.failed());

    click(*w, listTexts(*w).indexOf(QStringLiteral("Nr 101")));
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    auto* counter = static_cast<QMB_FormsCounter*>(w->QMB_FormsCounter1());
    // Joins the message items of the counter's quota row, which carry what the row says in place
    // of a number.
    const auto quotaRowSays = [counter] {
        QString said;
        for (const RowPlanItem& item : counter->rowPlan(qmb_El_Kontingent).items)
            if (item.kind == RowPlanItem::Message)
                said += item.text;
        return said;
    };
    EXPECT_FALSE(counter->KontingentKnown()) << "the quota before the load is no longer what the server holds";
    // The row reports the 2 copies as open, and the PC figure stays 5 until the load is settled.
    EXPECT_TRUE(quotaRowSays().startsWith(QStringLiteral("Offen: 2 Formulare"))) << quotaRowSays().toStdString();
    EXPECT_EQ(counter->CountPC(), 5);

    // Past the time the server could still apply it, the user checks the quota.
    clock.clock().advanceSecs(TransferResolution::serverHoldsSecs() + 1);
    // Both the clock and the record file's age are moved past the time the server may still apply
    // a load, so the quota check settles it instead of waiting.
    fvtest::makeOlder(TransferRecords::File(), TransferResolution::serverHoldsSecs() + 1);
    w->menuAction(QStringLiteral("mShowKontingent"))->trigger();

    // Settled: 5 + 2 = 7 copies on this computer, 3 − 2 = 1 in the quota, and no transfer left on
    // record.
    EXPECT_EQ(counter->CountPC(), 7) << "the load the server applied is booked on this PC";
    EXPECT_TRUE(counter->KontingentKnown());
    EXPECT_EQ(counter->CountKontingent(), 1);
    EXPECT_TRUE(TransferRecords::Entries().isEmpty());
}

// With two active users on this PC the order window that checks the quota
// puts the counter on the shared stock: the counter then shows the stock's
// copies, not the ones of the user's own list it showed before.
TEST_F(DemoLogin, AQuotaCheckThatPutsTheCounterOnTheStockShowsTheStocksCopies)
{
    // User 1001 has 2 private copies of form 101, a second active user exists, and the shared
    // stock holds 4. The counter starts on the private list and shows 2.
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    writeDemo();
    saveDemoUserWithTwoCopiesOf101();
    writeLocalUser(1002, QStringLiteral("zweite"), 100);
    FormCounterRecord shared;
    shared.FormID = 101;
    shared.PCCount = 4;
    StoreTables::SetFormsStockForTest({FormCounterList::CurrentVersion, {shared}});
    ASSERT_TRUE(modFileOperations::SaveFormsData());
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    pointAtDemo();
    LoginState::SetCurrentUserID(1001);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    w->PrivatePublic(true);
    click(*w, listTexts(*w).indexOf(QStringLiteral("Nr 101")));
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    auto* counter = static_cast<QMB_FormsCounter*>(w->QMB_FormsCounter1());
    ASSERT_EQ(counter->CountPC(), 2);

    qint32 quota = 0;
    // The quota check puts the counter on the shared stock. It then shows 4, both option captions
    // carry their own counts, and printing stays enabled.
    Q_EMIT counter->RefreshKontingentInfo(quota);

    ASSERT_FALSE(counter->PrivatePublic()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(counter->CountPC(), 4) << "the counter shows the list it books from";
    EXPECT_EQ((counter->optPrivatePublic[0]->text() + counter->optPrivatePublic[1]->text()).toStdString(),
              "Privat (2 St.)Öffentlich (4 St.)");
    EXPECT_TRUE(w->menuAction(QStringLiteral("mDrucken"))->isEnabled());
}

// The page already tells that the server cannot be reached: the quota asked
// after it shows no second box, and the counter calls the quota not known.
TEST_F(DemoLogin, CheckingTheQuotaWithTheServerGoneShowsNoSecondBox)
{
    // The quota page still opens, but the quota request that follows fails silently: no box, and
    // the counter reports the quota as not known.
    mdfMain* w = demoWith101Shown();
    ASSERT_NE(w, nullptr);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    // Nothing listens there.
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));

    w->menuAction(QStringLiteral("mShowKontingent"))->trigger();

    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->QMB_FormsCounter1()->KontingentKnown());
}

// "Beim Laden eines Formulars immer das Kontingent abfragen": the check the
// program starts by itself as a form appears holds nothing of that form.
// While the server takes its time the user clicks into "Vorname" and types;
// the click puts the focus there, and what is typed during and after the
// check arrives in the field, whole. No key sets off a command meanwhile, and
// the quota the server tells shows once it comes.
TEST_F(DemoLogin, TheAutomaticQuotaCheckLeavesTheShownFormToTheUser)
{
    // With the automatic check on, opening form 101 starts a quota check that the server is
    // scripted to hold back. The user clicks into a field and types during the check and again
    // after it. All the text must arrive, no key may start a command, and the server's quota must
    // show.
    ASSERT_TRUE(s_demo && s_demo->running()) << s_demo->error().toStdString();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    pointAtDemo();
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    modDefinitions::LoginPassword::set(QStringLiteral("Demo-Passwort-1"));
    Registry::SaveSettingValue(ProgramSettings::AutoRequestContingent, QStringLiteral("1"), QString());
    ScriptedFilePicker picker;
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    s_demo->scriptNext(QStringLiteral("8"), QStringLiteral("delay"), QString(), 200, 1500);

    // The viewer of the document once it is open.
    const auto view = [w] { return w->PDFqmb()->AcroAVDoc->widget(); };
    FormsCounterControl* counter = w->QMB_FormsCounter1();
    const QString during = QStringLiteral("Max Mustermann, Bahnhofstraße 5, Vertragsnummer 77");
    const QString after = QStringLiteral(" und Anlage");
    enum class Step { During,
                      After,
                      Done };
    Step step = Step::During;
    QString quotaRowSaid;
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(10);
    // Every 10 ms: as soon as form 101 is up with its quota still unknown, the row's message is
    // recorded, the field is clicked and the first text typed. Once the quota is known, the rest
    // is typed and the loop ends 300 ms later.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Form 101 up and its quota still asked for: the check is out.
        if (step == Step::During && w->CurrentFormHeader().FormId == 101 && !counter->KontingentKnown()) {
            for (const RowPlanItem& item : static_cast<QMB_FormsCounter*>(counter)->rowPlan(qmb_El_Kontingent).items)
                if (item.kind == RowPlanItem::Message)
                    quotaRowSaid = item.text;
            WindowSystemInput::click(view()->viewport(), view()->fieldRect(QStringLiteral("Vorname")).center());
            WindowSystemInput::type(w, during);
            step = Step::After;
        } else if (step == Step::After && counter->KontingentKnown()) {
            WindowSystemInput::type(w, after);
            step = Step::Done;
            QTimer::singleShot(300, &loop, &QEventLoop::quit);
        }
    });
    // A guard that ends the loop with a failure if the check never finishes.
    QTimer::singleShot(20000, &loop, [&] {
        ADD_FAILURE() << "the check did not end";
        loop.quit();
    });
    watch.start();
    QListWidget* list = w->lstForms();
    // The list row is clicked through window-system input, as a user would click it, which starts
    // loading the form and the check.
    WindowSystemInput::click(list->viewport(), list->visualItemRect(list->item(rowOf(*w, 101))).center());
    loop.exec();
    watch.stop();

    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);
    // Commits the editor's pending text into the field, so the field value below holds everything
    // that was typed.
    view()->commitEditor();
    EXPECT_EQ(w->PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname")).toStdString(), (during + after).toStdString());
    EXPECT_EQ(quotaRowSaid.toStdString(), "Kontingent wird abgefragt ...") << "no sign that the quota is asked";
    EXPECT_EQ(counter->CountKontingent(), 3) << "the demo user's purchase of form 101 keeps 3 copies in the quota";
    // A key taken as a shortcut would have asked the file picker for a file. No request shows that
    // every key went into the field.
    EXPECT_TRUE(picker.requests().isEmpty()) << "a key opened the file picker";
    EXPECT_EQ(modal.shown(), QStringList {});
    EXPECT_EQ(prompt.texts(), QStringList {});
}

} // namespace
} // namespace fvtest::login_wiring_test
