// The main window's login state, automatic logout and its own server calls.
#include "ClientFixture.h"
#include "datastore/ServerAddressWrite.h"
#include "server/LoginValuesWrite.h"

#include "clientui/LoginState.h"
#include "clientui/frmLogin.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QUrlQuery>
#include "support/CasePrinter.h"

namespace fvtest::login_state_test {
namespace {

using LoginStateTest = ClientTest;

// A fixed day for the timer cases, one of which ticks on the day before it.
const QDate kDay(2026, 3, 2);

TEST_F(LoginStateTest, LoginShowsTheNamesAndStartsTheTimer)
{
    // SetLoginStatus(true, ...) is expected to show the first name, start a 30-second timer,
    // enable deleting the login data, stamp LoginTime from the test clock and ask the surface for
    // one refresh with 7.
    modDefinitions::LoginPassword::set(QStringLiteral("x"));
    login->SetLoginStatus(true, QStringLiteral("Muster"), QString());
    EXPECT_EQ(login->lblUserName()->text(), QStringLiteral("Muster"));
    EXPECT_EQ(login->lblLoginStatus()->text(), QStringLiteral("Login aktiv"));
    EXPECT_TRUE(login->timerLogin()->isActive());
    EXPECT_EQ(login->timerLogin()->interval(), 30000);
    EXPECT_TRUE(login->msLoginDataDelete()->isEnabled());
    EXPECT_EQ(modDefinitions::LoginTime, clock->clock().now());
    EXPECT_EQ(loginSurface->refreshed, QList<qint32>{7});
}

// users is how many local users are stored, idAfter the current user id expected after logout,
// privatePublic what the login surface records during logout.
struct LogoutCase {
    int users;
    qint32 idAfter;
    QList<bool> privatePublic;
};

class LogoutUsersTest : public ClientTest, public ::testing::WithParamInterface<LogoutCase> {};

// With one local user the id 601 survives the logout and the surface records nothing; with two
// users the id drops to 0 and the surface receives one false.
TEST_P(LogoutUsersTest, OneLocalUserKeepsTheId)
{
    for (int i = 0; i < GetParam().users; ++i)
        saveUser(601 + i, QStringLiteral("u%1").arg(i), QStringLiteral("p"));
    StoreTables::SetCurrentUserID(601);
    LoginState::SetLoginUserName(QStringLiteral("u0"));
    modDefinitions::LoginPassword::set(QStringLiteral("geheim"));
    login->SetLoginStatus(true, QStringLiteral("A"), QStringLiteral("B"));
    // Logging out must clear the name and password, stop the timer, disable the delete menu item
    // and blank the labels.
    login->SetLoginStatus(false, QString(), QString());
    EXPECT_EQ(CurrentUserID(), GetParam().idAfter);
    EXPECT_EQ(loginSurface->privatePublic, GetParam().privatePublic);
    EXPECT_TRUE(modDefinitions::LoginUserName.isEmpty());
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
    EXPECT_FALSE(login->timerLogin()->isActive());
    EXPECT_FALSE(login->msLoginDataDelete()->isEnabled());
    EXPECT_EQ(login->lblLoginStatus()->text(), QStringLiteral("Login inaktiv"));
    EXPECT_TRUE(login->lblUserName()->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Login, LogoutUsersTest,
                         ::testing::Values(LogoutCase{1, 601, {}}, LogoutCase{2, 0, {false}}),
    [](const auto& info) { return fvtest::nameFrom(info, "users", info.param.users); });

struct TimerCase {
    // loginTime is the renewed login time and tick the clock reading when the timer fires on
    // tickDay.
    const char* validity; // item 26; nullptr: missing
    QTime loginTime;
    QTime tick;
    QDate tickDay;
    bool loggedOut;
};

class LogoutTimerTest : public ClientTest, public ::testing::WithParamInterface<TimerCase> {};

// With validity 15, a login at 10:10:00 stays at 10:25:30 (15 minutes) and ends at 10:26:00 (16);
// without item 26 the cut lies between 150 and 151 minutes after 10:00; a tick before the login
// time, or on the day before, also logs out.
TEST_P(LogoutTimerTest, MinutesBeyondTheValidityLogOut)
{
    const TimerCase c = GetParam();
    if (c.validity)
        SystemData.Add(QString::fromLatin1(c.validity), 26);
    // The login itself happens at 10:00:30; the renewed time set below is the one the timer
    // measures from.
    clock->clock().set(QDateTime(kDay, QTime(10, 0, 30)));
    LoginState::SetLoginUserName(QStringLiteral("anna"));
    modDefinitions::LoginPassword::set(QStringLiteral("geheim"));
    login->SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Anna"));
    // The last request renewed the login time.
    modDefinitions::LoginTimeWrite::set(QDateTime(kDay, c.loginTime));
    // The clock is moved only after the login so that the timer, not SetLoginStatus, sees the tick
    // time.
    clock->clock().set(QDateTime(c.tickDay, c.tick));
    login->timerLogin_Timer();
    EXPECT_EQ(modDefinitions::LoginPassword::isEmpty(), c.loggedOut);
    EXPECT_EQ(login->timerLogin()->isActive(), !c.loggedOut);
    EXPECT_EQ(login->lblLoginStatus()->text(),
              c.loggedOut ? QStringLiteral("Login inaktiv") : QStringLiteral("Login aktiv"));
}

INSTANTIATE_TEST_SUITE_P(
    Login, LogoutTimerTest,
    ::testing::Values(TimerCase{"15", QTime(10, 10, 0), QTime(10, 25, 30), kDay, false},
                      TimerCase{"15", QTime(10, 10, 0), QTime(10, 26, 0), kDay, true},
                      TimerCase{nullptr, QTime(10, 0, 0), QTime(12, 30, 59), kDay, false},
                      TimerCase{nullptr, QTime(10, 0, 0), QTime(12, 31, 0), kDay, true},
                      // A clock set back before the login time.
                      TimerCase{"15", QTime(10, 10, 0), QTime(9, 0, 0), kDay, true},
                      TimerCase{"15", QTime(10, 10, 0), QTime(10, 20, 0), kDay.addDays(-1), true}),
    [](const auto& info) {
        const TimerCase& c = info.param;
        return fvtest::nameFrom(info, "validity", c.validity, "login", c.loginTime.toString(QStringLiteral("HHmmss")),
                                "tick", c.tickDay.toString(QStringLiteral("yyyyMMdd")),
                                c.tick.toString(QStringLiteral("HHmmss")));
    });

TEST_F(LoginStateTest, MinuteBoundaries)
{
    // Minute changes are counted rather than elapsed seconds: one second across a minute change
    // counts 1, fifty-nine seconds within a minute count 0.
    EXPECT_EQ(LoginState::MinutesBetween(QDateTime(kDay, QTime(10, 0, 59)), QDateTime(kDay, QTime(10, 1, 0))), 1);
    EXPECT_EQ(LoginState::MinutesBetween(QDateTime(kDay, QTime(10, 0, 0)), QDateTime(kDay, QTime(10, 0, 59))), 0);
}

TEST_F(LoginStateTest, PopupOffersLoginOrLogout)
{
    // Without a login the popup's action reads "Neues &Login", and triggering it opens frmLogin
    // and shows the news once; after a login the same action reads "&Logout", logs out and shows
    // the news again.
    login->lblLoginStatus_MouseUp(Qt::RightButton, QPoint(1, 1));
    EXPECT_EQ(login->m_ChangeLoginStatus()->text(), QStringLiteral("Neues &Login"));
    login->m_SetLoginStatus()->hide();
    login->lblLoginStatus_MouseMove();
    EXPECT_EQ(login->lblLoginStatus()->toolTip(), QStringLiteral("Rechtsklick: Login"));

    ScriptedShowModal modal;
    login->m_ChangeLoginStatus()->trigger();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmLogin")});
    EXPECT_EQ(loginSurface->newsShown, 1);

    LoginState::SetLoginUserName(QStringLiteral("anna"));
    modDefinitions::LoginPassword::set(QStringLiteral("geheim"));
    login->SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Anna"));
    login->lblLoginStatus_MouseUp(Qt::RightButton, QPoint(1, 1));
    EXPECT_EQ(login->m_ChangeLoginStatus()->text(), QStringLiteral("&Logout"));
    login->m_SetLoginStatus()->hide();
    login->m_ChangeLoginStatus()->trigger();
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
    EXPECT_EQ(loginSurface->newsShown, 2);
}

// With one local user a left click on the status label opens nothing; a second user makes it open
// frmLogin.
TEST_F(LoginStateTest, LeftClickWithOneLocalUserDoesNothing)
{
    saveUser(601, QStringLiteral("u"), QStringLiteral("p"));
    ScriptedShowModal modal;
    login->lblLoginStatus_Click();
    EXPECT_TRUE(modal.shown().isEmpty());
    saveUser(602, QStringLiteral("v"), QStringLiteral("p"));
    login->lblLoginStatus_Click();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmLogin")});
    // The cancelled local login explains itself.
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Hinweis"));
}

// --- the main window's own server calls ---------------------------------------

using ServerCallsTest = ClientTest;

TEST_F(ServerCallsTest, PasswordRequestYesSendsTheEncodedNameAndLogsOut)
{
    UserRecord user = CurrentUser();
    user.EMail = QStringLiteral("anna@example.org");
    StoreTables::SetCurrentUser(user);
    // Item 22 supplies the support address that the second box must end with.
    SystemData.Add(QStringLiteral("support@example.org"), 22);
    LoginState::SetLoginUserName(QStringLiteral("anna"));
    modDefinitions::LoginPassword::set(QStringLiteral("geheim"));
    login->SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Anna"));
    // Answering Yes sends one kind 30 request with the plain name, then shows a confirmation
    // naming the user's mail address, shows the result box, and logs out.
    prompt->answer(platform::vbYes);
    calls->UserPasswordRequest(QStringLiteral("anna"));
    const QList<QJsonObject> sent = requestsOfKind(30);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).value(QStringLiteral("params")).toObject().value(QStringLiteral("Username")).toString(),
              QStringLiteral("anna"));
    ASSERT_EQ(prompt->shown().size(), 2);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Neues Passwort anfordern"));
    EXPECT_TRUE(prompt->texts().at(0).contains(QStringLiteral("an Ihre Email-Adresse anna@example.org gesendet. ")));
    EXPECT_EQ(prompt->shown().at(1).title, QStringLiteral("Ihr neues Passwort wurde erstellt"));
    EXPECT_TRUE(prompt->texts().at(1).endsWith(QStringLiteral("an support@example.org.")));
    EXPECT_TRUE(modDefinitions::LoginPassword::isEmpty());
}

TEST_F(ServerCallsTest, PasswordRequestFailureSaysSo)
{
    SystemData.Add(QStringLiteral("support@example.org"), 22);
    prompt->answer(platform::vbYes);
    // An unknown name makes the surface record a single false result and the last box report the
    // failure.
    calls->UserPasswordRequest(QStringLiteral("niemand"));
    EXPECT_EQ(loginSurface->results, QList<bool>{false});
    EXPECT_TRUE(prompt->texts().last().startsWith(QStringLiteral("Ihr neues Passwort konnte nicht erstellt werden.")));
}

TEST_F(ServerCallsTest, PasswordRequestNoOrEmptyNameSendsNothing)
{
    // A No answer stops after the first box, an empty name shows no box at all, no kind 30 request
    // leaves, and the login stays inactive.
    prompt->answer(platform::vbNo);
    calls->UserPasswordRequest(QStringLiteral("anna"));
    EXPECT_EQ(prompt->shown().size(), 1);
    calls->UserPasswordRequest(QString());
    EXPECT_EQ(prompt->shown().size(), 1);
    EXPECT_TRUE(requestsOfKind(30).isEmpty());
    EXPECT_EQ(login->lblLoginStatus()->text(), QStringLiteral("Login inaktiv"));
}

class AccountPageTest : public ClientTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AccountPageTest, PageGetsTheEncodedNameAndPasswordOverHttpsOnly)
{
    // true opens the quota page /FV_Uebrig.jsp, false the statistics page /FV_Umsatz.jsp; both
    // windows are titled Umsatzauswertung and carry that page's own token in xxx.
    const bool kontingent = GetParam();
    LoginState::SetLoginUserName(QStringLiteral("anna"));
    modDefinitions::LoginPassword::set(FormsServerProcess::annaPassword());
    ScriptedShowModal modal;
    QUrl seen;
    modal.then([&](QDialog& d) {
        d.show();
        seen = FakePageView::last()->navigations.value(0).url;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Umsatzauswertung"));
        d.close();
        return 0;
    });
    kontingent ? calls->mShowKontingent_Click() : calls->msStatistics_Click();
    ASSERT_EQ(modal.shown(), QStringList{QStringLiteral("frmBrowser")});
    EXPECT_EQ(seen.scheme(), QStringLiteral("https"));
    EXPECT_EQ(seen.path(), kontingent ? QStringLiteral("/FV_Uebrig.jsp") : QStringLiteral("/FV_Umsatz.jsp"));
    const QUrlQuery query(seen);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("xxx")),
              QString::fromLatin1(kontingent ? RequestKinds::UebrigPageToken : RequestKinds::UmsatzPageToken));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("Username")), QStringLiteral("anna"));
    // The password is compared in the fully encoded address, so it must appear exactly as
    // EncodeValue writes it, and no debug or log line may contain either probe string checked
    // below.
    EXPECT_EQ(seen.toString(QUrl::FullyEncoded).section(QStringLiteral("Password="), 1),
              modHTTP::EncodeValue(FormsServerProcess::annaPassword()));
    EXPECT_EQ(loginSurface->newsShown, 0); // the window's own ShowNewsInfoHtml runs, not the surface's
    for (const QString& line : debugOutput + logLines())
        EXPECT_FALSE(line.contains(QStringLiteral("p&w")) || line.contains(QStringLiteral("p%26w"))) << line.toStdString();

    // Not over https: nothing opens, the transfer's security message shows.
    modFileOperationsPart2::ServerAddressWrite::set(server().httpBase());
    // A fresh prompt makes shown() count only the boxes of this second attempt.
    prompt.reset();
    prompt = std::make_unique<ScriptedPrompt>();
    ScriptedShowModal none;
    kontingent ? calls->mShowKontingent_Click() : calls->msStatistics_Click();
    EXPECT_TRUE(none.shown().isEmpty());
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Internet-Fehler"));
    EXPECT_TRUE(prompt->texts().at(0).contains(QStringLiteral("35937")));
}

