/*
 * Tests of the main window's panes: when the forms list shows under the tab strip, how the left
 * pane is laid out again after the ads panel resizes, when the forms-list popup hides and what a
 * click on its label opens, where focus lands, that a deactivation leaves the printer of a running
 * print alone, and when a requested ads fetch actually runs. Most tests start through PanesTest,
 * which writes the demo data, starts the window and opens the first row. Parameterised cases carry
 * a name that the instantiation's lambda turns into the test name.
 */
#include "MainWindowFixture.h"

#include "adspanel/AdsPanelControl.h"
#include "datastore/Downloader.h"
#include "mainwindow/frmListInfo.h"
#include "server/ServerState.h"
#include "startup/ProgramPrinter.h"
#include "support/CasePrinter.h"
#include "support/InstalledPrinters.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace fvtest::panes_test {
namespace {

using fvtest::PrintTo;

// A mouse event in the middle of the widget, delivered as the window system would.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button = Qt::NoButton)
{
    // The centre is in the target's local coordinates; mapToGlobal gives the matching screen
    // position, so both positions agree.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Only a press carries the button in the held-buttons argument; a release or move reports none
    // held. For a left click, the press has LeftButton and the release has NoButton.
    QMouseEvent event(type, at, target->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the event's effects are visible when this returns.
    QCoreApplication::sendEvent(target, &event);
}

// The demo forms, the start run, and the first row's form open.
class PanesTest : public MainWindowTest {
protected:
    // The demo data must be written before the start; a failed start returns nullptr, which
    // callers catch with ASSERT_NE.
    mdfMain* startWithFirstFormOpen()
    {
        writeDemo();
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        // Opening row 0 gives every test a loaded document and a list selection of 0 to begin
        // with.
        click(*w, 0);
        return w;
    }
};

// --- tab strip ---------------------------------------------------------------------

struct TabCase {
    const char* name;
    std::function<void(QTabBar&)> choose;
    // The expected visibility of the forms list after choose has run.
    bool listVisible;
};

class TabStripClick : public PanesTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabStripClick, ListShowsOnlyUnderTheFerrovantCaptionAndLosesItsSelection)
{
    mdfMain* w = startWithFirstFormOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->FormsListIndex(), 0);
    QTabBar* tabs = w->tsForms();
    ASSERT_NE(tabs, nullptr);
    // The cases use only tab indexes 0 and 1.
    ASSERT_EQ(tabs->count(), 2);

    GetParam().choose(*tabs);

