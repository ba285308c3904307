/*
 * Tests the about window against program-wide globals that it reads when it is constructed. SetUp
 * resets the program name, SystemData, UpdateState, IssuerNumber and the user table before each
 * test, and TearDown clears them again. Each test therefore sets the values it needs and then
 * builds a window. The cases cover the caption and label texts, a reserved file that exists only
 * while a window lives, the update texts and colours, the user status, the issuer name taken from
 * publisher records through the built menu, the log-viewer hand-off, and the configuration dump. A
 * keyed variant runs against a test server and checks the key combination that shows the dump and
 * fetches the configuration file.
 */
#include "server/ServerFixture.h"

#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "info/frmAbout.h"
#include "startup/MainWindowRoles.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace fvtest::frm_about_test {
namespace {

using fvtest::PrintTo;

// The window's values, set fresh for each test and put back after it.
class AboutTest : public ::testing::Test {
protected:
    // Starts from exactly one empty user record with current ID 0; tests that need a real user
    // append theirs to this list rather than replacing it.
    void SetUp() override
    {
        // The environment is created before any global is set and released last in TearDown, so it
        // spans the whole test.
        m_env = std::make_unique<ScopedEnvironment>();
        ProgramName = QStringLiteral("Ferrovant");
        SystemData.Clear();
        UpdateState = 0;
        IssuerNumber = -1;
        StoreTables::SetUsersForTest({UserRecord::empty()});
        StoreTables::SetCurrentUserID(0);
    }
    // Verlage and LocalForms are cleared here although SetUp never fills them, since only the
    // issuer test sets them and they would otherwise leak into later tests.
    void TearDown() override
    {
        SystemData.Clear();
        UpdateState = 0;
        IssuerNumber = -1;
        StoreTables::SetUsersForTest({});
        StoreTables::SetCurrentUserID(0);
        Verlage.clear();
        LocalForms.clear();
        m_env.reset();
    }

private:
    std::unique_ptr<ScopedEnvironment> m_env;
};

TEST_F(AboutTest, CaptionVersionAndTextsOfTheProgram)
{
    // SystemData item 24 supplies the support phone number that lblInfo embeds between blank
    // lines.
    SystemData.Add(QStringLiteral("0800 123456"), 24);
    frmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Info zu Ferrovant Version ") + QStringLiteral(FERROVANT_VERSION));
    EXPECT_EQ(about.lblVersion()->text(), QStringLiteral(FERROVANT_VERSION));
    const QString info = about.lblInfo()->text();
    EXPECT_TRUE(info.startsWith(QStringLiteral("Ferrovant Web Client\nCopyright")));
    EXPECT_TRUE(info.contains(QStringLiteral("\n\nSupport-Telefon: 0800 123456\n\n")));
    // Guards against parts of the info text being joined with a doubled space.
    EXPECT_FALSE(info.contains(QStringLiteral("  ")));
    EXPECT_EQ(about.cmdClose()->text(), QStringLiteral("&Schließen"));
    EXPECT_EQ(about.cmdClose()->toolTip(), QStringLiteral("Fenster schließen"));
    EXPECT_EQ(about.ImgLogo(0)->property("Tag").toString(), QStringLiteral("6"));
    EXPECT_EQ(about.ImgLogo(1)->property("Tag").toString(), QStringLiteral("7"));
    EXPECT_FALSE(about.lblDisclaimer()->text().isEmpty());
}

// The inner scope destroys the window before the last check, so the reserved file, whose name
// starts with ~1r, must be gone once the window is.
TEST_F(AboutTest, ReservesAFileWhileItLives)
{
    QString reserved;
    {
        frmAbout about;
        reserved = about.reservedFile();
        EXPECT_TRUE(QFileInfo(reserved).fileName().startsWith(QStringLiteral("~1r")));
        EXPECT_TRUE(QFileInfo::exists(reserved));
    }
    EXPECT_FALSE(QFileInfo::exists(reserved));
}

// One update row: the value written to UpdateState, the expected lblUpdate text, and the expected
// lblUpdateTxt text and colour.
struct UpdateCase {
    const char* name;
    qint16 state;
    const char* update;
    const char* text; // nullptr: the designed text stays
    qint32 colour;    // -1: as designed
};

class AboutUpdate : public AboutTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(AboutUpdate, SaysWhetherANewerVersionIsOfferedInItsColour)
{
    const UpdateCase& c = GetParam();
    // Item 43 holds the offered version; lblUpdate shows it for states 1 to 4 and 7, and shows
    // "Nein." for 0 and -1.
    SystemData.Add(QStringLiteral("2.0.0"), 43);
    UpdateState = c.state;
    // A separate untouched window gives the designed text colour, taken from lblVersion, which the
    // rows marked -1 must match.
    frmAbout designed;
    const QColor plain = designed.lblVersion()->palette().color(QPalette::WindowText);
    frmAbout about;
    EXPECT_EQ(about.lblUpdate()->text(), QString::fromUtf8(c.update));
    EXPECT_EQ(about.lblUpdateTxt()->text(), c.text ? QString::fromUtf8(c.text) : QString());
    const QColor colour = about.lblUpdateTxt()->palette().color(QPalette::WindowText);
    // On failure the actual colour is printed by name; for example state 2 must give #0000ff.
    EXPECT_EQ(colour, c.colour < 0 ? plain : QColor::fromRgb(c.colour)) << colour.name().toStdString();
}

// Rows are named by their first field. States 2, 3 and 4 colour the text blue, magenta and red.
// State 7 and state -1 leave the text empty and the designed colour.
INSTANTIATE_TEST_SUITE_P(
    States, AboutUpdate,
    ::testing::Values(UpdateCase {"Current", 0, "Nein.", "Sie arbeiten mit der aktuellen Version.", -1},
                      UpdateCase {"Revision", 1, "2.0.0", "Geringfügige Änderungen.", -1},
                      UpdateCase {"Useful", 2, "2.0.0", "Nützliche Änderungen. Update empfohlen.", 0x0000FF},
                      UpdateCase {"Considerable", 3, "2.0.0", "Erhebliche Änderungen. Update notwendig.", 0xFF00FF},
                      UpdateCase {"Urgent", 4, "2.0.0", "Sofortiges Update dringend empfohlen!", 0xFF0000},
                      UpdateCase {"Unknown", 7, "2.0.0", nullptr, -1},
                      UpdateCase {"BelowZero", -1, "Nein.", nullptr, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// AccountStatus 70 yields two sentences, and the window puts the second on its own line.
TEST_F(AboutTest, UserStatusOfTwoSentencesShowsOnTwoLines)
{
    UserRecord user = UserRecord::empty();
    user.UserID = 12;
    user.AccountStatus = 70;
    StoreTables::SetUsersForTest(Users() + QList<UserRecord> {user});
    StoreTables::SetCurrentUserID(12);
    frmAbout about;
    EXPECT_EQ(about.lblBenutzerstatus()->text(),
              QStringLiteral("Bezug aus Kontingent gestattet.\nEinkauf nicht gestattet."));
}

// Neither ID 0 nor ID 99 belongs to the added user with ID 12, so both give "Unbekannt.". The
// unchanged list shows that looking up the status never inserts a record.
TEST_F(AboutTest, NobodyOrAnUnknownNumber_IsUnknownAndAddsNoUser)
{
    UserRecord user = UserRecord::empty();
    user.UserID = 12;
    user.AccountStatus = 100;
    StoreTables::SetUsersForTest(Users() + QList<UserRecord> {user});
    const QList<UserRecord> before = Users();
    for (qint32 id : {0, 99}) {
        StoreTables::SetCurrentUserID(id);
        frmAbout about;
        EXPECT_EQ(about.lblBenutzerstatus()->text(), QStringLiteral("Unbekannt.")) << id;
        EXPECT_EQ(Users(), before) << id;
    }
}

// Publisher 7 owns form 301, so building the menu gives it an entry. With IssuerNumber -1 the
// label stays empty. With 1 it shows "A&B", the first word of Name1 with the ampersand kept as
// text.
TEST_F(AboutTest, IssuerIsTheFirstWordOfItsNameNotOfTheMenuCaption)
{
    VerlagRecord publisher;
    publisher.VerlagID = 7;
    publisher.Name1 = QStringLiteral("A&B Verlag");
    Verlage = {publisher};
    LocalFormEntry form;
    form.Header.PublisherId = 7;
    form.Header.FormId = 301;
    LocalForms = {form};
    // The menu goes to a main window that keeps nothing; the window reads the records.
    fvtest::PublishersMenuDefaults menu;
    // Installs the menu role only for this scope, so BuildHerausgeberMenu writes into the test
    // double.
    MainWindow::ScopedRoles<MainWindow::PublishersMenu> menuRole(&menu);
    modMain::BuildHerausgeberMenu();

    frmAbout noIssuer;
    EXPECT_EQ(noIssuer.lblHerausgeber()->text(), QString());
    IssuerNumber = 1;
    frmAbout about;
    EXPECT_EQ(about.lblHerausgeber()->text(), QStringLiteral("A&B"));
}

// The viewer double counts its calls and records whether the window was already hidden at that
// moment. ShowLog must hide the window first, call the viewer exactly once, and leave the window
// hidden.
TEST_F(AboutTest, LogViewerMemberHidesShowsTheViewerAndCloses)
{
    frmAbout about;
    about.show();
    bool hiddenWhileShown = false;
    int shown = 0;
    struct Viewer final : frmAbout::LogViewer {
        frmAbout& about;
        int& shown;
        bool& hiddenWhileShown;
        Viewer(frmAbout& a, int& s, bool& h)
            : about(a)
            , shown(s)
            , hiddenWhileShown(h)
        {
        }
        void ShowLogViewer() override
        {
            ++shown;
            hiddenWhileShown = !about.isVisible();
        }
    } viewer(about, shown, hiddenWhileShown);
    // Registers the double for the rest of the test, so ShowLog reaches it through the LogViewer
    // role.
    const platform::RegisteredRoles<frmAbout::LogViewer> registered(&viewer);
    about.ShowLog();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(hiddenWhileShown);
    EXPECT_FALSE(about.isVisible());
}

// The dump has 23 lines joined by CRLF. Each label is padded so that the tab sits at index 14.
// Item 20 fills the server line and item 22 the mail line.
TEST_F(AboutTest, DumpHasTwentyThreeLabelledLines)
{
    SystemData.Add(QStringLiteral("https://server.example"), 20);
    SystemData.Add(QStringLiteral("support@example.org"), 22);
    const QStringList lines = frmAbout::ConfigurationDumpText().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 23);
    for (const QString& line : lines) {
        EXPECT_EQ(line.indexOf(QLatin1Char('\t')), 14) << line.toStdString();
    }
    EXPECT_EQ(lines.at(0), QStringLiteral("Programmname: \tFerrovant"));
    EXPECT_EQ(lines.at(2), QStringLiteral("Server:       \thttps://server.example"));
    // A missing item 35 shows as an empty value.
    EXPECT_EQ(lines.at(19), QStringLiteral("Page Srv Stat:\t"));
    EXPECT_EQ(lines.at(22), QStringLiteral("Mail Support: \tsupport@example.org"));
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool applied;
    int requests; // of the configuration text
    bool dump;
};

// ServerTest provides paths(), prompt and server(), so the fetches and message boxes can be
// inspected.
class AboutKeys : public ServerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AboutKeys, OnlyTheFullCombinationShowsTheDumpAndFetchesOnlyWhileNotApplied)
{
    const KeyCase& c = GetParam();
    ProgramName = QStringLiteral("Ferrovant");
    ServerSettingsApplied = c.applied;
    // A parent object named mdfMain. The QPointer makes the final delete a no-op if the parent is
    // already gone.
    QPointer<QWidget> requester = new QWidget;
    requester->setObjectName(QStringLiteral("mdfMain"));
    {
        frmAbout about(requester);
        about.show();
        about.cmdClose()->setFocus();
        QTest::keyPress(about.cmdClose(), c.key, c.modifiers);
        QTest::keyRelease(about.cmdClose(), c.key, c.modifiers);
    }
    qsizetype fetched = 0;
    for (const QString& p : paths())
        fetched += p == QLatin1String("/FerConf/fvconfig.dat") ? 1 : 0;
    EXPECT_EQ(fetched, c.requests);
    if (c.dump) {
        ASSERT_EQ(prompt->shown().size(), 1);
        EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Konfiguration"));
        EXPECT_EQ(prompt->shown().at(0).icon(), platform::vbInformation);
        const QStringList lines = prompt->shown().at(0).text.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 23);
        EXPECT_EQ(lines.at(3), QStringLiteral("ConfigFile N: \t") + server().configItems().value(12));
    } else {
        EXPECT_TRUE(prompt->shown().isEmpty());
    }
    // The flag stays true if it was already set, and becomes true after a fetch.
    EXPECT_EQ(ServerSettingsApplied, c.applied || c.requests > 0);
    delete requester.data();
    // ServerSettingsApplied is global and ServerTest does not reset it, so it is cleared here.
    ServerSettingsApplied = false;
}

const Qt::KeyboardModifiers kAll = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Only F12 with exactly Shift, Ctrl and Alt acts. Without Alt, with Meta added, or with F11, there
// is neither a fetch nor a prompt. A fetch happens only while the settings are not yet applied.
INSTANTIATE_TEST_SUITE_P(
    Keys, AboutKeys,
    ::testing::Values(KeyCase {"CtrlShiftF12", Qt::Key_F12, Qt::ShiftModifier | Qt::ControlModifier, false, 0, false},
                      KeyCase {"FullNotApplied", Qt::Key_F12, kAll, false, 1, true},
                      KeyCase {"FullApplied", Qt::Key_F12, kAll, true, 0, true},
                      KeyCase {"FullWithMeta", Qt::Key_F12, kAll | Qt::MetaModifier, false, 0, false},
                      KeyCase {"FullF11", Qt::Key_F11, kAll, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace fvtest::frm_about_test
