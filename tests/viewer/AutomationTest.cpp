/*
 * Checks the viewer's automation objects: the application object, the document window, the PDF
 * document, its pages and the page view, each through the same calls an automating client makes.
 * Every call answers -1 for success and 0 for failure, so the tests compare against those two
 * values. Most tests open a test form through the fixture first and then work on its `avdoc`,
 * `pddoc`, `bridge`, `container` and widget; some check what remains after a close, an exit or a
 * stop. Parameterized suites walk tables of inputs against expected results.
 */
#include "ViewerFixture.h"

#include "viewer/ViewerFlags.h"
#include "viewer/ViewerPage.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include "support/CasePrinter.h"

namespace automation_test {

using namespace fvtest;
using namespace viewer;

namespace {

class AutomationTest : public ViewerFixture {};

// ---------------------------------------------------------------- application

TEST_F(AutomationTest, Lock_IsHeldByOneNameAtATime)
{
    // Lock names are compared without case: the holder may lock again under any spelling, while
    // another name is refused. A refused unlock by another name leaves the holder, an unlock by
    // the holder's name in any case frees the lock, and unlocking a free lock fails; only then can
    // another name take it.
    ViewerApp app;
    EXPECT_EQ(app.Lock(QStringLiteral("Ferrovant")), -1);
    EXPECT_EQ(app.Lock(QStringLiteral("FERROVANT")), -1);
    EXPECT_EQ(app.Lock(QStringLiteral("acroQMB")), 0);
    EXPECT_EQ(app.UnlockEx(QStringLiteral("acroQMB")), 0);
    EXPECT_EQ(ViewerApp::lockedBy(), QStringLiteral("Ferrovant"));
    EXPECT_EQ(app.UnlockEx(QStringLiteral("ferrovant")), -1);
    EXPECT_EQ(ViewerApp::lockedBy(), QString());
    EXPECT_EQ(app.UnlockEx(QStringLiteral("Ferrovant")), 0);
    EXPECT_EQ(app.Lock(QStringLiteral("acroQMB")), -1);
}

TEST_F(AutomationTest, MenuItemRemove_TakesTheCommandOutOfTheContextMenu)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    ViewerApp app;
    // Names match without case, so the second removal finds nothing left; an unknown name also
    // answers 0.
    EXPECT_EQ(app.MenuItemRemove(QStringLiteral("Print")), -1);
    EXPECT_EQ(app.MenuItemRemove(QStringLiteral("print")), 0);
    EXPECT_EQ(app.MenuItemRemove(QStringLiteral("Unbekannt")), 0);
    // Answers 0; after these calls the context menu holds the four commands listed below and no
    // print command.
    EXPECT_EQ(app.ToolButtonRemove(QStringLiteral("print")), 0);
    std::unique_ptr<QMenu> menu(widget()->createContextMenu());
    QStringList names;
    for (QAction* a : menu->actions())
        names.append(a->objectName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("zoomin"), QStringLiteral("zoomout"), QStringLiteral("fitpage"),
                                  QStringLiteral("fitwidth")}));
}

TEST_F(AutomationTest, LanguageAndPreferences_ComeFromTheViewer)
{
    ViewerApp app;
    // The language defaults to "DEU" until setIdentity names another.
    EXPECT_EQ(app.GetLanguage(), QStringLiteral("DEU"));
    ViewerApp::setIdentity({false, QStringLiteral("11.0.0"), QStringLiteral("FRA")});
    EXPECT_EQ(app.GetLanguage(), QStringLiteral("FRA"));
    EXPECT_EQ(app.SetPreferenceEx(42, 7), -1);
    // A stored preference reads back; a number never set reads as 0.
    EXPECT_EQ(app.GetPreferenceEx(42), 7);
    EXPECT_EQ(app.GetPreferenceEx(43), 0);
}

// One mode of the viewer: whether it runs as the reader, its version, and the program file name it
// should report for that mode.
struct IdentityCase {
    bool reader;
    QString version;
    QString fileName;
};

