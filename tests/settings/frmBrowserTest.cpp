// The browser window's own logic with a page view that has no engine.
#include "settings/FakePageView.h"
#include "settings/frmBrowser.h"

#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RuntimeError.h"
#include "startup/MainWindowRoles.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace frm_browser_test {

using fvtest::FakePageView;

namespace {

// Records each menu command index the browser window sends to the main window, so the leave tests
// can count command 15.
class CommandRecorder : public fvtest::MenuCommandsDefaults {
public:
    QList<qint32> commands;
    void cmd_Click(qint32 Index) override { commands << Index; }
};

class BrowserTest : public fvtest::EnvironmentTest {
protected:
    // Gives each window a data folder with Fvs, file keys, a SystemData with "Ferrovant" in item
    // 18, a factory that makes fake views, and a fixed clock. Timer1_Timer measures waiting
    // against this clock, not the wall clock.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        DataPath = path(QStringLiteral("data"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        CipherKeys::setKeys(QStringLiteral("BrowserFileKey-0123456789"),
                            QStringLiteral("BrowserPasswordKey-0123456789abcdefghijk"));
        SystemData.Clear();
        SystemData.Add(QStringLiteral("Ferrovant"), 18);
        frmBrowser::install(&FakePageView::create);
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
    }
    // Undoes SetUp, removing the fake-view factory first so no later window gets a view from this
    // fixture.
    void TearDown() override
    {
        frmBrowser::install({});
        clock.reset();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }
    // Advancing this clock is how the tests let seconds pass between timer ticks without waiting.
    platform::FixedClock& time() { return clock->clock(); }

    /// A window shown beside the test (as a modeless opener would), its page asked for.
    std::unique_ptr<frmBrowser> openWindow(const QString& address = QStringLiteral("https://example.org/seite"))
    {
        auto w = std::make_unique<frmBrowser>();
        QString a = address;
        w->SetUrl(a);
        w->ShowSyncroButton(false);
        w->show();
        return w;
    }

    fvtest::ScriptedPrompt prompt;
    CommandRecorder main;
    // Installs the recorder as the MenuCommands role for the fixture's lifetime. It is declared
    // after main, so it is built after it and dropped before it.
    MainWindow::ScopedRoles<MainWindow::MenuCommands> scope{&main};
    std::unique_ptr<fvtest::ScopedClock> clock;
};

struct StatusCase {
    const char* text;
    const char* shown;
};

class StatusLineTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusLineTest, AddressesBecomeLinkWords)
{
    EXPECT_EQ(frmBrowser::StatusLineText(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Browser, StatusLineTest,
                         ::testing::Values(StatusCase{"http://example.org/a", "Link ..."},
                                           StatusCase{"HTTPS://EXAMPLE.ORG", "Link ..."},
                                           StatusCase{"Gehe zu http://example.org", "Gehe zu  Link ..."},
                                           StatusCase{"Fertig", "Fertig"}, StatusCase{"", ""}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.text); });

// Showing navigates to the set address once, bypassing the cache, and starts Timer1 at 500 ms.
TEST_F(BrowserTest, FirstShowingNavigatesOnceFreshAndStartsTheTimer)
{
    auto w = openWindow();
    FakePageView* view = FakePageView::last();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->navigations.size(), 1);
    EXPECT_EQ(view->navigations.at(0).url, QUrl(QStringLiteral("https://example.org/seite")));
    EXPECT_TRUE(view->navigations.at(0).bypassCache);
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_EQ(w->Timer1()->interval(), 500);

    // A message box over it, or a hide and show, is no new first activation.
    w->hide();
    w->show();
    EXPECT_EQ(view->navigations.size(), 1);
    w->close();
}

TEST_F(BrowserTest, ProgressHidesWithoutMaximumAndShowsItsShare)
{
    auto w = openWindow();
    FakePageView* view = FakePageView::last();
    // ProgressChange gives progress and maximum. 5 of 10 shows the bar at 5 with maximum 10, while
    // a maximum of 0 or a progress of -1 hides it.
    Q_EMIT view->ProgressChange(5, 10);
    EXPECT_TRUE(w->pBar()->isVisible());
    EXPECT_EQ(w->pBar()->maximum(), 10);
    EXPECT_EQ(w->pBar()->value(), 5);
    Q_EMIT view->ProgressChange(5, 0);
    EXPECT_FALSE(w->pBar()->isVisible());
    Q_EMIT view->ProgressChange(-1, 10);
    EXPECT_FALSE(w->pBar()->isVisible());
    w->close();
}

