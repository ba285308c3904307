// The main window's layout as geometry: nothing lies over anything else, every
// text fits its label, at the first start's size and on a large screen; the
// toolbar's pictures, its unbuilt commands and its buttons' own clicks.
#include "MainWindowFixture.h"

#include "formscounter/FormsCounterControl.h"
#include "support/CasePrinter.h"
#include "support/LayoutChecks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace fvtest::layout_test {
namespace {

using fvtest::PrintTo;

struct SizeCase {
    const char* name;
    QSize size;
};

class LayoutTest : public MainWindowTest, public ::testing::WithParamInterface<SizeCase> {
protected:
    // The demo forms, the start, the window at the case's size and form 101 open.
    mdfMain* startAtSize()
    {
        writeDemo();
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        w->resize(GetParam().size);
        settle();
        click(*w, 0);
        settle();
        return w;
    }
};

TEST_P(LayoutTest, NothingLiesOverAnythingElse)
{
    mdfMain* w = startAtSize();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->size(), GetParam().size);
    ASSERT_EQ(w->label(QStringLiteral("lblIntID"))->text(), QStringLiteral("101"));
    for (QWidget* pane : {w->pIcons(), w->pInfo(), w->pTree(), w->pPDF()})
        EXPECT_TRUE(overlaps(pane).isEmpty()) << overlaps(pane).join(QLatin1Char('\n')).toStdString();
    // The panes themselves: toolbar, list and viewer, info panel, one below the other.
    const QRect icons(w->pIcons()->mapTo(w, QPoint()), w->pIcons()->size());
    const QRect split(w->splitter()->mapTo(w, QPoint()), w->splitter()->size());
    const QRect info(w->pInfo()->mapTo(w, QPoint()), w->pInfo()->size());
    EXPECT_LE(icons.bottom(), split.top());
    EXPECT_LE(split.bottom(), info.top());
    EXPECT_LE(info.bottom(), w->rect().bottom());
    EXPECT_TRUE(w->rect().contains(icons));
}

TEST_P(LayoutTest, EveryTextFitsItsLabel)
{
    mdfMain* w = startAtSize();
    ASSERT_NE(w, nullptr);
    for (QWidget* pane : {w->pIcons(), w->pInfo()})
        EXPECT_TRUE(clippedTexts(pane).isEmpty()) << clippedTexts(pane).join(QLatin1Char('\n')).toStdString();
    // The counter's row captions, read where the counter shows them.
    QStringList captions;
    for (QLabel* l : w->QMB_FormsCounter1()->findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("Kontingent")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Client (PC)")));
    // The zoom box shows its widest ordinary value whole.
    QLineEdit* zoom = w->txZoom();
    const QMargins frame = zoom->textMargins();
    EXPECT_LE(zoom->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + frame.left() + frame.right() + 6,
              zoom->width());
}

TEST_P(LayoutTest, EveryToolbarButtonTakesItsOwnClick)
{
    mdfMain* w = startAtSize();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i <= 21; ++i) {
        QToolButton* b = w->Cmd(i);
        if (!b->isVisibleTo(w->pIcons()) || b->y() >= w->pIcons()->height())
            continue;
        EXPECT_EQ(w->pIcons()->childAt(b->geometry().center()), b) << describe(b).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(SizeCase {"firstStart952x653", QSize(952, 653)},
                                           SizeCase {"large1600x1000", QSize(1600, 1000)}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// --- the toolbar's pictures and commands -----------------------------------------------------

TEST_F(MainWindowTest, EveryToolbarButtonShowsAPictureAndNoWord)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    for (int i = 0; i <= 21; ++i) {
        QToolButton* b = w->Cmd(i);
        ASSERT_NE(b, nullptr) << i;
        EXPECT_FALSE(b->icon().isNull()) << b->toolTip().toStdString();
        EXPECT_FALSE(b->icon().pixmap(24, 24).isNull()) << b->toolTip().toStdString();
        EXPECT_TRUE(b->text().isEmpty()) << b->toolTip().toStdString() << ": " << b->text().toStdString();
    }
    // Named pictures come from the icon theme, found without a desktop session.
    EXPECT_EQ(w->Cmd(19)->icon().name(), QStringLiteral("document-open"));
}

TEST_F(MainWindowTest, ToolbarButtonsWhoseCommandIsNotBuiltStayDisabled)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    // Every button's command is a row of the menu table, or the window's own.
    for (int i = 0; i <= 21; ++i) {
        const QString command = mdfMain::ToolbarCommand(i);
        if (command.isEmpty())
            continue;
        const bool inTable = std::any_of(mdfMain::MenuTable().begin(), mdfMain::MenuTable().end(),
                                         [&](const mdfMain::MenuRow& r) { return command == QLatin1String(r.member); });
        EXPECT_TRUE(inTable) << command.toStdString();
    }
    EXPECT_TRUE(mdfMain::ToolbarCommandBound(15)) << "Alle Formularvorlagen aktualisieren";
    EXPECT_TRUE(mdfMain::ToolbarCommandBound(1)) << "Benutzerdaten zeigen";
    EXPECT_TRUE(mdfMain::ToolbarCommandBound(7)) << "Handbuch";
    EXPECT_TRUE(mdfMain::ToolbarCommandBound(18)) << "Textbausteine";
    // The enabling rules run: start, a form loaded (every button on), the
    // File menu's open (which switches the manual's button on).
    ScriptedFilePicker picker;
    auto check = [&](const char* when) {
        for (int i = 0; i <= 21; ++i) {
            if (!mdfMain::ToolbarCommandBound(i)) {
                EXPECT_FALSE(w->Cmd(i)->isEnabled()) << when << ": " << w->Cmd(i)->toolTip().toStdString();
            }
        }
    };
    check("start");
    EXPECT_TRUE(w->Cmd(18)->isEnabled());
    click(*w, 0);
    check("form loaded");
    // The page buttons follow the page (a one-page form has nowhere to go).
    for (int i : {3, 4, 18})
        EXPECT_TRUE(w->Cmd(i)->isEnabled()) << w->Cmd(i)->toolTip().toStdString();
    w->msOpenDoc_Click();
    check("after open");
    w->DecideCommandsAgain();
    check("surface");
}

TEST_F(MainWindowTest, TheOpenButtonsOwnClickAsksForAFile)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    ScriptedFilePicker picker;
    QToolButton* open = w->Cmd(19);
    ASSERT_TRUE(open->isEnabled());
    ASSERT_TRUE(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton, Qt::NoModifier, open->rect().center());
    ASSERT_EQ(picker.requests().size(), 1);
    EXPECT_EQ(picker.requests().first().title, QStringLiteral("Formular öffnen"));
}

TEST_F(MainWindowTest, ZoomBoxShowsTheViewersZoomAfterAResize)
{
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->resize(952, 653);
    settle();
    click(*w, 0);
    ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    w->Cmd_Click(5); // fit width: the zoom follows the view's width
    const qint32 before = w->PDFqmb()->docZoom();
    for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
        w->resize(size);
        settle();
        EXPECT_EQ(w->txZoom()->text(), QString::number(w->PDFqmb()->docZoom()) + QLatin1Char('%'))
            << size.width() << "x" << size.height();
    }
    w->resize(1600, 1000);
    settle();
    EXPECT_NE(w->PDFqmb()->docZoom(), before) << "the view fits its new width";
}

} // namespace
} // namespace fvtest::layout_test