class ProcessInfoTest : public AutomationTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(ProcessInfoTest, RunningViewer_NamesItselfByItsMode)
{
    ViewerApp::setIdentity({GetParam().reader, GetParam().version, QStringLiteral("DEU")});
    ViewerApp app;
    // The info reflects the identity set before the application object was made, and always
    // carries a non-empty path.
    const ViewerProcessInfo info = ViewerApp::processInfo();
    EXPECT_EQ(info.fileName, GetParam().fileName);
    EXPECT_EQ(info.version, GetParam().version);
    EXPECT_FALSE(info.path.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ProcessInfoTest,
                         ::testing::Values(IdentityCase{false, QStringLiteral("11.0.0"), QStringLiteral("acrobat.exe")},
                                           IdentityCase{true, QStringLiteral("6.01"), QStringLiteral("acrord32.exe")}),
    [](const auto& info) { return fvtest::nameFrom(info, "reader", info.param.reader); });

TEST_F(AutomationTest, Exit_ClosesTheDocumentsAndEndsTheViewer)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    ViewerApp app;
    ASSERT_TRUE(ViewerApp::isRunning());
    // Exit invalidates the open document window, leaves the document with no pages and stops the
    // viewer, so processInfo no longer names a program.
    EXPECT_EQ(app.Exit(), -1);
    EXPECT_EQ(avdoc->IsValid(), 0);
    EXPECT_EQ(pddoc->GetNumPages(), 0);
    EXPECT_FALSE(ViewerApp::isRunning());
    EXPECT_EQ(ViewerApp::processInfo().fileName, QString());
    // A new viewer object starts it again.
    ViewerApp again;
    EXPECT_TRUE(ViewerApp::isRunning());
}

TEST_F(AutomationTest, StopViewer_ClosesTheDocumentsWithoutSaving)
{
    const QString file = writeForm(TestForms::OnePage);
    ASSERT_TRUE(openFile(file));
    const QByteArray before = readFile(file);
    // An edit made only in the form, never saved, so the file bytes must stay as they were after
    // stopping.
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("ungesichert"));
    ViewerApp::stopViewer();
    EXPECT_EQ(avdoc->IsValid(), 0);
    EXPECT_FALSE(ViewerApp::isRunning());
    EXPECT_EQ(readFile(file), before);
}

TEST_F(AutomationTest, CloseAllDocs_ClosesEveryWindow)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    ViewerAVDoc second;
    // A second document window in the same container; both must be closed by one call.
    ASSERT_EQ(second.OpenInWindowEx(writeForm(TestForms::Plain, QStringLiteral("b.pdf")), container.get(), 2, 0, 0, 0,
                                    0, 0, 0, 0),
              -1);
    ViewerApp app;
    EXPECT_EQ(app.CloseAllDocs(), -1);
    EXPECT_EQ(avdoc->IsValid(), 0);
    EXPECT_EQ(second.IsValid(), 0);
    // Unlike Exit, closing all documents leaves the viewer running.
    EXPECT_TRUE(ViewerApp::isRunning());
}

// ---------------------------------------------------------------- document view

TEST_F(AutomationTest, OpenInWindowEx_RefusesWhatItCannotShow)
{
    // A missing file, a file that is not a PDF and a null container are each refused, and a
    // refusal leaves no document, page view or widget behind.
    EXPECT_EQ(avdoc->OpenInWindowEx(path(QStringLiteral("fehlt.pdf")), container.get(), 2, 1, 0, 7, 5, 50, 0, 0), 0);
    const QString junk = writeFile(QStringLiteral("kaputt.pdf"), "kein PDF");
    EXPECT_EQ(avdoc->OpenInWindowEx(junk, container.get(), 2, 1, 0, 7, 5, 50, 0, 0), 0);
    EXPECT_EQ(avdoc->OpenInWindowEx(writeForm(TestForms::OnePage), nullptr, 2, 1, 0, 7, 5, 50, 0, 0), 0);
    EXPECT_EQ(avdoc->GetPDDoc(), nullptr);
    EXPECT_EQ(avdoc->GetAVPageView(), nullptr);
    EXPECT_EQ(avdoc->widget(), nullptr);
}

