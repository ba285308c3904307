// Web pages, animations, the update notice, templates, support information
// and closing a window by name.
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "server/UrlEncoding.h"
#include "startup/MainWindowRoles.h"
#include "startup/Processes.h"
#include "startup/Registry.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/RoleDefaults.h"
#include "support/ScriptedSeams.h"
#include "support/StartStandIns.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QMovie>
#include <QSysInfo>

#include <optional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace web_page_services_test {

namespace {

using fvtest::PrintTo;

/// A browser window that records what ShowWebPage hands it.
struct RecordedWindow {
    QString caption;
    QString url;
    bool syncButton = false;
    bool modal = false;
    bool shown = false;
};

// Writes each call into the RecordedWindow that it holds by reference. The record lives in the
// fixture's `windows` list, so a test can still read it after the window is gone.
class RecordingWindow final : public modMain::WebPageWindow {
public:
    RecordingWindow(RecordedWindow& record, bool syncro) : m_record(record), m_syncro(syncro) {}
    void Caption(const QString& caption) override { m_record.caption = caption; }
    void SetUrl(QString& u) override { m_record.url = u; }
    void ShowSyncroButton(bool What) override { m_record.syncButton = What; }
    // `left` runs synchronously before any self-deletion. This is why a test sees the sync
    // command's effects as soon as ShowWebPage returns.
    void Show(bool modal, std::function<void()> left) override
    {
        m_record.modal = modal;
        m_record.shown = true;
        if (left)
            left();
        if (!modal)
            delete this;
    }
    // Fixed when the window is made, from the fixture's `syncro` at that moment. Changing `syncro`
    // later affects only windows made afterwards.
    bool SyncroActivated() override { return m_syncro; }

private:
    RecordedWindow& m_record;
    bool m_syncro;
};

// Stands in for both the main window's frame and its menu commands. It keeps the arguments of the
// calls the tests check, and the fvtest default bases answer every other call.
class MainRecorder : public fvtest::WindowFrameDefaults, public fvtest::MenuCommandsDefaults {
public:
    QList<qint32> commands;
    bool updateVisible = false;
    QString updateCaption;
    bool noticeVisible = false;
    QString noticeCaption;
    QString noticeTag;
    qint32 noticeColour = 0;
    int resized = 0;
    // Appends in call order, so a test can check both which commands ran and how many ran.
    void cmd_Click(qint32 Index) override { commands << Index; }
    // Keeps the last non-empty caption. A later call that only hides the menu then leaves the
    // version text in place for the test to check.
    void msUpdate(bool Visible, const QString& Caption) override
    {
        updateVisible = Visible;
        if (!Caption.isEmpty())
            updateCaption = Caption;
    }
    void lblUpdateInfo(bool Visible, const QString& Caption, const QString& Tag, qint32 BackColor) override
    {
        noticeVisible = Visible;
        noticeCaption = Caption;
        noticeTag = Tag;
        noticeColour = BackColor;
    }
    // Counts calls. The update-notice tests expect exactly one per ShowProgramUpdateNotice.
    void pTree_Resize() override { ++resized; }
};

class WebPageServicesTest : public fvtest::EnvironmentTest {
protected:
    // Gives each test a known data folder, install path and program name. It empties the command
    // line and SystemData, so only the items a test adds itself are present.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        DataPath = path(QStringLiteral("data"));
        InstallPath = QStringLiteral("/opt/ferrovant");
        ProgramName = QStringLiteral("Ferrovant");
        CommandLine.clear();
        SystemData.Clear();
    }
    void TearDown() override
    {
        EnvironmentTest::TearDown();
    }

