// The account and information commands of the main window: toolbar buttons
// 0, 1 and 16, the account status box and the server-status page.
#include "MainWindowFixture.h"
#include "RecordingPage.h"

#include "clientui/LoginState.h"
#include "clientui/LoginValues.h"
#include "datastore/StoreTables.h"
#include "datastore/SystemDataFile.h"
#include "datastore/modFileOperationsPart2.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"
#include "support/BrowserRecorder.h"
#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"

#include <QAction>
#include <QToolButton>

namespace fvtest::account_menus_test {
namespace {

// Each test starts logged out with account status 0; pages the window would show are collected in
// `pages`, and the demo data is written before any window starts.
class AccountMenusTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Clears the login name and password, so commands behave as for nobody logged in.
        LoginState::SetLoginUserName(QString());
        modDefinitions::LoginPassword::clear();
        LoginState::SetAccountStatus(0);
        // Collects into `pages` every page the window would show; it is reset first in TearDown.
        pageWindows = std::make_unique<RecordingPages>(&pages);
        writeDemo();
    }
    void TearDown() override
    {
        pageWindows.reset();
        // Returns the status to 0, so the next test starts from the same state.
        LoginState::SetAccountStatus(0);
        MainWindowTest::TearDown();
    }
    QList<ShownPage> pages;
    std::unique_ptr<RecordingPages> pageWindows;

public:
    // What a case's preparation uses.
    using MainWindowTest::header;
    using MainWindowTest::path;
    using MainWindowTest::writeForm;
};

// After start buttons 0, 1 and 16 are enabled: 0 opens frmAnmeldung, 1 opens frmLogin while nobody
// is logged in, and 16 hands configured item 16 to the browser.
TEST_F(AccountMenusTest, ToolbarButtonsZeroOneAndSixteenAreBound)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    for (int i : {0, 1, 16})
        EXPECT_TRUE(w->Cmd(i)->isEnabled()) << i;
    w->Cmd_Click(0);
    EXPECT_EQ(modal.shown(), QStringList {QStringLiteral("frmAnmeldung")});
    // Nobody is logged in: the user data asks for the login first.
    w->Cmd_Click(1);
    // value(1) is the second modal shown; if there was only one it returns an empty string, so the
    // check fails without crashing.
    EXPECT_EQ(modal.shown().value(1), QStringLiteral("frmLogin"));
    QStringList browsers;
    {
        // The recorder only collects inside this block, so only the click on 16 is captured.
        const fvtest::RecordedBrowser browser(browsers);
        w->Cmd_Click(16);
    }
    // The product homepage: item 16 as configured.
    EXPECT_EQ(browsers, QStringList {modFileOperationsPart2::configText(16)});
}

// A status code and the text the status box must show for it.
struct StatusBoxCase {
    qint32 status;
    const char* text;
};

class AccountStatusBox : public AccountMenusTest, public ::testing::WithParamInterface<StatusBoxCase> {};

// Opening the user data enables mUserStatus only for a non-zero status; the box then reads
// "Benutzerstatus: ", two line breaks and the case's text.
TEST_P(AccountStatusBox, ShowsTheStatusText)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    // Answers OK to any box the user-data command shows.
    prompt.answer(platform::vbOK);
    LoginState::SetAccountStatus(GetParam().status);
    w->accountController().mUserdata_Click();
    EXPECT_EQ(w->menuAction(QStringLiteral("mUserStatus"))->isEnabled(), GetParam().status != 0);
    // Counted first, so only the status box is checked.
    const qsizetype before = prompt.shown().size();
    w->accountController().mUserStatus_Click();
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Benutzerstatus"));
    EXPECT_EQ(prompt.shown().last().text, QStringLiteral("Benutzerstatus: \r\n\r\n") + QString::fromUtf8(GetParam().text));
}

