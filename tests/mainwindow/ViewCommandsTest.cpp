/*
 * Tests of the main window's view commands: switching between the standard and the full view
 * through the menu, F7, Escape and a button, the zoom box staying typable after the document
 * changes, and the page buttons 11 to 14. Each test calls startWithForms, which writes the demo
 * forms plus the ten-page form 105 and starts the window, then opens forms either with load, from
 * the forms folder, or with a list click. pageButtons turns the enabled state of the four buttons
 * into a list that is compared with expected lists, and shownZoom gives the text the zoom box
 * should show.
 */
#include "MainWindowFixture.h"

#include "support/CasePrinter.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerWidget.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace fvtest::view_commands_test {
namespace {

using fvtest::PrintTo;

class ViewCommandsTest : public MainWindowTest {
protected:
    /// The demo forms and the ten-page form 105, the window started.
    mdfMain* startWithForms()
    {
        writeDemo();
        writeForm(header(105), TestForms::TenPages);
        return start({QStringLiteral("/IDH~1~")});
    }

    bool load(mdfMain& w, qint32 form)
    {
        // The file must already exist as <formsFolder>/<id>.fvf, which startWithForms writes for
        // the demo forms and form 105.
        QString path = formsFolder() + QStringLiteral("/%1.fvf").arg(form);
        const bool opened = w.LoadForm(path, false);
        // Pending events run before the caller inspects the view.
        settle(10);
        return opened;
    }

    // The viewer widget inside the engine's document, used for page geometry, field editors and
    // key presses.
    static viewer::ViewerWidget* view(mdfMain& w) { return w.PDFqmb()->AcroAVDoc->widget(); }

    /// Which of the page buttons (11 to 14) the user can press.
    static QList<bool> pageButtons(mdfMain& w)
    {
        QList<bool> on;
        // Index 0 is button 11. For example, {false, false, true, true} means 11 and 12 are off
        // and 13 and 14 are on.
        for (int i = 11; i <= 14; ++i)
            on << w.Cmd(i)->isEnabled();
        return on;
    }

    // For example, a zoom of 150 gives "150%".
    static QString shownZoom(mdfMain& w) { return QString::number(w.PDFqmb()->docZoom()) + QLatin1Char('%'); }
};

// --- standard and full view --------------------------------------------------------

TEST_F(ViewCommandsTest, StandardViewShowsThePanesAndThePageWidthAgain)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 101));
    // The zoom right after loading is the page-width zoom that the standard view must restore.
    const qint32 pageWidth = w->PDFqmb()->docZoom();
    // Three clicks on Cmd(3) leave zoom type 0 and a zoom other than the page width, so the
    // restore below is visible.
    for (int i = 0; i < 3; ++i)
        w->Cmd(3)->click();
    ASSERT_EQ(w->PDFqmb()->docZoomType(), 0);
    ASSERT_NE(w->PDFqmb()->docZoom(), pageWidth);
    w->menuAction(QStringLiteral("mVollansicht"))->trigger();
    w->menuAction(QStringLiteral("mStandardansicht"))->trigger();
    settle(10);
    EXPECT_TRUE(w->pTree()->isVisible());
    EXPECT_TRUE(w->pInfo()->isVisible());
    EXPECT_EQ(w->PDFqmb()->docZoomType(), 2);
    EXPECT_EQ(w->PDFqmb()->docZoom(), pageWidth);
    EXPECT_EQ(w->txZoom()->text(), shownZoom(*w));
}

TEST_F(ViewCommandsTest, StandardViewKeyWorksWithoutOpeningTheMenu)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 101));
    w->activateWindow();
    // The window must be active for the key press on the view to reach the window's shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->Cmd(3)->click();
    ASSERT_EQ(w->PDFqmb()->docZoomType(), 0);
    QTest::keyClick(view(*w), Qt::Key_F7);
    EXPECT_EQ(w->PDFqmb()->docZoomType(), 2);
    EXPECT_EQ(w->txZoom()->text(), shownZoom(*w));
}