    // One entry per window MakeWebPageWindow creates, in creation order. Entries stay after a
    // non-modal window has deleted itself.
    QList<RecordedWindow> windows;
    bool syncro = false;
    // The browser windows: each one recorded, its sync button as `syncro` says.
    struct RecordingWindows final : modMain::WebPageWindows {
        explicit RecordingWindows(WebPageServicesTest& test)
            : t(test)
        {
        }
        // Appends the record first, so the new window's reference points at the list's last entry.
        std::unique_ptr<modMain::WebPageWindow> MakeWebPageWindow() override
        {
            t.windows.append(RecordedWindow {});
            return std::make_unique<RecordingWindow>(t.windows.last(), t.syncro);
        }
        WebPageServicesTest& t;
    };
    // Declared before its registration member. It therefore exists when registered and is
    // unregistered before it is destroyed, since members are destroyed in reverse order.
    RecordingWindows pageWindows {*this};
    platform::RegisteredRoles<modMain::WebPageWindows> pageWindowsRegistered {&pageWindows};
    MainRecorder main;
    // Registers `main` as the frame and menu-command roles for as long as the fixture lives.
    MainWindow::ScopedRoles<MainWindow::WindowFrame, MainWindow::MenuCommands> scope{&main};
};

struct AddressCase {
    const char* url;
    bool addHttp;
    const char* shown; // nullptr: nothing opens
};

class ShowWebPageTest : public WebPageServicesTest, public ::testing::WithParamInterface<AddressCase> {};

// Passing 1 as the third argument makes the window modal, as the last check shows.
TEST_P(ShowWebPageTest, AddressRules)
{
    const AddressCase c = GetParam();
    modMain::ShowWebPage(QString::fromUtf8(c.url), QStringLiteral("Titel"), 1, c.addHttp, false);
    if (!c.shown) {
        EXPECT_TRUE(windows.isEmpty());
        return;
    }
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.at(0).url, QString::fromUtf8(c.shown));
    EXPECT_EQ(windows.at(0).caption, QStringLiteral("Titel"));
    EXPECT_TRUE(windows.at(0).modal);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ShowWebPageTest,
    ::testing::Values(AddressCase{"www.example.org/a", true, "http://www.example.org/a"},
                      AddressCase{"www.example.org/a", false, nullptr}, // no scheme: not a web address
                      AddressCase{"WWW.example.org", true, nullptr},
                      AddressCase{"https://example.org/x?y=1", true, "https://example.org/x?y=1"},
                      AddressCase{"", true, nullptr}, AddressCase{"file:///etc/passwd", false, nullptr},
                      AddressCase{"javascript:alert(1)", false, nullptr},
                      AddressCase{"ftp://example.org/", false, nullptr}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.url, "addHttp", info.param.addHttp); });

// Item 42 holds the address. With an empty title, the caption becomes "<ProgramName> -
// Information", here "Ferrovant - Information". A missing item (43) or an empty item (44) opens no
// window, so exactly one window is recorded.
TEST_F(WebPageServicesTest, ItemNumberNamesTheAddress)
{
    SystemData.Add(QStringLiteral("https://example.org/hilfe"), 42);
    modMain::ShowWebPage(qint32(42), QString(), 1, true, false);
    modMain::ShowWebPage(qint16(43), QString(), 1, true, false); // missing item: nothing
    SystemData.Add(QString(), 44);
    modMain::ShowWebPage(qint32(44), QString(), 1, true, false); // empty item: nothing
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.at(0).url, QStringLiteral("https://example.org/hilfe"));
    EXPECT_EQ(windows.at(0).caption, QStringLiteral("Ferrovant - Information"));
}

// With the sync button offered and pressed, command 15 runs once the window has closed. The second
// call has syncro off, so no further command runs. Its 0 mode also makes the window non-modal.
TEST_F(WebPageServicesTest, SyncButtonRunsTheUpdateCommandAfterwards)
{
    syncro = true;
    modMain::ShowWebPage(QStringLiteral("http://example.org/news"), QStringLiteral("News"), 1, true, true);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.at(0).syncButton);
    EXPECT_EQ(main.commands, QList<qint32>{15});
    syncro = false;
    modMain::ShowWebPage(QStringLiteral("http://example.org/news"), QStringLiteral("News"), 0, true, true);
    EXPECT_FALSE(windows.at(1).modal);
    EXPECT_EQ(main.commands, QList<qint32>{15});
}