// Codes 0 and 30 both show "Unbekannt": 0, and a code with no text of its own; test names take the
// status number.
INSTANTIATE_TEST_SUITE_P(
    Codes, AccountStatusBox,
    ::testing::Values(StatusBoxCase {10, "Auf dem Formularserver gelöscht"}, StatusBoxCase {20, "Gesperrt"},
                      StatusBoxCase {50, "Neu angemeldet. Ferrovant-Bestätigung steht noch aus"},
                      StatusBoxCase {70, "Kontingentabruf gestattet. Einkauf nicht gestattet."},
                      StatusBoxCase {100, "Angemeldet und bestätigt. Keine Nutzungsbeschränkung."},
                      StatusBoxCase {0, "Unbekannt"}, StatusBoxCase {30, "Unbekannt"}),
    [](const auto& info) { return fvtest::nameFrom(info, "status", info.param.status); });

// The main window's status command and the account controller's command show the same page: item
// 47's URL, the same caption, and not synchronous.
TEST_F(AccountMenusTest, ServerStatusPageComesFromItem47)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    // Added after start, and both clicks still show it.
    SystemData.Add(QStringLiteral("https://status.example/stand.htm"), 47);
    MainWindow::menuCommands().mStoerungsmeldung_Click();
    w->accountController().mServerStatus_Click();
    ASSERT_EQ(pages.size(), 2);
    for (const ShownPage& p : std::as_const(pages)) {
        EXPECT_EQ(p.url, QStringLiteral("https://status.example/stand.htm"));
        EXPECT_EQ(p.caption, QStringLiteral("Ferrovant Serverstatus"));
        EXPECT_FALSE(p.sync);
    }
}

// The user-list entry reads "Benutzerl&iste" and opens frmUserInfo.
TEST_F(AccountMenusTest, UserListRowFollowsTheStatusEntry)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    QAction* row = w->menuAction(QStringLiteral("mUserliste"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("Benutzerl&iste"));
    row->trigger();
    EXPECT_EQ(modal.shown().last(), QStringLiteral("frmUserInfo"));
}

} // namespace
} // namespace fvtest::account_menus_test

namespace fvtest::account_menus_test {
namespace {

// `item404` is the configured page with a "/_/" placeholder; `withQuery` says whether user data
// may appear in the URL.
struct PageCase {
    const char* name;
    const char* item404;
    bool withQuery;
};

class PublisherMessagePage : public AccountMenusTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PublisherMessagePage, UserDataGoesOnlyToAnHttpsPage)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    UserRecord user = CurrentUser();
    user.EMail = QStringLiteral("eva@example.de");
    user.LastName = QStringLiteral("Muster");
    StoreTables::SetCurrentUser(user);
    SystemData.Add(QString::fromLatin1(GetParam().item404), 404);
    // The issuer number that replaces "/_/" in the page address.
    IssuerNumber = 3;
    w->publishersController().mVerlagMessage_Click();
    ASSERT_EQ(pages.size(), 1);
    const QString base = QString::fromLatin1(GetParam().item404).replace(QStringLiteral("/_/"), QStringLiteral("/3/"));
    EXPECT_TRUE(pages.first().url.startsWith(base)) << pages.first().url.toStdString();
    EXPECT_EQ(pages.first().url.contains(QStringLiteral("Muster")), GetParam().withQuery);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PublisherMessagePage,
                         ::testing::Values(PageCase {"Https", "https://verlag.example/_/nachricht.htm", true},
                                           PageCase {"Http", "http://verlag.example/_/nachricht.htm", false}),
                         [](const auto& i) { return std::string(i.param.name); });

// The contact entry is enabled only for a plain publisher address, and it mails to it with a fixed
// subject; an address carrying "?bcc=" disables the entry.
TEST_F(AccountMenusTest, ContactEntryMailsOnlyAPlainPublisherAddress)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    VerlagRecord v;
    v.VerlagID = 1;
    v.Name1 = QStringLiteral("Verlag Eins");
    v.EMail = QStringLiteral("info@verlag.example");
    // Index 0 holds an empty record, so publisher 1 sits at index 1.
    Verlage = {VerlagRecord {}, v};
    w->CurrentPublisherId(1);
    w->FormsListIndex(-1);
    // Shown by the first issuer switch (a hidden action is also disabled).
    QAction* contact = w->menuAction(QStringLiteral("mKontaktVerlag"));
    contact->setVisible(true);
    // mKontakt_Click sets whether the contact entry is enabled.
    w->publishersController().mKontakt_Click();
    EXPECT_TRUE(contact->isEnabled());
    RecordingShell shell;
    w->publishersController().mKontaktVerlag_Click();
    ASSERT_EQ(shell.urls.size(), 1);
    // toString keeps the space in the subject as written.
    EXPECT_EQ(shell.urls.first().toString(), QStringLiteral("mailto:info@verlag.example?Subject=Email aus Ferrovant"));
    Verlage[1].EMail = QStringLiteral("info@verlag.example?bcc=x@y.example");
    // The check runs again after the address changes, and the entry turns disabled.
    w->publishersController().mKontakt_Click();
    EXPECT_FALSE(contact->isEnabled());
}