TEST_F(BrowserTest, TimeOutComesWithTheFirstTickAfterTheConfiguredSeconds)
{
    // Item 31 holds the wait in seconds. At exactly 30 s the tick keeps waiting; at 31 s, the
    // first tick past the limit, the timer stops, the time-out text shows and the animation hides.
    // So the limit must be exceeded, not just reached.
    SystemData.Add(QStringLiteral("30"), 31);
    auto w = openWindow();
    FakePageView* view = FakePageView::last();
    // A document with a blank body keeps the wait going.
    Q_EMIT view->DocumentComplete(QStringLiteral("   "));
    EXPECT_TRUE(w->Timer1()->isActive());
    time().advanceSecs(30);
    w->Timer1_Timer();
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_EQ(w->lblMsg()->text(), QStringLiteral("Informationen werden gesucht ..."));
    time().advanceSecs(1);
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_EQ(w->lblMsg()->text(), frmBrowser::TimeoutText());
    EXPECT_TRUE(w->lblMsg()->isVisible());
    EXPECT_FALSE(w->aniWait()->isVisible());
    w->close();
}

TEST_F(BrowserTest, TimeOutDefaultsToThirtySeconds)
{
    // Without item 31 the limit is 30 s: still waiting at 30 s, timed out at 31 s.
    auto w = openWindow();
    time().advanceSecs(30);
    w->Timer1_Timer();
    EXPECT_TRUE(w->Timer1()->isActive());
    time().advanceSecs(1);
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1()->isActive());
    w->close();
}