INSTANTIATE_TEST_SUITE_P(Login, AccountPageTest, ::testing::Bool(), fvtest::CaseName{});

TEST_F(ServerCallsTest, AccountPageNeedsALogin)
{
    // Without a login the page first asks for one; the scripted modal cancels frmLogin, so no
    // browser window follows.
    ScriptedShowModal modal; // the login dialog is cancelled
    calls->msStatistics_Click();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmLogin")});
}

TEST_F(ServerCallsTest, FormNewsShownOnceWithTheIssuer)
{
    // The issuer number 4 replaces each "_" of the pending address, turning /news/_/neu_.htm into
    // /news/4/neu4.htm.
    IssuerNumber = 4;
    modDefinitions::PendingFormNewsAddress = QStringLiteral("http://example.org/news/_/neu_.htm");
    ScriptedShowModal modal;
    QUrl seen;
    modal.then([&](QDialog& d) {
        d.show();
        seen = FakePageView::last()->navigations.value(0).url;
        EXPECT_TRUE(static_cast<frmBrowser&>(d).frameSyncro()->isVisible());
        d.close();
        return 0;
    });
    calls->ShowNewsInfoHtml();
    // The second call shows nothing, so the pending news is shown once only, with the frame
    // checked in the callback visible.
    calls->ShowNewsInfoHtml();
    EXPECT_EQ(modal.shown().size(), 1);
    EXPECT_EQ(seen, QUrl(QStringLiteral("http://example.org/news/4/neu4.htm")));
}

} // namespace
} // namespace fvtest::login_state_test