// When no mail program starts, the box repeats the shell's failure and ends by naming the address
// to write to.
TEST_F(AccountMenusTest, ContactEntryWithoutAMailProgram_NamesTheAddressToWriteTo)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    VerlagRecord v;
    v.VerlagID = 1;
    v.EMail = QStringLiteral("info@verlag.example");
    Verlage = {VerlagRecord {}, v};
    w->CurrentPublisherId(1);
    w->FormsListIndex(-1);
    w->menuAction(QStringLiteral("mKontaktVerlag"))->setVisible(true);
    w->publishersController().mKontakt_Click();
    RecordingShell shell;
    shell.succeed = false;
    const qsizetype before = prompt.shown().size();
    w->publishersController().mKontaktVerlag_Click();
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_TRUE(prompt.shown().last().text.contains(shell.failure));
    EXPECT_TRUE(prompt.shown().last().text.endsWith(QStringLiteral("an info@verlag.example.")));
}

// An empty item 404 shows no page, only a box saying none is set up.
TEST_F(AccountMenusTest, PublisherMessageWithoutAPage_SaysSo)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    SystemData.Add(QString(), 404);
    const qsizetype before = prompt.shown().size();
    w->publishersController().mVerlagMessage_Click();
    EXPECT_TRUE(pages.isEmpty());
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_EQ(prompt.shown().last().text,
              QStringLiteral("Für Nachrichten an den Formular-Herausgeber ist keine Seite eingerichtet."));
}

} // namespace
} // namespace fvtest::account_menus_test