// A non-blank document ends the wait and resets the bar to 0. It also takes the view's title as
// the window title and enables all four navigation buttons. Later title and status changes pass
// through, the status through StatusLineText.
TEST_F(BrowserTest, DocumentWithContentEndsTheWait)
{
    auto w = openWindow();
    FakePageView* view = FakePageView::last();
    view->title = QStringLiteral("Serverstatus");
    Q_EMIT view->ProgressChange(3, 10);
    Q_EMIT view->DocumentComplete(QStringLiteral("<p>Da</p>"));
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_FALSE(w->lblMsg()->isVisible());
    EXPECT_EQ(w->pBar()->value(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Serverstatus"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(w->cmdNav(i)->isEnabled()) << i;
    Q_EMIT view->TitleChange(QStringLiteral("Neu"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Neu"));
    Q_EMIT view->StatusTextChange(QStringLiteral("Öffne http://x"));
    EXPECT_EQ(w->lblStatus()->text(), QStringLiteral("Öffne  Link ..."));
    w->close();
}

using fvtest::PrintTo;

// A cause for NavigateError, the message the window must show for it, and the address to open
// (defaulting to one on example.org).
struct FailureCase {
    const char* name;
    platform::NetworkFailure cause;
    const char* shown;
    const char* address = "https://example.org/seite";
};

const FailureCase kFailureCases[] = {
    {"time-out", platform::NetworkFailure::TimedOut,
     "Zeitüberschreitung beim Warten auf eine Antwort aus dem Internet. Die Wartezeit kann unter DATEI EINSTELLUNGEN "
     "eingestellt werden."},
    {"name not found", platform::NetworkFailure::HostNotFound,
     "Der Server „example.org“ wurde nicht gefunden: sein Name ist unbekannt. Bitte prüfen Sie Ihre Verbindung zum "
     "Internet und die eingestellte Adresse."},
    {"no connection", platform::NetworkFailure::NoConnection,
     "Keine Verbindung zum Internet. Bitte prüfen oder aktivieren Sie Ihre Verbindung zum Internet."},
    // A server on this computer needs no connection: it is not running.
    {"no connection to a server on this computer", platform::NetworkFailure::NoConnection,
     "Der Server „127.0.0.1“ ist zurzeit nicht erreichbar. Bitte versuchen Sie es später noch einmal.",
     "https://127.0.0.1:8443/ServerStatus.html"},
    {"no connection to localhost", platform::NetworkFailure::NoConnection,
     "Der Server „localhost“ ist zurzeit nicht erreichbar. Bitte versuchen Sie es später noch einmal.",
     "https://localhost/ServerStatus.html"},
    {"unreachable", platform::NetworkFailure::Unreachable,
     "Der Server „example.org“ ist zurzeit nicht erreichbar. Bitte versuchen Sie es später noch einmal."},
    {"refused", platform::NetworkFailure::Refused,
     "Der Server „example.org“ hat die Verbindung abgelehnt. Bitte versuchen Sie es später noch einmal."},
    {"other", platform::NetworkFailure::Other,
     "Die Seite konnte nicht geladen werden. Bitte versuchen Sie es später noch einmal."},
};

class NavigationFailureTest : public BrowserTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NavigationFailureTest, ErrorsReloadThreeTimesThenNameTheCause)
{
    auto w = openWindow(QString::fromUtf8(GetParam().address));
    FakePageView* view = FakePageView::last();
    const platform::NetworkFailure cause = GetParam().cause;
    // Each of the first MaxReloads errors refreshes the view and keeps its widget hidden, and none
    // of them shows the cause yet.
    for (int i = 0; i < frmBrowser::MaxReloads; ++i) {
        Q_EMIT view->NavigateError(cause);
        EXPECT_EQ(view->refreshes, i + 1);
        EXPECT_FALSE(view->widget()->isVisible());
    }
    EXPECT_NE(w->lblMsg()->text(), QString::fromUtf8(GetParam().shown));
    // One error past MaxReloads does not refresh again; it names the cause and stops the timer.
    Q_EMIT view->NavigateError(cause);
    EXPECT_EQ(view->refreshes, frmBrowser::MaxReloads);
    EXPECT_EQ(w->lblMsg()->text(), QString::fromUtf8(GetParam().shown));
    EXPECT_FALSE(w->Timer1()->isActive());

    // A page that comes after all shows the view again, and errors count afresh.
    Q_EMIT view->DocumentComplete(QStringLiteral("<p>Da</p>"));
    EXPECT_TRUE(view->widget()->isVisible());
    EXPECT_EQ(w->reloadCount(), 0);
    w->close();
}

INSTANTIATE_TEST_SUITE_P(Causes, NavigationFailureTest, ::testing::ValuesIn(kFailureCases), fvtest::CaseName{});

TEST_F(BrowserTest, PageFromAModalWindowIsModalAboveItAndItsCloseButtonEndsIt)
{
    // The page is shown from inside this modal dialog's loop. ShowWebPage returns only when the
    // page's own loop ends, and only then is the dialog accepted.
    QDialog outer;
    outer.setModal(true);
    QPointer<frmBrowser> page;
    bool pageAbove = false;
    bool pageLeft = false;
    // Ends every loop should the page not end its own.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&outer] {
        if (QWidget* top = QApplication::activeModalWidget(); top && top != &outer)
            top->close();
        outer.reject();
    });
    // Looks for the page once its own loop runs, then leaves it by its button.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<frmBrowser*>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        poll.stop();
        page = shown;
        pageAbove = page->parentWidget() == &outer && page->isModal() && page->windowHandle()
            && page->windowHandle()->transientParent() == outer.windowHandle();
        page->cmdClose()->click();
    });
    // The zero-delay shot runs ShowWebPage once outer.exec() is looping, so the page is opened
    // over a modal window that is already showing.
    QTimer::singleShot(0, &outer, [&] {
        poll.start();
        modMain::ShowWebPage(QStringLiteral("https://example.org/status"), QStringLiteral("Ferrovant Serverstatus"), 1,
                             true, false);
        pageLeft = true;
        outer.accept();
    });
    watchdog.start(10000);
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    // Had the 10 s watchdog fired, it would have rejected the dialog and no longer be active.
    EXPECT_TRUE(watchdog.isActive()) << "the watchdog had to end the loops";
    EXPECT_TRUE(pageAbove);
    EXPECT_TRUE(pageLeft);
    // A null QPointer shows the window was deleted, not just hidden, once it was left.
    EXPECT_FALSE(page) << "the page goes when it is left";
}

TEST_F(BrowserTest, NavigationButtons)
{
    auto w = openWindow();
    FakePageView* view = FakePageView::last();
    Q_EMIT view->DocumentComplete(QStringLiteral("<p>Da</p>"));
    // Clicked in the order 0, 1, 3, 2, the four buttons between them go back once, forward once,
    // refresh once, and navigate once more to the set address, this time from the cache.
    w->cmdNav(0)->click();
    w->cmdNav(1)->click();
    w->cmdNav(3)->click();
    w->cmdNav(2)->click();
    EXPECT_EQ(view->backs, 1);
    EXPECT_EQ(view->forwards, 1);
    EXPECT_EQ(view->refreshes, 1);
    ASSERT_EQ(view->navigations.size(), 2);
    EXPECT_EQ(view->navigations.at(1).url, QUrl(QStringLiteral("https://example.org/seite")));
    EXPECT_FALSE(view->navigations.at(1).bypassCache);
    w->close();
}