TEST_F(AutomationTest, OpeningAnotherFile_ClosesTheFirst)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    // Keeps the first document object so the test can see that opening the second file emptied it.
    auto first = pddoc;
    ASSERT_TRUE(openFile(writeForm(TestForms::Plain, QStringLiteral("zwei.pdf"))));
    EXPECT_EQ(first->GetNumPages(), 0);
    EXPECT_EQ(pddoc->GetNumPages(), 2);
    // The title is the file name of the second file.
    EXPECT_EQ(avdoc->GetTitle(), QStringLiteral("zwei.pdf"));
}

TEST_F(AutomationTest, Frame_FillsTheContainerAndCanBePlaced)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    // The frame first fills the container; SetFrame places it elsewhere, and resizing the
    // container makes it fill the container again, dropping the frame that was set.
    EXPECT_EQ(avdoc->GetFrame(), (ViewerRect{0, 0, 800, 1000}));
    EXPECT_EQ(avdoc->SetFrame({10, 20, 410, 620}), -1);
    EXPECT_EQ(avdoc->GetFrame(), (ViewerRect{10, 20, 410, 620}));
    container->resize(640, 480);
    EXPECT_EQ(avdoc->GetFrame(), (ViewerRect{0, 0, 640, 480}));
}

TEST_F(AutomationTest, ViewMode_TakesTheModesZeroToSeven)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    // Modes 0 to 7 are taken; 8 and -1 are refused and leave the last mode, 5, in place.
    EXPECT_EQ(avdoc->GetViewMode(), 7); // from the open parameters
    for (int mode : {0, 4, 5})
        EXPECT_EQ(avdoc->SetViewMode(mode), -1) << mode;
    EXPECT_EQ(avdoc->GetViewMode(), 5);
    EXPECT_EQ(avdoc->SetViewMode(8), 0);
    EXPECT_EQ(avdoc->SetViewMode(-1), 0);
    EXPECT_EQ(avdoc->GetViewMode(), 5);
}

TEST_F(AutomationTest, Close_DropsChangesWithoutAsking)
{
    const QString file = writeForm(TestForms::OnePage);
    ASSERT_TRUE(openFile(file));
    const QByteArray before = readFile(file);
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("weg"));
    // The first close succeeds without saving the edit; a second close finds nothing open and
    // answers 0.
    EXPECT_EQ(avdoc->Close(0), -1);
    EXPECT_EQ(avdoc->Close(0), 0);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(avdoc->GetTitle(), QString());
}

// ---------------------------------------------------------------- PDF document

TEST_F(AutomationTest, DocumentFacts_ComeFromTheFile)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    EXPECT_EQ(pddoc->GetNumPages(), 3);
    EXPECT_EQ(pddoc->GetFileName(), QStringLiteral("form.pdf"));
    // GetInfo reads the document's info entries; a key the file lacks and an empty key both give
    // an empty string.
    EXPECT_EQ(pddoc->GetInfo(QStringLiteral("Title")), QStringLiteral("Testformular"));
    EXPECT_EQ(pddoc->GetInfo(QStringLiteral("Author")), QStringLiteral("Prüfstelle"));
    EXPECT_EQ(pddoc->GetInfo(QStringLiteral("CreationDate")), QStringLiteral("D:20050312143000+01'00'"));
    EXPECT_EQ(pddoc->GetInfo(QStringLiteral("Keywords")), QString());
    EXPECT_EQ(pddoc->GetInfo(QString()), QString());
}

// A mask passed to ClearFlags after one edit, and the flags expected left: masks 1, 3 and 9 clear
// all, 4 leaves NeedsSave, 2 and 8 leave 5.
struct ClearCase {
    int mask;
    int flagsAfter;
};

class ClearFlagsTest : public AutomationTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearFlagsTest, ClearingAfterAnEdit_LeavesTheseFlags)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("x"));
    // One edit sets both NeedsSave and Modified, the state each mask is cleared from.
    ASSERT_EQ(pddoc->GetFlags(), DocFlags::NeedsSave | DocFlags::Modified);
    EXPECT_EQ(pddoc->ClearFlags(GetParam().mask), -1);
    EXPECT_EQ(pddoc->GetFlags(), GetParam().flagsAfter);
}

INSTANTIATE_TEST_SUITE_P(Masks, ClearFlagsTest,
                         ::testing::Values(ClearCase{3, 0}, ClearCase{9, 0}, ClearCase{1, 0},
                                           ClearCase{4, DocFlags::NeedsSave}, ClearCase{2, 5}, ClearCase{8, 5}),
    [](const auto& info) { return fvtest::nameFrom(info, "mask", info.param.mask); });