// A capture-less lambda is needed for qInstallMessageHandler, so the list is reached through a
// static pointer. The old handler is restored before the assertions, because a failing ASSERT
// returns early.
TEST_F(WebPageServicesTest, RefusedAddressIsLoggedWithoutIt)
{
    QStringList lines;
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler old =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
    modMain::ShowWebPage(QStringLiteral("file:///home/geheim.txt"), QString(), 1, false, false);
    qInstallMessageHandler(old);
    ASSERT_EQ(lines.size(), 1);
    // Exactly one line is logged for the refused address, and it must not contain the file's name.
    EXPECT_FALSE(lines.at(0).contains(QStringLiteral("geheim")));
}

// The flags string is stored as item 33. `parts` says which of the five '|'-separated fields of
// the support info must be filled.
struct PermissionCase {
    const char* flags;
    bool parts[5];
};

class SupportInfoTest : public WebPageServicesTest, public ::testing::WithParamInterface<PermissionCase> {};

// The fourth field is expected empty in every case, even where its flag is "1".
TEST_P(SupportInfoTest, PartsByPermission)
{
    SystemData.Add(QString::fromUtf8(GetParam().flags), 33);
    const fvtest::SupportInfoFacts viewer(QStringLiteral("Ferrovant-Viewer;DEU;1.0"));
    // Each field takes its source value only where its flag allows it. The joined result is then
    // compared as a whole, so the '|' separators must also match.
    const QString expected[5] = {QStringLiteral(FERROVANT_VERSION), QStringLiteral("Ferrovant-Viewer;DEU;1.0"),
                                 Processes::GetWindowsVersion(), QString(), InstallPath};
    QStringList parts;
    for (int i = 0; i < 5; ++i)
        parts << (GetParam().parts[i] ? expected[i] : QString());
    EXPECT_EQ(modMain::GetSupportInfo(), parts.join(QLatin1Char('|')));
}

// Only a field that is exactly "1" counts. "2", "yes" and " 1" with a space count as off. Fields
// missing from a short string, as in "1", also count as off.
INSTANTIATE_TEST_SUITE_P(Services, SupportInfoTest,
                         ::testing::Values(PermissionCase{"1,1,1,1,1", {true, true, true, false, true}},
                                           PermissionCase{"1,0,1,0,1", {true, false, true, false, true}},
                                           PermissionCase{"0,0,0,0,0", {false, false, false, false, false}},
                                           PermissionCase{"2,yes,1, 1,", {false, false, true, false, false}},
                                           PermissionCase{"1", {true, false, false, false, false}}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.flags); });

// Without item 33, every field may be given. The second field is still empty because no
// SupportInfoFacts object is alive here, and the fourth is empty as in every case.
TEST_F(WebPageServicesTest, SupportInfoDefaultsToEverything)
{
    const QString info = modMain::GetSupportInfo();
    EXPECT_EQ(info, QStringLiteral(FERROVANT_VERSION) + QStringLiteral("||") + Processes::GetWindowsVersion()
                        + QStringLiteral("||") + InstallPath);
}

// Needs no environment, since only the embedded animation resources are read.
class AnimationTest : public ::testing::TestWithParam<const char*> {};

// Each clip must load from ":/animations/", decode as a valid movie of 8 frames, and already be
// running when the call returns.
TEST_P(AnimationTest, EveryClipPlays)
{
    QLabel control;
    const QString path = modMain::AnimationLoadResource(&control, QString::fromLatin1(GetParam()), QStringLiteral("AVI"));
    EXPECT_TRUE(path.startsWith(QStringLiteral(":/animations/")));
    ASSERT_NE(control.movie(), nullptr);
    EXPECT_TRUE(control.movie()->isValid());
    EXPECT_EQ(control.movie()->frameCount(), 8);
    EXPECT_EQ(control.movie()->state(), QMovie::Running);
}

INSTANTIATE_TEST_SUITE_P(Services, AnimationTest,
                         ::testing::Values("COPY", "DOCUMENTSEARCH", "DOWNLOADSMALL", "FILECOPYTOWEB", "SEARCH",
                                           "TRANSFERFROMWEB", "TRANSMIT"), fvtest::CaseName{});

