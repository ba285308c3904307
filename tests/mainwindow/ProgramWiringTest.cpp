/*
 * Tests that ProgramWiring links the lower layers to the main window and the start code, and that
 * what it registers lasts only as long as the wiring or the run that made it. A viewer-facts
 * fixture points the data path and the server list at a temporary folder and a local listening
 * socket, then checks the log's start record. Parameterized suites call each window hook through
 * WindowSigns, which records what the window would show. The others wire inside a
 * platform::RunObjects scope and check that the roles are present inside it and gone after it.
 * Each TearDown unregisters what its cases wired, so no role carries over into the next case.
 */
#include "MainWindowFixture.h"

#include "app/ProgramWiring.h"
#include "clientui/ClientWindowRoles.h"
#include "datastore/Downloader.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/TransferSign.h"
#include "datastore/modFileOperationsPart2.h"
#include "info/frmSupport.h"
#include "pdfengine/QMBPdf.h"
#include "platform/RunObjects.h"
#include "server/ServerState.h"
#include "settings/FakePageView.h"
#include "settings/frmBrowser.h"
#include "startup/MainWindowRoles.h"
#include "startup/StartRoles.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"
#include "support/WiringFaultRecorder.h"
#include "viewer/ViewerApp.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace program_wiring_test {

using namespace fvtest;