namespace fvtest::account_menus_test {
namespace {

struct ItemPageCase {
    const char* member;
    qint32 item;
    const char* path;
    const char* caption;
};

class InformationPages : public AccountMenusTest, public ::testing::WithParamInterface<ItemPageCase> {};

// Each entry shows its item's page modally and not synchronously, under the case's caption.
TEST_P(InformationPages, EntryShowsItsItemInTheBrowserWindow)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    const ItemPageCase& c = GetParam();
    QAction* entry = w->menuAction(QString::fromLatin1(c.member));
    ASSERT_TRUE(entry);
    entry->setVisible(true);
    entry->trigger();
    ASSERT_EQ(pages.size(), 1);
    // The expected URL comes from the same configText call, with the fixed web site plus the
    // case's path as its second argument.
    const QString expected = modFileOperationsPart2::configText(
        c.item, modFileOperationsPart2::Fixed().webSite + QString::fromLatin1(c.path));
    EXPECT_EQ(pages.first().url, expected);
    EXPECT_EQ(pages.first().caption, QString::fromUtf8(c.caption));
    EXPECT_TRUE(pages.first().modal);
    EXPECT_FALSE(pages.first().sync);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, InformationPages,
    ::testing::Values(ItemPageCase {"msUserUsernamePasswordRequest", 1001, "/BenutzernamePasswort.html",
                                    "Ferrovant Email - Anfrage Benutzername und Passwort"},
                      ItemPageCase {"mFerrovantAktuell", 17, "/new/index.htm", "Ferrovant News"},
                      ItemPageCase {"msLizenz", 46, "/datenschutz/lizenz_text.htm", "Aktuelle Lizenzbedingungen"},
                      ItemPageCase {"mKontaktQMB", 48, "/ServerStatus/mail_window.htm", "Ferrovant Email"}),
    [](const auto& i) { return std::string(i.param.member); });

// The internet-info command shows exactly one box with the information icon.
TEST_F(AccountMenusTest, InternetInfoShowsTheConnectionReport)
{
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    prompt.answer(platform::vbOK);
    const qsizetype before = prompt.shown().size();
    MainWindow::menuCommands().mInternetInfo_Click();
    ASSERT_EQ(prompt.shown().size(), before + 1);
    EXPECT_EQ(prompt.shown().last().title, QStringLiteral("Internet Verbindungs-Info"));
    EXPECT_EQ(prompt.shown().last().icon(), int(platform::vbInformation));
}

// The menu table binds the commands of the controllers beside the window:
// each entry reaches its controller's command (seen by the box or page that
// command alone shows), in a state in which the entry is enabled.
struct ControllerEntryCase {
    // Readable label of the case.
    const char* name;
    const char* member;
    /// The box's title, or the page's caption when `page` is set.
    const char* shown;
    bool page;
    /// Brings the window into a state in which the entry is on; none: as started.
    void (*prepare)(AccountMenusTest& test, mdfMain& w) = nullptr;
};

using fvtest::PrintTo;

// The status entry has a status to show.
void withAStatus(AccountMenusTest&, mdfMain& w)
{
    // RefreshCommands runs after the status is set, so mUserStatus turns enabled.
    LoginState::SetAccountStatus(100);
    w.RefreshCommands();
}

// A form of the user's whose version is not in the forms folder.
void withAnOwnFormOfNoStock(AccountMenusTest& test, mdfMain& w)
{
    // Writes a form with header 777 outside the forms folder and loads it, so its version is not
    // in stock.
    QString file = test.writeForm(AccountMenusTest::header(777), TestForms::OnePage, test.path(QStringLiteral("eigen-777.fvf")));
    w.LoadForm(file, false);
}

// Five cases: three reach pages and two reach boxes, and `page` chooses which checks apply.
const ControllerEntryCase kControllerEntries[] = {
    {"account status box", "mUserStatus", "Benutzerstatus", false, withAStatus},
    {"account name and password page", "msUserUsernamePasswordRequest", "Ferrovant Email - Anfrage Benutzername und Passwort",
     true},
    {"account licence page", "msLizenz", "Aktuelle Lizenzbedingungen", true},
    {"publishers support mail page", "mKontaktQMB", "Ferrovant Email", true},
    {"versions template of a form not in stock", "mSaveDataAsTemplate", "Vorlage kann nicht erstellt werden", false,
     withAnOwnFormOfNoStock},
};

class ControllerEntries : public AccountMenusTest, public ::testing::WithParamInterface<ControllerEntryCase> {};

TEST_P(ControllerEntries, MenuEntryReachesItsControllersCommand)
{
    const ControllerEntryCase& c = GetParam();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(w);
    // Cases without `prepare` run on the window as started.
    if (c.prepare)
        c.prepare(*this, *w);
    prompt.answer(platform::vbOK);
    const qsizetype boxesBefore = prompt.shown().size();
    QAction* entry = w->menuAction(QString::fromLatin1(c.member));
    ASSERT_NE(entry, nullptr);
    // QAction::trigger does nothing on a disabled action, so this check keeps a dead entry from
    // failing later in a less clear way.
    ASSERT_TRUE(entry->isEnabled());
    entry->trigger();
    // A page case needs exactly one page and no new box; a box case needs one new box with the
    // expected title and no page.
    if (c.page) {
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages.at(0).caption, QString::fromUtf8(c.shown));
        EXPECT_EQ(prompt.shown().size(), boxesBefore);
    } else {
        ASSERT_EQ(prompt.shown().size(), boxesBefore + 1);
        EXPECT_EQ(prompt.shown().last().title, QString::fromUtf8(c.shown));
        EXPECT_TRUE(pages.isEmpty());
    }
}

// CaseName builds each parameterised test's name.
INSTANTIATE_TEST_SUITE_P(Menus, ControllerEntries, ::testing::ValuesIn(kControllerEntries), fvtest::CaseName{});

} // namespace
} // namespace fvtest::account_menus_test