// The control is hidden and its parent shown first, so isVisible reflects only what AnimationShow
// does. Passing false both hides the control and removes its movie.
TEST(AnimationServiceTest, ShowAndStop)
{
    QWidget parent;
    auto* control = new QLabel(&parent);
    control->hide();
    parent.show();
    modMain::AnimationShow(control, true, QStringLiteral("TRANSMIT"), QStringLiteral("AVI"));
    EXPECT_TRUE(control->isVisible());
    EXPECT_NE(control->movie(), nullptr);
    modMain::AnimationShow(control, false);
    EXPECT_FALSE(control->isVisible());
    EXPECT_EQ(control->movie(), nullptr);
}

// An unknown clip name and a type other than "AVI" both raise runtime error 326 to the caller.
TEST(AnimationServiceTest, UnknownClipReachesTheCaller)
{
    QLabel control;
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { modMain::AnimationLoadResource(&control, QStringLiteral("ABSENT")); }), 326);
    EXPECT_EQ(fvtest::runtimeErrorOf([&] {
                  modMain::AnimationLoadResource(&control, QStringLiteral("TRANSMIT"), QStringLiteral("WAV"));
              }),
              326);
}

// Templates are looked for in <data>/Formulare/Tpl. An empty folder or a folder holding only a
// .txt file gives false, and a .fvt file gives true. Item 52 points the data folder elsewhere, and
// the same call then gives false again.
TEST_F(WebPageServicesTest, TemplatesExistLooksForTemplateFiles)
{
    const QString folder = DataPath + QStringLiteral("/Formulare/Tpl");
    QDir().mkpath(folder);
    EXPECT_FALSE(modMain::TemplatesExist());
    fvtest::writeBytes(folder + QStringLiteral("/notiz.txt"), "x");
    EXPECT_FALSE(modMain::TemplatesExist());
    fvtest::writeBytes(folder + QStringLiteral("/a.fvt"), "x");
    EXPECT_TRUE(modMain::TemplatesExist());
    SystemData.Add(path(QStringLiteral("andere")), 52);
    EXPECT_FALSE(modMain::TemplatesExist());
}

// Only a template file of the folder itself counts: a link, a pipe or a
// folder another user of a shared data folder put at a template's name, or a
// link in the templates folder's place, offers no templates.
struct TemplateCase {
    const char* name;
    const char* entry; ///< below the templates folder; "" for the folder itself
    std::optional<fvtest::Planted> planted;
    // The result TemplatesExist must give for this entry.
    bool exists;
};

const TemplateCase kTemplateCases[] = {
    {"TemplateFile", "a.fvt", std::nullopt, true},
    {"TemplateFileInCapitals", "A.FVT", std::nullopt, true},
    {"HiddenTemplateFile", ".a.fvt", std::nullopt, false},
    {"LinkToAFile", "a.fvt", fvtest::Planted::LinkToVictim, false},
    {"Pipe", "a.fvt", fvtest::Planted::Pipe, false},
    {"Folder", "a.fvt", fvtest::Planted::Folder, false},
    {"FolderIsALinkToAFolderWithATemplate", "", fvtest::Planted::LinkToVictim, false},
};

// Resets the shared data-folder setting after each case, so no later test sees a shared folder.
class TemplatesInSharedFolder : public WebPageServicesTest, public ::testing::WithParamInterface<TemplateCase> {
protected:
    void TearDown() override
    {
        platform::Folders::setDataFolder(QString(), false);
        WebPageServicesTest::TearDown();
    }
};