TEST_F(ViewCommandsTest, FullViewIsLeftByItsOwnEntry)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 101));
    QAction* full = w->menuAction(QStringLiteral("mVollansicht"));
    full->trigger();
    EXPECT_FALSE(w->pTree()->isVisible());
    EXPECT_FALSE(w->pInfo()->isVisible());
    EXPECT_TRUE(full->isChecked());
    // Triggering the same checked entry again leaves the full view and unchecks the entry.
    full->trigger();
    EXPECT_TRUE(w->pTree()->isVisible());
    EXPECT_TRUE(w->pInfo()->isVisible());
    EXPECT_FALSE(full->isChecked());
}

TEST_F(ViewCommandsTest, EscapeLeavesFullViewOnceNothingTypedIsLeftToTakeBack)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 101));
    w->menuAction(QStringLiteral("mVollansicht"))->trigger();
    settle(10);
    viewer::ViewerWidget* v = view(*w);
    // Clicking the centre of the field opens its editor.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->fieldRect(QStringLiteral("Vorname")).center());
    ASSERT_NE(v->activeEditor(), nullptr);
    QTest::keyClicks(v->activeEditor(), QStringLiteral("Erika"));
    // The first Escape belongs to the field: what was typed goes.
    QTest::keyClick(v->activeEditor(), Qt::Key_Escape);
    EXPECT_EQ(qobject_cast<QLineEdit*>(v->activeEditor())->text(), QString());
    EXPECT_FALSE(w->pTree()->isVisible());
    // The field has nothing left to take back, so this Escape leaves the full view and unchecks
    // the menu entry.
    QTest::keyClick(v->activeEditor(), Qt::Key_Escape);
    EXPECT_TRUE(w->pTree()->isVisible());
    EXPECT_FALSE(w->menuAction(QStringLiteral("mVollansicht"))->isChecked());
    // In the standard view Escape changes nothing.
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_TRUE(w->pTree()->isVisible());
}

TEST_F(ViewCommandsTest, MaximiseButtonAndMenuAgreeOnTheView)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 101));
    // The button enters the full view and checks the menu entry, so the entry's next trigger
    // leaves it.
    w->Cmd(6)->click();
    EXPECT_TRUE(w->menuAction(QStringLiteral("mVollansicht"))->isChecked());
    w->menuAction(QStringLiteral("mVollansicht"))->trigger();
    EXPECT_TRUE(w->pTree()->isVisible());
    EXPECT_TRUE(w->pInfo()->isVisible());
}

// --- the zoom box after the form changed --------------------------------------------

struct SwitchCase {
    const char* name;
    enum { ListClick,
           CloseThenListClick,
           CloseThenOpenFromDisk } change;
};

class ZoomBoxAfterSwitch : public ViewCommandsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ZoomBoxAfterSwitch, StaysTypable)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    // Only the list-click case keeps the first document open while switching to the next one.
    if (GetParam().change != SwitchCase::ListClick)
        w->msCloseDoc_Click();
    if (GetParam().change == SwitchCase::CloseThenOpenFromDisk)
        ASSERT_TRUE(load(*w, 103));
    else
        click(*w, 1);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    QLineEdit* box = w->txZoom();
    EXPECT_TRUE(box->isEnabled());
    box->setFocus();
    // Selecting all first makes the typed "150" replace the shown text.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("150"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QStringLiteral("150%"));
    EXPECT_EQ(w->PDFqmb()->docZoom(), 150);
}