TEST_F(AutomationTest, FreshlyOpenedDocument_IsUnchanged)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    // Lets work queued by opening run before the flags are read, so a change it made would show
    // up.
    QCoreApplication::processEvents();
    EXPECT_EQ(pddoc->GetFlags(), 0);
}

TEST_F(AutomationTest, Pages_GiveTheirSizeInPoints)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    auto portrait = pddoc->AcquirePage(0);
    auto landscape = pddoc->AcquirePage(1);
    ASSERT_NE(portrait, nullptr);
    ASSERT_NE(landscape, nullptr);
    // Sizes are in points: the first page is portrait, the second the same size turned to
    // landscape.
    EXPECT_EQ(portrait->GetSize(), (ViewerPoint{595, 842}));
    EXPECT_EQ(landscape->GetSize(), (ViewerPoint{842, 595}));
    // Page 3 of a three-page document and a negative index both give no page.
    EXPECT_EQ(pddoc->AcquirePage(3), nullptr);
    EXPECT_EQ(pddoc->AcquirePage(-1), nullptr);
    avdoc->Close(-1);
    // A page acquired before the close stays usable but reports a size of 0 by 0.
    EXPECT_EQ(portrait->GetSize(), (ViewerPoint{0, 0}));
}

TEST_F(AutomationTest, PageImage_FollowsTheZoomAndGoesToTheClipboard)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    auto page = pddoc->AcquirePage(1);
    const QImage full = page->image(100);
    const QImage half = page->image(50);
    // At 100 percent a point maps to 96/72 pixels, so the 842-point width gives about 1123 pixels,
    // and 50 percent about half that.
    EXPECT_NEAR(full.width(), 842 * 96 / 72.0, 2);
    EXPECT_NEAR(half.width(), full.width() / 2.0, 2);
    // A zoom of 0 gives no image.
    EXPECT_TRUE(page->image(0).isNull());
    // The rectangle given, 200 by 100, is the size of the image put on the clipboard.
    EXPECT_EQ(page->CopyToClipboard({0, 0, 200, 100}, 0, 0, 50), -1);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 100));
}

// ---------------------------------------------------------------- page view

TEST_F(AutomationTest, Goto_ClampsToTheDocumentAndReportsIt)
{
    ASSERT_TRUE(open(TestForms::TenPages));
    auto view = avdoc->GetAVPageView();
    EXPECT_EQ(view->Goto(4), -1);
    EXPECT_EQ(view->GetPageNum(), 4);
    // The page count can be found by going past the end.
    EXPECT_EQ(view->Goto(90000), 0);
    EXPECT_EQ(view->GetPageNum() + 1, 10);
    // A negative page is clamped to the first page and also answers 0.
    EXPECT_EQ(view->Goto(-3), 0);
    EXPECT_EQ(view->GetPageNum(), 0);
}

TEST_F(AutomationTest, History_GoesBackAndForwardThroughPagesVisited)
{
    ASSERT_TRUE(open(TestForms::TenPages));
    auto view = avdoc->GetAVPageView();
    view->Goto(5);
    view->Goto(2);
    // The history runs 0, 5, 2: going back visits 5 then 0 and fails at the start; going forward
    // visits 5 then 2 and fails at the end.
    EXPECT_EQ(view->DoGoBack(), -1);
    EXPECT_EQ(view->GetPageNum(), 5);
    EXPECT_EQ(view->DoGoBack(), -1);
    EXPECT_EQ(view->GetPageNum(), 0);
    EXPECT_EQ(view->DoGoBack(), 0);
    EXPECT_EQ(view->DoGoForward(), -1);
    EXPECT_EQ(view->GetPageNum(), 5);
    EXPECT_EQ(view->DoGoForward(), -1);
    EXPECT_EQ(view->GetPageNum(), 2);
    EXPECT_EQ(view->DoGoForward(), 0);
}