// After the check, the victim file must be unchanged, whatever was planted.
TEST_P(TemplatesInSharedFolder, OnlyARegularTemplateFileCounts)
{
    const TemplateCase& c = GetParam();
    fvtest::ScriptedPrompt prompt;
    const QString folder = DataPath + QStringLiteral("/Formulare/Tpl");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(DataPath).constData(), 02770);
    platform::Folders::setDataFolder(DataPath, true);
    const QString entry = QString::fromUtf8(c.entry);
    // A link points at a template of another user, or at that user's folder holding one.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("woanders/b.fvt")));
    // An empty entry plants at the templates folder itself, and the link then points at the
    // victim's containing folder.
    const QString planted = entry.isEmpty() ? folder : folder + QLatin1Char('/') + entry;
    if (!c.planted)
        fvtest::writeBytes(planted, "x");
    else
        ASSERT_TRUE(fvtest::plant(*c.planted, planted, entry.isEmpty() ? QFileInfo(victim.path).path() : victim.path,
                                  QString()));

    EXPECT_EQ(modMain::TemplatesExist(), c.exists);
    EXPECT_EQ(victim.changes(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Entries, TemplatesInSharedFolder, ::testing::ValuesIn(kTemplateCases), fvtest::CaseName {});

// `state` is stored as the UpdateStatus setting. `record` is stored as item 600 plus that state,
// and `colour` is the notice colour expected when the notice shows.
struct UpdateCase {
    const char* state;
    const char* record; // item 600 + state
    bool menu;
    bool notice;
    qint32 colour;
};

class UpdateNoticeTest : public WebPageServicesTest, public ::testing::WithParamInterface<UpdateCase> {};

// Item 43 supplies the version for the menu caption. The record's first '|' field, trimmed,
// becomes the notice text, and its fourth field becomes the notice tag.
TEST_P(UpdateNoticeTest, MenuAndNoticeByState)
{
    const UpdateCase c = GetParam();
    // The key is created first so that SaveSettingValue has a key to write under.
    Registry::CreateKey(Registry::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey);
    Registry::SaveSettingValue(QStringLiteral("UpdateStatus"), QString::fromLatin1(c.state), QString());
    SystemData.Add(QStringLiteral("2.0.1"), 43);
    const qint32 state = QString::fromLatin1(c.state).toInt();
    SystemData.Add(QString::fromUtf8(c.record), 600 + state);
    modMain::ShowProgramUpdateNotice();
    EXPECT_EQ(UpdateState, state);
    EXPECT_EQ(main.updateVisible, c.menu);
    if (state > 0) {
        EXPECT_EQ(main.updateCaption, QStringLiteral("&Update auf Version 2.0.1"));
    }
    EXPECT_EQ(main.noticeVisible, c.notice);
    if (c.notice) {
        EXPECT_EQ(main.noticeCaption, QStringLiteral("Neue Version"));
        EXPECT_EQ(main.noticeTag, QStringLiteral("https://example.org/neu"));
        EXPECT_EQ(main.noticeColour, c.colour);
    }
    EXPECT_EQ(main.resized, 1);
}

// State 0 shows neither the menu nor the notice. State 1 with an empty record shows only the menu.
// A record turns the notice on, with colour -1 for state 1 and 0x8080FF for state 3.
INSTANTIATE_TEST_SUITE_P(
    Services, UpdateNoticeTest,
    ::testing::Values(UpdateCase{"0", "", false, false, -1}, UpdateCase{"1", "", true, false, -1},
                      UpdateCase{"1", " Neue Version |a|b|https://example.org/neu", true, true, -1},
                      UpdateCase{"3", "Neue Version|a|b|https://example.org/neu", true, true, 0x8080FF}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.state, info.param.record); });

// The /EnableUpdate switch shows the update menu even though no status is stored, and no notice
// appears.
TEST_F(WebPageServicesTest, UpdateMenuForTheSwitch)
{
    CommandLine = QStringLiteral("/IDH~1~ /EnableUpdate");
    modMain::ShowProgramUpdateNotice();
    EXPECT_TRUE(main.updateVisible);
    EXPECT_FALSE(main.noticeVisible);
}

// The name is matched case-insensitively, and only the matching window closes. An unknown name
// closes nothing and raises no error.
TEST(UnloadFormByNameTest, ClosesTheFirstWindowOfThatNameInAnyCase)
{
    QWidget forms;
    forms.setObjectName(QStringLiteral("frmForms"));
    forms.show();
    QWidget other;
    other.setObjectName(QStringLiteral("frmOther"));
    other.show();
    modMain::UnloadFormByName(QStringLiteral("FRMFORMS"));
    EXPECT_FALSE(forms.isVisible());
    EXPECT_TRUE(other.isVisible());
    modMain::UnloadFormByName(QStringLiteral("frmNichtDa"));
    EXPECT_TRUE(other.isVisible());
}

} // namespace

} // namespace web_page_services_test