// With no stored geometry, the window takes 90% of the available width and height at the available
// area's top left. It writes these at once as pixels times 15: width to item 9, height to 8, left
// to 10, top to 11. It also saves the SystemData file.
TEST_F(BrowserTest, FirstOpeningCoversNinetyPercentAndSavesAtOnce)
{
    auto w = std::make_unique<frmBrowser>();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->width(), avail.width() * 9 / 10);
    EXPECT_EQ(w->height(), avail.height() * 9 / 10);
    EXPECT_EQ(SystemData.Item(9, true, 0).toInt(), w->width() * 15);
    EXPECT_EQ(SystemData.Item(8, true, 0).toInt(), w->height() * 15);
    EXPECT_EQ(SystemData.Item(10, true, -1).toInt(), avail.left() * 15);
    EXPECT_EQ(SystemData.Item(11, true, -1).toInt(), avail.top() * 15);
    EXPECT_TRUE(QFileInfo::exists(modFileOperationsPart2::SystemDataFile()));
}

TEST_F(BrowserTest, StoredGeometryIsUsedWhenItLiesOnAScreen)
{
    // Stored values are pixels times 15, so 4500 in item 8 gives a height of 300 and 6000 in item
    // 9 a width of 400.
    SystemData.Add(300 * 15, 8);
    SystemData.Add(400 * 15, 9);
    SystemData.Add(20 * 15, 10);
    SystemData.Add(30 * 15, 11);
    frmBrowser w;
    EXPECT_EQ(w.size(), QSize(400, 300));
    EXPECT_EQ(w.pos(), QPoint(20, 30));
}

TEST_F(BrowserTest, StoredGeometryOffEveryScreenFallsBack)
{
    SystemData.Add(300 * 15, 8);
    SystemData.Add(400 * 15, 9);
    // A position 90000 pixels out lies on no screen, so the window falls back to the first-opening
    // size and overwrites the stored left.
    SystemData.Add(90000 * 15, 10);
    SystemData.Add(90000 * 15, 11);
    frmBrowser w;
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.width(), avail.width() * 9 / 10);
    EXPECT_EQ(SystemData.Item(10, true, -1).toInt(), avail.left() * 15);
}

TEST_F(BrowserTest, ClosingSavesTheGeometryUnlessMaximised)
{
    {
        auto w = openWindow();
        w->resize(500, 400);
        // The close button stores the size as 500*15 and 400*15.
        w->cmdClose()->click();
        EXPECT_EQ(SystemData.Item(9, true, 0).toInt(), 500 * 15);
        EXPECT_EQ(SystemData.Item(8, true, 0).toInt(), 400 * 15);
    }
    auto w = openWindow();
    w->showMaximized();
    // Closing while maximised leaves the 500 by 400 stored earlier.
    w->cmdClose()->click();
    EXPECT_EQ(SystemData.Item(9, true, 0).toInt(), 500 * 15);
    EXPECT_EQ(SystemData.Item(8, true, 0).toInt(), 400 * 15);
}

enum class Way { CloseButton, SyncButton, AutomaticButton, CloseBox };

// A way out of the page, whether SyncroActivated is expected afterwards, and how often command 15
// should reach the main window.
struct LeaveCase {
    Way way;
    bool syncroActivated;
    int commands15;
};

class LeaveTest : public BrowserTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, SyncFlagAndReconciliationByTheWayOut)
{
    fvtest::ScriptedShowModal modal;
    bool flag = false;
    const Way way = GetParam().way;
    // The scripted modal showing hands over the dialog so the test can leave it by one of the four
    // ways. The last argument true to ShowWebPage makes the sync frame visible.
    modal.then([&](QDialog& d) {
        auto& w = static_cast<frmBrowser&>(d);
        w.show();
        EXPECT_TRUE(w.frameSyncro()->isVisible());
        switch (way) {
        case Way::CloseButton:
            w.cmdClose()->click();
            break;
        case Way::SyncButton:
            w.cmdSyncro()->click();
            break;
        case Way::AutomaticButton:
            w.Command1()->click();
            break;
        case Way::CloseBox:
            w.close();
            break;
        }
        flag = w.SyncroActivated();
        EXPECT_FALSE(w.isVisible());
        return 0;
    });
    modMain::ShowWebPage(QStringLiteral("https://example.org/news"), QStringLiteral("Neuigkeiten"), 1, false, true);
    EXPECT_EQ(modal.shown().size(), 1);
    EXPECT_EQ(flag, GetParam().syncroActivated);
    EXPECT_EQ(main.commands.count(15), GetParam().commands15);
}