    // isHidden reads the list's own hidden flag, whatever its ancestors show.
    EXPECT_EQ(!w->lstForms()->isHidden(), GetParam().listVisible);
    EXPECT_EQ(w->FormsListIndex(), -1);
    // The selection goes to -1 while the loaded document stays open.
    EXPECT_TRUE(w->PDFqmb()->DocIsLoaded()) << "clearing the selection closes no document";
    EXPECT_TRUE(prompt.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, TabStripClick,
    ::testing::Values(TabCase {"pdfTab", [](QTabBar& t) { t.setCurrentIndex(1); }, false},
                      TabCase {"backToFerrovant",
                               [](QTabBar& t) {
                                   // Tab 1 is chosen first because setting index 0 while it is
                                   // already current emits no change.
                                   t.setCurrentIndex(1);
                                   t.setCurrentIndex(0);
                               },
                               true},
                      // The caption decides, not the tab's place.
                      TabCase {"secondTabCaptionedFerrovant",
                               [](QTabBar& t) {
                                   // Once tab 1 carries the caption, choosing it shows the list,
                                   // although it is the second tab.
                                   t.setTabText(1, QStringLiteral("Ferrovant"));
                                   t.setCurrentIndex(1);
                               },
                               true},
                      TabCase {"firstTabRenamed",
                               [](QTabBar& t) {
                                   t.setCurrentIndex(1);
                                   // Tab 0 is renamed while it is not current, so coming back to
                                   // it hides the list.
                                   t.setTabText(0, QStringLiteral("Eigene"));
                                   t.setCurrentIndex(0);
                               },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- left pane -------------------------------------------------------------------------

struct PaneCase {
    const char* name;
    bool notice;
    int adsWidth; // pixels
    int adsHeight;
};

class AdsPanelResized : public PanesTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(AdsPanelResized, LaysTheLeftPaneOutAgain)
{
    const PaneCase& c = GetParam();
    mdfMain* w = startWithFirstFormOpen();
    ASSERT_NE(w, nullptr);
    QWidget* pane = w->pTree();
    AdsPanelControl* ads = w->Werbung();
    QLabel* notice = w->label(QStringLiteral("lblUpdateInfo"));
    ASSERT_NE(notice, nullptr);
    // A hidden list (the second tab) comes back with every new layout.
    w->tsForms()->setCurrentIndex(1);
    ASSERT_TRUE(w->lstForms()->isHidden());
    // The notice's visibility decides where the panel is placed; the cases cover both.
    notice->setVisible(c.notice);

    // The panel gives itself a new size; its Resized makes the window re-place the pane.
    ads->resize(c.adsWidth, c.adsHeight);

    const QRect list = w->lstForms()->geometry();
    const QRect panel = ads->geometry();
    EXPECT_FALSE(w->lstForms()->isHidden());
    EXPECT_TRUE(w->tsForms()->isHidden());
    EXPECT_EQ(w->tsForms()->currentIndex(), 0);
    EXPECT_EQ(panel.size(), QSize(c.adsWidth, c.adsHeight)) << "the panel keeps the size it gave itself";
    EXPECT_EQ(list.topLeft(), QPoint(0, 0));
    EXPECT_EQ(list.width(), pane->width());
    // The panel ends one pixel above the pane's bottom.
    EXPECT_EQ(panel.y() + panel.height(), pane->height() - 1);
    if (c.notice) {
        const QRect n = notice->geometry();
        // The notice overlaps the list by one pixel: with a list 300 high, the notice starts at y
        // 299.
        EXPECT_EQ(n.y(), list.height() - 1) << "one pixel above the list's bottom edge";
        EXPECT_EQ(n.width(), list.width());
        // Without a notice the panel starts two pixels below the list's bottom: a list 300 high
        // puts it at 301.
        EXPECT_EQ(panel.y(), n.y() + n.height() + 2);
    } else {
        EXPECT_EQ(panel.y(), list.height() + 1);
    }
    // The panel is centred and clamped at 0. In a pane 200 wide, a panel 100 wide sits at 50; a
    // panel 400 wide would give -100, so it sits at 0.
    EXPECT_EQ(panel.x(), std::max(0, (pane->width() - c.adsWidth) / 2));
}

INSTANTIATE_TEST_SUITE_P(Layouts, AdsPanelResized,
                         ::testing::Values(PaneCase {"taller", false, 100, 200},
                                           PaneCase {"withUpdateNotice", true, 100, 150},
                                           PaneCase {"widerThanThePane", false, 400, 140}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- forms-list popup ---------------------------------------------------------------------

struct HideCase {
    const char* name;
    std::function<void(mdfMain&)> act;
    bool hides;
};

class ListPopup : public PanesTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(ListPopup, IsHiddenWhereTheWindowSaysSo)
{
    mdfMain* w = startWithFirstFormOpen();
    ASSERT_NE(w, nullptr);
    frmListInfo* popup = w->ListInfo();
    ASSERT_NE(popup, nullptr);
    popup->show();
    ASSERT_TRUE(popup->isVisible());

    GetParam().act(*w);
    // Events queued by the action must run before the popup's state is read.
    settle(20);

    EXPECT_EQ(popup->isHidden(), GetParam().hides);
}

INSTANTIATE_TEST_SUITE_P(
    HidePoints, ListPopup,
    ::testing::Values(
        // A press on a bare pane reaches the window itself.
        HideCase {"pressOnTheWindow", [](mdfMain& w) { sendMouse(w.pInfo(), QEvent::MouseButtonPress); }, true},
        HideCase {"windowResized", [](mdfMain& w) { w.resize(w.width() + 40, w.height() + 20); }, true},
        HideCase {"mouseOverToolbar", [](mdfMain& w) { sendMouse(w.pIcons(), QEvent::MouseMove); }, true},
        HideCase {"mouseOverViewerPanel", [](mdfMain& w) { sendMouse(w.pPDF(), QEvent::MouseMove); }, true},
        HideCase {"mouseOverTheList",
                  [](mdfMain& w) { sendMouse(w.lstForms()->viewport(), QEvent::MouseMove); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanesTest, FirstActivationHidesTheListPopup)
{
    writeDemo();
    // A saved placement well inside the screen: the activation need not resize
    // the window, which would hide the popup as well.
    modFileOperationsPart2::LoadSystemData();
    // Each pair is an item number and its value in twips; Add takes the value first.
    for (const auto& [item, twips] : {std::pair {60, 4500}, {61, 7500}, {62, 300}, {63, 300}})
        SystemData.Add(twips, item);
    modFileOperationsPart2::SaveSystemData();
    // Clearing the in-memory data makes Main read the saved placement back from the file.
    SystemData.Clear();
    // The full Main runs here instead of the fixture's start, so the window's first activation
    // happens as at a real start.
    modMain::Main({QStringLiteral("/IDH~1~")});
    mdfMain* w = mdfMain::Instance();
    ASSERT_NE(w, nullptr);
    w->ListInfo()->show();
    settle();
    // The start window is gone only after the first activation has run.
    EXPECT_EQ(frmStart::Instance(), nullptr) << "the first activation ran";
    EXPECT_TRUE(w->ListInfo()->isHidden());
}

struct PopupClickCase {
    const char* name;
    const char* tag;
    // -1 means no row is selected afterwards.
    int row;      // selected afterwards
    qint32 form;  // open afterwards; 0 for none
};

class ListPopupLabelClick : public PanesTest, public ::testing::WithParamInterface<PopupClickCase> {};

TEST_P(ListPopupLabelClick, OpensTheRowItNames)
{
    const PopupClickCase& c = GetParam();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // The tag's text picks the row. Blanks around a number are accepted; text, a number past the
    // list or a negative number opens nothing.
    w->ListInfo()->Tag(QString::fromUtf8(c.tag));
    w->ListInfo()->show();

    // A press and then a release, as a real click delivers them.
    sendMouse(w->ListInfo()->lbl(), QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(w->ListInfo()->lbl(), QEvent::MouseButtonRelease, Qt::LeftButton);
    settle(20);

    EXPECT_EQ(w->FormsListIndex(), c.row);
    EXPECT_EQ(w->PDFqmb()->DocIsLoaded(), c.form != 0);
    if (c.form != 0) {
        // The tag "2" selects row 2, which opens form 103.
        EXPECT_EQ(w->PDFqmb()->CurrentFormHeader.FormId, c.form);
        EXPECT_EQ(w->LoadedListIndex(), c.row);
    }
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tags, ListPopupLabelClick,
                         ::testing::Values(PopupClickCase {"thirdRow", "2", 2, 103},
                                           PopupClickCase {"firstRowWithBlanks", " 0 ", 0, 101},
                                           PopupClickCase {"notANumber", "zwei", -1, 0},
                                           PopupClickCase {"beyondTheList", "4", -1, 0},
                                           PopupClickCase {"negative", "-1", -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- focus and activation -----------------------------------------------------------------

TEST_F(PanesTest, FocusOnTheViewerPanelGoesIntoTheViewer)
{
    mdfMain* w = startWithFirstFormOpen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->pdfControl()->isVisible());
    w->activateWindow();
    // Focus goes only to widgets of the active window, so the test waits for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));

    // The focus is set on the panel, but the test expects it on the viewer control or one of its
    // children.
    w->pPDF()->setFocus(Qt::MouseFocusReason);

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == w->pdfControl() || w->pdfControl()->isAncestorOf(focus))
        << focus->metaObject()->className() << " " << focus->objectName().toStdString();
}

class DeactivationPrinter : public PanesTest {
protected:
    void TearDown() override
    {
        // The default printer is reset before the base teardown, so no later test starts with the
        // one set here.
        ProgramPrinter::SetDefaultPrinter(QString());
        PanesTest::TearDown();
    }
};

// A window of the program that takes the activation while a print runs (as
// the printing window does) must not move the print to another printer.
TEST_F(DeactivationPrinter, LeavesThePrinterOfARunningPrintAlone)
{
    const fvtest::InstalledPrinters printers({QStringLiteral("Büro"), QStringLiteral("Labor")}, QStringLiteral("Büro"));
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(DefaultPrinterAtStart, QStringLiteral("Büro"));
    QWidget printing;
    // A second round shows that a repeated deactivation also leaves the printer as it is.
    for (int round = 0; round < 2; ++round) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        // The printer is changed while the main window is active, as a running print does.
        ProgramPrinter::SetDefaultPrinter(QStringLiteral("Labor"));

        printing.show();
        printing.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&printing));
        ASSERT_FALSE(w->isActiveWindow());

        EXPECT_EQ(ProgramPrinter::DefaultPrinter(), QStringLiteral("Labor")) << "round " << round;
    }
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

/// Records what the ads panel fetches; every download fails.
class RecordingDownloader final : public Downloader {
public:
    // No form is downloaded, so no address is needed.
    QString formDownloadAddress(qint32) override { return {}; }
    bool download(const QString& url, const QString&, qint64, int, const Check&) override
    {
        urls << url;
        // Every fetch is recorded and then fails.
        return false;
    }
    QStringList urls;
};

// The ads panel's download takes seconds with the user's input held: asked
// for inside a window's command (the login), it runs once the user is back
// at the main window, never before that window goes on.
TEST_F(PanesTest, AdsFetchAskedInsideAWindowRunsOnceTheWindowIsClosed)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    RecordingDownloader loader;
    // The recorder is installed before the fetch; it is removed again before it goes out of scope.
    Downloads::setDownloader(&loader);
    const QString definition = QStringLiteral("https://ads.example/werbung/def.txt");
    QDialog login(w);
    QStringList fetchedInsideTheCommand;
    QStringList fetchedWhileTheWindowWasOpen;
    // A zero timer owned by the dialog fires only once exec's loop runs, so the fetch is requested
    // inside the dialog.
    QTimer::singleShot(0, &login, [&] {
        QString postalCode = QStringLiteral("10000");
        ServerServices::window().fetchAds(DataPath + QStringLiteral("/adp"), definition,
                                          QStringLiteral("https://ads.example/werbung/"), postalCode, true);
        fetchedInsideTheCommand = loader.urls;
        // After 600 ms, with the dialog still open, the urls are recorded and the dialog is
        // rejected, which ends exec.
        QTimer::singleShot(600, &login, [&] {
            fetchedWhileTheWindowWasOpen = loader.urls;
            login.reject();
        });
    });
    login.exec();
    QElapsedTimer clock;
    clock.start();
    // The test waits at most 5000 ms for the first fetch, handling events in steps of up to 50 ms.
    while (loader.urls.isEmpty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    Downloads::setDownloader(nullptr);
    EXPECT_TRUE(fetchedInsideTheCommand.isEmpty());
    EXPECT_TRUE(fetchedWhileTheWindowWasOpen.isEmpty());
    // Exactly one fetch ran, of the definition file, and only after the dialog had closed.
    EXPECT_EQ(loader.urls, QStringList {definition});
}

} // namespace
} // namespace fvtest::panes_test