INSTANTIATE_TEST_SUITE_P(Switches, ZoomBoxAfterSwitch,
                         ::testing::Values(SwitchCase {"ListClick", SwitchCase::ListClick},
                                           SwitchCase {"CloseThenListClick", SwitchCase::CloseThenListClick},
                                           SwitchCase {"CloseThenOpenFromDisk", SwitchCase::CloseThenOpenFromDisk}),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// --- page buttons --------------------------------------------------------------------

TEST_F(ViewCommandsTest, PageButtonsGoAPageEachAndOnlyWhereAPageIs)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 105));
    ASSERT_EQ(w->PDFqmb()->PageCountCache, 10);
    viewer::ViewerWidget* v = view(*w);
    // A page is taller than the window at the page width, so a window's
    // height would not reach the next page.
    ASSERT_GT(v->pageRect(0).height(), v->viewport()->height());
    EXPECT_EQ(pageButtons(*w), (QList<bool> {false, false, true, true}));

    // Button 13 goes to the next page, 0 to 1; 12 goes back one page, 14 to the last page (9) and
    // 11 to the first.
    w->Cmd(13)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 1);
    // A tolerance of 12 pixels.
    EXPECT_LE(std::abs(v->pageRect(1).top()), 12) << "the page's top shows at the window's top";
    EXPECT_EQ(pageButtons(*w), (QList<bool> {true, true, true, true}));
    w->Cmd(13)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 2);
    w->Cmd(12)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 1);

    w->Cmd(14)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 9);
    EXPECT_EQ(pageButtons(*w), (QList<bool> {true, true, false, false}));
    w->Cmd(12)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 8);
    EXPECT_EQ(pageButtons(*w), (QList<bool> {true, true, true, true}));

    // Scrolling with the viewer's own scroll bar moves the buttons' state along.
    v->verticalScrollBar()->setValue(0);
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 0);
    EXPECT_EQ(pageButtons(*w), (QList<bool> {false, false, true, true}));
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
    EXPECT_EQ(pageButtons(*w), (QList<bool> {true, true, false, false}));

    w->Cmd(11)->click();
    EXPECT_EQ(w->PDFqmb()->docGetPageNum(), 0);
}

/// Mean lightness (0 black to 1 white) of the picture's opaque pixels.
double lightness(const QImage& picture)
{
    double sum = 0;
    int count = 0;
    // Converting to ARGB32 makes pixel() return ARGB values whatever format the pixmap had.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Only mostly opaque pixels count, so a transparent background does not lighten the
            // result.
            if (c.alpha() > 128) {
                sum += c.lightnessF();
                ++count;
            }
        }
    // A picture with no opaque pixel counts as white (1.0), so the enabled-icon check below fails
    // for it.
    return count ? sum / count : 1.0;
}

TEST_F(ViewCommandsTest, AnEnabledPageButtonLooksOtherThanADisabledOne)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 105));
    for (int i = 11; i <= 14; ++i) {
        const QIcon icon = w->Cmd(i)->icon();
        const QSize size = w->Cmd(i)->iconSize();
        const double on = lightness(icon.pixmap(size, QIcon::Normal).toImage());
        const double off = lightness(icon.pixmap(size, QIcon::Disabled).toImage());
        EXPECT_LT(on, 0.5) << "button " << i << ": its picture stands out from the toolbar";
        // The disabled picture must be at least 0.15 lighter; for example, an enabled value of 0.2
        // needs a disabled value above 0.35.
        EXPECT_GT(off - on, 0.15) << "button " << i << ": enabled " << on << ", disabled " << off;
    }
}

struct PageButtonsCase {
    const char* name;
    qint32 form;    // 0: no form, closed after one was shown
    QList<bool> on; // buttons 11 to 14 after the load
};

class PageButtonsOnLoad : public ViewCommandsTest, public ::testing::WithParamInterface<PageButtonsCase> {};

TEST_P(PageButtonsOnLoad, FollowTheDocumentShown)
{
    mdfMain* w = startWithForms();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(load(*w, 105));
    // The test starts from page 1 of form 105, so the cases show that a new load resets the
    // buttons: 105 again returns to the first page, while one page or no document turns all four
    // buttons off.
    w->Cmd(13)->click();
    if (GetParam().form == 0)
        w->msCloseDoc_Click();
    else
        ASSERT_TRUE(load(*w, GetParam().form));
    EXPECT_EQ(pageButtons(*w), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Documents, PageButtonsOnLoad,
                         ::testing::Values(PageButtonsCase {"TenPagesAgain", 105, {false, false, true, true}},
                                           PageButtonsCase {"OnePage", 101, {false, false, false, false}},
                                           PageButtonsCase {"Closed", 0, {false, false, false, false}}),
                         [](const ::testing::TestParamInfo<PageButtonsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace fvtest::view_commands_test