const char* wayName(Way way)
{
    switch (way) {
    case Way::CloseButton:
        return "CloseButton";
    case Way::SyncButton:
        return "SyncButton";
    case Way::AutomaticButton:
        return "AutomaticButton";
    case Way::CloseBox:
        return "CloseBox";
    }
    return "unknown";
}

// Only the sync button sets the flag. The sync and automatic buttons each send command 15 once;
// the close button and the close box send nothing.
INSTANTIATE_TEST_SUITE_P(Browser, LeaveTest,
                         ::testing::Values(LeaveCase{Way::CloseButton, false, 0}, LeaveCase{Way::SyncButton, true, 1},
                                           LeaveCase{Way::AutomaticButton, false, 1},
                                           LeaveCase{Way::CloseBox, false, 0}),
                         [](const auto& info) { return fvtest::nameFrom(info, wayName(info.param.way)); });

TEST_F(BrowserTest, SyncButtonHiddenUnlessAskedAndFlagCleared)
{
    fvtest::ScriptedShowModal modal;
    // With the last argument false the sync frame stays hidden. With an empty title the window
    // gets "Ferrovant - Information", and leaving by close sends no command.
    modal.then([](QDialog& d) {
        auto& w = static_cast<frmBrowser&>(d);
        w.show();
        EXPECT_FALSE(w.frameSyncro()->isVisible());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Ferrovant - Information"));
        w.cmdClose()->click();
        return 0;
    });
    modMain::ShowWebPage(QStringLiteral("https://example.org/x"), QString(), 1, false, false);
    EXPECT_TRUE(main.commands.isEmpty());
}

TEST_F(BrowserTest, ModelessWindowStaysOpenAndGoesWhenLeft)
{
    // Mode 0 returns with the window still showing. The fake view is created with the window as
    // its parent, which is how the test finds it.
    modMain::ShowWebPage(QStringLiteral("https://example.org/x"), QStringLiteral("Info"), 0, false, true);
    QPointer<FakePageView> view = FakePageView::last();
    ASSERT_TRUE(view);
    auto* w = static_cast<frmBrowser*>(view->parent());
    EXPECT_TRUE(w->isVisible());
    w->cmdSyncro()->click();
    // Leaving by the sync button sends command 15 and deletes the window by a posted deferred
    // delete; running those events clears the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view);
    EXPECT_EQ(main.commands, QList<qint32>{15});
}

TEST_F(BrowserTest, ASecondPageClosesTheWindowStillOpen)
{
    modMain::ShowWebPage(QStringLiteral("https://example.org/eins"), QStringLiteral("Eins"), 0, false, false);
    QPointer<FakePageView> first = FakePageView::last();
    ASSERT_TRUE(first);
    fvtest::ScriptedShowModal modal;
    // Opening a second page while the modeless first one is open schedules the first for deletion
    // and shows the second modally, once.
    modMain::ShowWebPage(QStringLiteral("https://example.org/zwei"), QStringLiteral("Zwei"), 1, false, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(modal.shown().size(), 1);
}

TEST_F(BrowserTest, AsRootWithoutTheSandboxSwitchNothingOpens)
{
    // The refusal applies only when the effective user id is 0.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    fvtest::ScriptedShowModal modal;
    // Cleared so that any view this call made would show up here.
    FakePageView::last() = nullptr;
    modMain::ShowWebPage(QStringLiteral("https://example.org/x"), QString(), 1, false, false);
    // The variable is set back right after the call, before any expectation can end the test.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
    EXPECT_TRUE(modal.shown().isEmpty());
    EXPECT_FALSE(FakePageView::last());
    ASSERT_EQ(prompt.texts().size(), 1);
    EXPECT_EQ(prompt.texts().at(0), frmBrowser::RootRefusalText());
}

} // namespace

} // namespace frm_browser_test