TEST_F(AutomationTest, ReadPageDown_MovesOnThroughThePages)
{
    ASSERT_TRUE(open(TestForms::TenPages));
    auto view = avdoc->GetAVPageView();
    // Zoom type 2 fits the page width, as ZoomTest checks, so a page is taller than the window and
    // reading down steps through it before moving to later pages.
    view->ZoomTo(2, 100);
    int last = view->GetPageNum();
    for (int i = 0; i < 6; ++i)
        view->ReadPageDown();
    EXPECT_GT(view->GetPageNum(), last);
    last = view->GetPageNum();
    view->ReadPageUp();
    EXPECT_LE(view->GetPageNum(), last);
}

// One ZoomTo call made from type 0 at 80 percent: the result expected, and the zoom expected after
// it.
struct ZoomCase {
    int type;
    int percent;
    int result;
    int zoomAfter; // -1: a fitting zoom, checked against the window
};

class ZoomTest : public AutomationTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomTest, ZoomTo_SetsTypeAndPercent)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    auto view = avdoc->GetAVPageView();
    // A known starting zoom lets a refused call be seen to leave type 0 and 80 percent unchanged.
    ASSERT_EQ(view->ZoomTo(0, 80), -1);
    const ZoomCase& p = GetParam();
    EXPECT_EQ(view->ZoomTo(p.type, p.percent), p.result);
    if (p.result == 0) {
        EXPECT_EQ(view->GetZoomType(), 0);
        EXPECT_EQ(view->GetZoom(), 80);
        return;
    }
    EXPECT_EQ(view->GetZoomType(), p.type);
    if (p.zoomAfter >= 0) {
        EXPECT_EQ(view->GetZoom(), p.zoomAfter);
        return;
    }
    // A fitting zoom makes the page fill the window in that direction.
    const QRect page = widget()->pageRect(0);
    const QRect window = widget()->viewport()->rect();
    // For type 2 the page width is checked within 2 pixels of the viewport width less 16; for type
    // 1 the page, shrunk by one pixel at right and bottom, must lie inside the viewport.
    if (p.type == 2)
        EXPECT_NEAR(page.width(), window.width() - 16, 2);
    else
        EXPECT_TRUE(window.contains(page.adjusted(0, 0, -1, -1)));
}

// Types 6 and -1 are refused, and so are percents of 0 and 7000 with type 0.
INSTANTIATE_TEST_SUITE_P(Types, ZoomTest,
                         ::testing::Values(ZoomCase{0, 150, -1, 150}, ZoomCase{5, 100, -1, 100},
                                           ZoomCase{2, 100, -1, -1}, ZoomCase{1, 100, -1, -1},
                                           ZoomCase{6, 100, 0, 0}, ZoomCase{-1, 100, 0, 0}, ZoomCase{0, 0, 0, 0},
                                           ZoomCase{0, 7000, 0, 0}),
    [](const auto& info) { return fvtest::nameFrom(info, "type", info.param.type, "percent", info.param.percent); });

TEST_F(AutomationTest, FitWidth_FollowsTheWindowSize)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    auto view = avdoc->GetAVPageView();
    view->ZoomTo(2, 100);
    const int wide = view->GetZoom();
    // A narrower container makes the fit-width zoom smaller while the zoom type stays 2.
    container->resize(400, 1000);
    EXPECT_LT(view->GetZoom(), wide);
    EXPECT_EQ(view->GetZoomType(), 2);
}

TEST_F(AutomationTest, OpenParameters_ChooseTheFirstPage)
{
    // The page argument, 3, opens the view on page 3, and the zoom argument, 75, sets the zoom.
    ASSERT_EQ(avdoc->OpenInWindowEx(writeForm(TestForms::TenPages), container.get(), 2, 1, 3, 5, 0, 75, 0, 0), -1);
    auto view = avdoc->GetAVPageView();
    EXPECT_EQ(view->GetPageNum(), 3);
    EXPECT_EQ(view->GetZoom(), 75);
}

TEST_F(AutomationTest, PageView_AfterClose_Answers0)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    auto view = avdoc->GetAVPageView();
    avdoc->Close(-1);
    // A page view kept past its document's close answers 0 to every call.
    EXPECT_EQ(view->Goto(0), 0);
    EXPECT_EQ(view->GetZoom(), 0);
    EXPECT_EQ(view->ZoomTo(0, 100), 0);
}

} // namespace

} // namespace automation_test