namespace {

class ViewerFactsWiring : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        viewer::ViewerApp::resetForTesting();
        // The log file read back at the end lives under this folder, in the Fvl subfolder created
        // next.
        DataPath = path(QStringLiteral("Daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        SystemData.Clear();
        // Port 0 lets the system pick a free port, which the next line reads back into the server
        // URL, so requests go to this local socket.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        SystemData.Add(QStringLiteral("http://127.0.0.1:%1/fv").arg(m_server.serverPort()), 20);
    }
    void TearDown() override
    {
        // Clears the role that wireViewerFacts registered in the test, so later tests do not reach
        // this test's objects.
        platform::registerRole<modMain::ViewerFactsSource>(nullptr);
        SystemData.Clear();
        DataPath.clear();
        viewer::ViewerApp::resetForTesting();
        EnvironmentTest::TearDown();
    }

    QTcpServer m_server;
};

TEST_F(ViewerFactsWiring, TheLogsStartRecordCarriesTheRunningViewersFacts)
{
    // The expected log text shows how these facts are written: reader with version 9.5.1 becomes
    // "Acrobat 9.5 (9.5.1)", with the two-part version first and the full one in brackets.
    viewer::ViewerIdentity id;
    id.reader = true;
    id.version = QStringLiteral("9.5.1");
    id.language = QStringLiteral("DEU");
    viewer::ViewerApp::setIdentity(id);
    // The start record is written once the main window's engine runs.
    QWidget container;
    QMBPdf engine;
    engine.Initialize(&container);
    ProgramWiring::wireViewerFacts();

    // Writes the record the test expects to carry the viewer's facts; the other arguments are left
    // at -1, empty or 0.
    modLog::WriteLog(1, -1, -1, -1, -1, QString(), 0, 0, QString());

    const QByteArray log = readFile(DataPath + QStringLiteral("/Fvl/Fvf.fvl"));
    EXPECT_TRUE(log.contains(", Acrobat 9.5 (9.5.1), ")) << log.toStdString();
}

// Records what the data store and the request layer make the window show.
class WindowSigns final : public fvtest::TransferIndicatorDefaults,
                          public fvtest::MenuCommandsDefaults,
                          public fvtest::AccountDefaults,
                          public fvtest::AdsPanelDefaults {
public:
    // The bool is formatted as a number, so ShowZert(true) is recorded as "ShowZert(1)".
    void ShowZert(bool running) override { calls << QStringLiteral("ShowZert(%1)").arg(running); }
    void mStoerungsmeldung_Click() override { calls << QStringLiteral("Serverstatus"); }
    void SetLoginStatus(bool active, const QString&, const QString&) override
    {
        calls << QStringLiteral("SetLoginStatus(%1)").arg(active);
    }
    void FetchPublics(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                      QString& postalCode, bool events) override
    {
        // Records the postal code as it arrives, before the overwrite below, so the hook case sees
        // 10000.
        calls << QStringLiteral("FetchPublics(%1,%2,%3,%4,%5)")
                     .arg(destination, definitionFile, remoteFolder, postalCode)
                     .arg(events);
        // Overwrites the caller's postal code so the ads-panel test can check that the change
        // travels back through the layer.
        postalCode = QStringLiteral("54321");
    }
    QStringList calls;
};

using WindowSignsRoles = MainWindow::ScopedRoles<MainWindow::TransferIndicator, MainWindow::MenuCommands,
                                                 MainWindow::Account, MainWindow::AdsPanel>;

struct WindowHookCase {
    const char* name;
    /// Calls the hook as the lower layer does.
    std::function<void()> call;
    // The exact list of calls the window must have recorded after one call of the hook.
    QStringList shown;
};

using fvtest::PrintTo;

class WindowHooksWiring : public ::testing::TestWithParam<WindowHookCase> {
protected:
    // Unwires even when an assertion stops the test halfway, so the next case starts unwired.
    void TearDown() override { ProgramWiring::unwireMainWindow(); }
};

// Each hook the lower layers call reaches the window's role, and goes with
// the window's wiring: called after the unwiring, it is a wiring fault.
TEST_P(WindowHooksWiring, ReachesTheWindowsRoleUntilUnwired)
{
    WindowSigns window;
    const WindowSignsRoles roles(&window);
    ProgramWiring::wireWindowHooks();
    GetParam().call();
    EXPECT_EQ(window.calls, GetParam().shown);

    // After this, the same call must not reach the window: the call list stays as it was.
    ProgramWiring::unwireMainWindow();
    // The recorder is created only after unwiring, and the check below expects exactly one fault
    // for the single call that follows.
    const fvtest::WiringFaultRecorder faults;
    GetParam().call();
    EXPECT_EQ(window.calls, GetParam().shown);
    EXPECT_EQ(fvtest::WiringFaultRecorder::names().size(), 1);
}

// Sends 10000 by reference through the server layer and returns whatever the window left in it.
QString fetchWithPostalCode()
{
    QString postalCode = QStringLiteral("10000");
    ServerServices::window().fetchAds(QStringLiteral("/d/adp"), QStringLiteral("https://x.example/ads/def.txt"),
                                      QStringLiteral("https://x.example/ads/"), postalCode, true);
    return postalCode;
}

// Each entry gives the case name, the lower-layer call and the window calls it should cause.
const WindowHookCase kWindowHooks[] = {
    {"transfer sign", [] { TransferSign::show(true); }, {QStringLiteral("ShowZert(1)")}},
    {"server status",
     [] { ServerServices::window().showServerStatus(); },
     {QStringLiteral("Serverstatus")}},
    {"login ended", [] { ServerServices::window().loginEnded(); }, {QStringLiteral("SetLoginStatus(0)")}},
    {"ads panel", [] { fetchWithPostalCode(); }, {QStringLiteral("FetchPublics(/d/adp,https://x.example/ads/def.txt,https://x.example/ads/,10000,1)")}},
};

INSTANTIATE_TEST_SUITE_P(Hooks, WindowHooksWiring, ::testing::ValuesIn(kWindowHooks), fvtest::CaseName {});

// The ads panel may change the postal code; the layer keeps what it made of it.
TEST(WindowHooksWiringAds, ThePanelsPostalCodeReachesTheLayer)
{
    WindowSigns window;
    const WindowSignsRoles roles(&window);
    ProgramWiring::wireWindowHooks();
    // Worked through: 10000 goes in, WindowSigns writes 54321, and the layer returns 54321.
    EXPECT_EQ(fetchWithPostalCode(), QStringLiteral("54321"));
    ProgramWiring::unwireMainWindow();
}

// The roles the wiring registers for the start are the run's: a run that
// ends takes them with it, so nothing calls into objects that went with it.
struct StartRoleCase {
    const char* name;
    void (*wire)();
    // Tells whether the role that this case wires is registered right now.
    bool (*registered)();
};

class StartRolesWiring : public ::testing::TestWithParam<StartRoleCase> {
protected:
    void TearDown() override
    {
        ProgramWiring::unwireMainWindow();
        platform::registerRole<modMain::PublisherInfoWindow>(nullptr);
        platform::registerRole<modMain::ViewerFactsSource>(nullptr);
        // Installing an empty value resets the browser state the "browser windows" case set up
        // through wireWindows.
        frmBrowser::install({});
    }
};

TEST_P(StartRolesWiring, GoWithTheRunThatWiredThem)
{
    {
        // Roles registered while this object lives are expected to go when the block closes, which
        // the check after the block tests.
        const platform::RunObjects run;
        GetParam().wire();
        EXPECT_TRUE(GetParam().registered());
    }
    EXPECT_FALSE(GetParam().registered());
}

const StartRoleCase kStartRoles[] = {
    {"start windows", [] { ProgramWiring::wireMainWindow(); }, [] { return platform::hasRole<modMain::StartWindows>(); }},
    {"forms window", [] { ProgramWiring::wireFormsWindow(); }, [] { return platform::hasRole<modMain::FormsWindow>(); }},
    {"viewer facts", [] { ProgramWiring::wireViewerFacts(); },
     [] { return platform::hasRole<modMain::ViewerFactsSource>(); }},
    {"publisher information", [] { ProgramWiring::wireWindows({}); },
     [] { return platform::hasRole<modMain::PublisherInfoWindow>(); }},
    {"browser windows", [] { ProgramWiring::wireWindows(&FakePageView::create); },
     [] { return platform::hasRole<modMain::WebPageWindows>(); }},
};

INSTANTIATE_TEST_SUITE_P(Roles, StartRolesWiring, ::testing::ValuesIn(kStartRoles), fvtest::CaseName {});

struct RunEndCase {
    const char* name;
    /// Wires one part; counts what of it is registered, of `all`.
    void (*wire)();
    // Returns how many of the part's registrations are present; it must equal all inside the run
    // and 0 after it.
    int (*held)();
    int all;
    /// Undoes what else the part set.
    void (*unwire)();
};

class WiringGoesWithItsRun : public ::testing::TestWithParam<RunEndCase> {
protected:
    // Undoes what the part set outside the run; the server-services case has nothing more to undo.
    void TearDown() override { GetParam().unwire(); }
};

// What the wiring registers belongs to the run that wired it: when that run
// ends, no role is left pointing at an object that went with it.
TEST_P(WiringGoesWithItsRun, AndNoRoleOutlivesIt)
{
    {
        platform::RunObjects run;
        GetParam().wire();
        EXPECT_EQ(GetParam().held(), GetParam().all);
    }
    EXPECT_EQ(GetParam().held(), 0);
}

const RunEndCase kRunEnds[] = {
    {"server services", &ProgramWiring::wireServerLayer,
     [] { return int(platform::hasRole<ServerServices::Services>()) + int(Downloads::downloader() != nullptr); }, 2,
     [] {}},
    {"server window", &ProgramWiring::wireWindowHooks, [] { return int(platform::hasRole<ServerServices::Window>()); },
     1, &ProgramWiring::unwireMainWindow},
    {"support window", [] { ProgramWiring::wireWindows(&FakePageView::create); },
     [] {
         return int(platform::hasRole<SupportServices::ViewerSearch>())
             + int(platform::hasRole<SupportServices::ReportWriter>())
             + int(platform::hasRole<SupportServices::Restart>());
     },
     3,
     [] {
         // Clears the browser installation and the publisher-info role that wireWindows also set,
         // so they do not reach later cases.
         frmBrowser::install(nullptr);
         platform::registerRole<modMain::PublisherInfoWindow>(nullptr);
     }},
};

INSTANTIATE_TEST_SUITE_P(Parts, WiringGoesWithItsRun, ::testing::ValuesIn(kRunEnds), fvtest::CaseName {});

} // namespace

} // namespace program_wiring_test
