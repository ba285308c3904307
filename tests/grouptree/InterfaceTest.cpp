/*
 * Drives the offscreen group tree through its public members, with real mouse clicks and key
 * presses on the tree's viewport, and checks what it reports through the Click signal, its getters
 * and its item states. The fixture fills the base folder once per test, with a loose file, two
 * groups holding files and an empty group, and keeps the entry count that FillTree returns.
 * Colour, frame, background and enabled tests work through setters that take plain integer values
 * and check what reaches the inner tree widget. Some tests use the bare fixture to see how the
 * control behaves before any filling.
 */
#include "GroupTreeFixture.h"

#include "platform/OleColor.h"

#include <QFrame>
#include "support/CasePrinter.h"

namespace interface_test {

using fvtest::GroupTreeTest;

namespace {

class GroupTreeInterface : public GroupTreeTest {
protected:
    void SetUp() override
    {
        GroupTreeTest::SetUp();
        // "Steuern/" makes an empty group. "Antrag.pdf" lies directly in the base folder and, as
        // the colour test shows, takes the Favoriten colour rather than the group colour.
        make({"Antrag.pdf", "Verträge/Miete.pdf", "Verträge/Kauf.pdf", "Steuern/", "Personal/Urlaub.pdf"});
        entries = tree->FillTree(base());
    }
    qint32 entries = 0;
};

// ---------------------------------------------------------------------------
// pointer

TEST_F(GroupTreeInterface, ClickOnGroupTogglesItAndReportsEmptyPath)
{
    QTreeWidgetItem* group = byText(QStringLiteral("Verträge"));
    ASSERT_TRUE(group->isExpanded());
    // The tree is fully expanded after FillTree, so the first click collapses the group and
    // switches its icon to image 1.
    click(centre(group));
    EXPECT_FALSE(group->isExpanded());
    EXPECT_EQ(LumaroFVTree::imageOf(group), 1);
    EXPECT_TRUE(group->icon(0).cacheKey() == tree->image(1).cacheKey());
    ASSERT_EQ(clicks.size(), 1);
    // The reported item number is one-based: the position in nodes() plus 1, so the first node
    // gives "1". A group reports an empty path.
    const QString index = QString::number(tree->nodes().indexOf(group) + 1);
    EXPECT_EQ(clicks[0], (QStringList{QString(), QStringLiteral("Verträge"), LumaroFVTree::keyOf(group), index}));

    // A second click expands the group again and sets image 2. It is reported as a second Click,
    // so every click on a row raises the signal.
    click(centre(group));
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->icon(0).cacheKey() == tree->image(2).cacheKey());
    EXPECT_EQ(clicks.size(), 2);
}

TEST_F(GroupTreeInterface, ClickOnFavouritesReportsItsKey)
{
    click(centre(tree->node(QStringLiteral("FAV"))));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][1], QStringLiteral("Favoriten"));
    EXPECT_EQ(clicks[0][2], QStringLiteral("FAV"));
}

TEST_F(GroupTreeInterface, ClickOnEntryReportsItsFileAndLastPathAgrees)
{
    QTreeWidgetItem* entry = byText(QStringLiteral("Miete"));
    click(centre(entry));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0], at(QStringLiteral("Verträge/Miete.pdf")));
    EXPECT_EQ(clicks[0][1], QStringLiteral("Miete"));
    EXPECT_EQ(clicks[0][3], QString::number(tree->nodes().indexOf(entry) + 1));
    EXPECT_EQ(tree->LastPath(), at(QStringLiteral("Verträge/Miete.pdf")));
    EXPECT_EQ(tree->LastText(), QStringLiteral("Miete"));
}

TEST_F(GroupTreeInterface, ClickOnEmptySpaceRaisesNothingAndSelectsNothing)
{
    click(centre(byText(QStringLiteral("Miete"))));
    clicks.clear();
    click(emptySpace());
    EXPECT_TRUE(clicks.isEmpty());
    // With nothing selected after a click below the last row, both getters raise runtime error 91
    // instead of returning an empty string.
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->LastPath(); }), 91);
    EXPECT_EQ(fvtest::runtimeErrorOf([&] { tree->LastText(); }), 91);
}

TEST_F(GroupTreeInterface, NotEditableStillClicksButOpensNoMenu)
{
    tree->Editable(false);
    EXPECT_FALSE(tree->Editable());
    QTreeWidgetItem* entry = byText(QStringLiteral("Miete"));
    click(centre(entry));
    EXPECT_EQ(clicks.size(), 1);
    // With Editable false, a left click is still reported, but a right click leaves the node menu
    // hidden.
    click(centre(entry), Qt::RightButton);
    EXPECT_FALSE(tree->nodeMenue->isVisible());
}

TEST_F(GroupTreeInterface, ClickOnSelectedLabelStartsNoEdit)
{
    QTreeWidgetItem* entry = byText(QStringLiteral("Miete"));
    click(centre(entry));
    // Two clicks on an already selected label and F2 must open no editor. settle() first removes
    // closed editors so that a stale one is not found.
    click(centre(entry));
    QTest::keyClick(tree->tvFiles->viewport(), Qt::Key_F2);
    settle();
    EXPECT_EQ(openEditor(), nullptr);
}

TEST_F(GroupTreeInterface, SingleSelOpensTheChosenGroupAndClosesTheOthers)
{
    tree->SingleSel(true);
    EXPECT_TRUE(tree->SingleSel());
    QTreeWidgetItem* personal = byText(QStringLiteral("Personal"));
    // Personal is closed by hand first, so the click has to open it. Verträge and Favoriten were
    // open after FillTree, so the checks show that the click closed them.
    personal->setExpanded(false);
    click(centre(personal));
    EXPECT_TRUE(personal->isExpanded());
    EXPECT_FALSE(byText(QStringLiteral("Verträge"))->isExpanded());
    EXPECT_FALSE(tree->node(QStringLiteral("FAV"))->isExpanded());
}

// ---------------------------------------------------------------------------
// expanding and counting

TEST_F(GroupTreeInterface, LoadedElementsCountsGroupsFavouritesAndEntries)
{
    EXPECT_EQ(entries, 4);
    // Four PDF files give entries 4. LoadedElements also counts the three groups and Favoriten: 3
    // + 1 + 4 = 8.
    EXPECT_EQ(tree->LoadedElements(), 3 + 1 + entries);
}

TEST_F(GroupTreeInterface, ExpandFindsTextIgnoringCase)
{
    // Passing false closes the matched node, and its icon becomes image 1 as for a click. The
    // default opens it. Text that matches no node leaves the outline unchanged.
    tree->Expand(QStringLiteral("favoriten"), false);
    EXPECT_FALSE(tree->node(QStringLiteral("FAV"))->isExpanded());
    EXPECT_TRUE(tree->node(QStringLiteral("FAV"))->icon(0).cacheKey() == tree->image(1).cacheKey());
    tree->Expand(QStringLiteral("FAVORITEN"));
    EXPECT_TRUE(tree->node(QStringLiteral("FAV"))->isExpanded());
    const QString before = outline();
    tree->Expand(QStringLiteral("gibt es nicht"), false);
    EXPECT_EQ(outline(), before);
}

TEST_F(GroupTreeInterface, CollapsAllAndExpandAllReachEveryGroup)
{
    tree->CollapsAll();
    for (int i = 0; i < tree->tvFiles->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree->tvFiles->topLevelItem(i)->isExpanded());
    tree->ExpandAll();
    for (const char* text : {"Favoriten", "Verträge", "Personal"})
        EXPECT_TRUE(byText(QString::fromUtf8(text))->isExpanded()) << text;
}

// ---------------------------------------------------------------------------
// colours and frame

TEST_F(GroupTreeInterface, ColourMembersColourTheirNodesAndReadBack)
{
    // The values are packed with red in the low byte: 0x000000C0 becomes QColor(0xC0, 0, 0), and
    // 0x00800000 becomes blue 0x80. ForecolorFavorites colours the Favoriten node and Antrag, and
    // ForeColor colours the groups and their entries.
    const qint32 red = 0x000000C0;
    const qint32 blue = 0x00800000;
    tree->ForecolorFavorites(red);
    tree->ForeColor(blue);
    EXPECT_EQ(tree->ForecolorFavorites(), red);
    EXPECT_EQ(tree->ForeColor(), blue);
    EXPECT_EQ(tree->node(QStringLiteral("FAV"))->foreground(0).color(), QColor(0xC0, 0, 0));
    EXPECT_EQ(byText(QStringLiteral("Antrag"))->foreground(0).color(), QColor(0xC0, 0, 0));
    EXPECT_EQ(byText(QStringLiteral("Verträge"))->foreground(0).color(), QColor(0, 0, 0x80));
    EXPECT_EQ(byText(QStringLiteral("Miete"))->foreground(0).color(), QColor(0, 0, 0x80));

    // A system colour is kept as given and drawn through the palette.
    tree->ForeColor(qint32(0x80000012));
    EXPECT_EQ(tree->ForeColor(), qint32(0x80000012));
}

TEST_F(GroupTreeInterface, NewFillingShowsDefaultColoursUntilPutAgain)
{
    tree->ForecolorFavorites(0x000000C0);
    // Filling the tree again drops the brushes it had set, so the node has no foreground brush,
    // and the getter returns 0x80000008 instead of the value put before.
    tree->FillTree(base());
    EXPECT_EQ(tree->node(QStringLiteral("FAV"))->foreground(0).style(), Qt::NoBrush);
    EXPECT_EQ(tree->ForecolorFavorites(), qint32(0x80000008));
}

TEST_F(GroupTreeTest, ColourGettersOnEmptyTreeAreZero)
{
    // A control that was never filled returns 0 from both colour getters.
    EXPECT_EQ(tree->ForeColor(), 0);
    EXPECT_EQ(tree->ForecolorFavorites(), 0);
}

struct FrameCase {
    qint32 border;
    qint32 appearance;
    QFrame::Shape shape;
    QFrame::Shadow shadow;
};

class GroupTreeFrame : public GroupTreeTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(GroupTreeFrame, BorderAndAppearanceSetTheFrame)
{
    const FrameCase& c = GetParam();
    tree->BorderStyle(c.border);
    tree->Appearance(c.appearance);
    EXPECT_EQ(tree->BorderStyle(), c.border);
    EXPECT_EQ(tree->Appearance(), c.appearance);
    EXPECT_EQ(tree->tvFiles->frameShape(), c.shape);
    // The shadow is only checked where a frame is drawn.
    if (c.shape != QFrame::NoFrame) {
        EXPECT_EQ(tree->tvFiles->frameShadow(), c.shadow);
    }
}

// Border 0 gives no frame whatever the appearance. Border 1 gives a panel, sunken for appearance 1
// and plain for appearance 0. Each case is named from its two inputs.
INSTANTIATE_TEST_SUITE_P(Frames, GroupTreeFrame,
                         ::testing::Values(FrameCase{0, 1, QFrame::NoFrame, QFrame::Plain},
                                           FrameCase{1, 1, QFrame::Panel, QFrame::Sunken},
                                           FrameCase{1, 0, QFrame::Panel, QFrame::Plain}),
    [](const auto& info) { return fvtest::nameFrom(info, "border", info.param.border, "appearance", info.param.appearance); });

TEST_F(GroupTreeTest, BackstyleOpaqueFillsWithBackcolor)
{
    tree->tvFiles->hide(); // the tree covers the control; the background shows where it does not
    // 0x0000FF00 puts FF in the middle byte, so the opaque background grabs as pure green at (5,
    // 5). With Backstyle 0 that pixel is no longer green.
    tree->Backcolor(0x0000FF00);
    tree->Backstyle(1);
    EXPECT_EQ(tree->Backcolor(), 0x0000FF00);
    EXPECT_EQ(tree->grab().toImage().pixelColor(5, 5), QColor(0, 0xFF, 0));
    tree->Backstyle(0);
    EXPECT_EQ(tree->Backstyle(), 0);
    EXPECT_NE(tree->grab().toImage().pixelColor(5, 5), QColor(0, 0xFF, 0));
}

TEST_F(GroupTreeTest, EnabledReachesTheTree)
{
    tree->Enabled(false);
    EXPECT_FALSE(tree->Enabled());
    // Enabled(false) is passed on to tvFiles and is not kept only on the outer control.
    EXPECT_FALSE(tree->tvFiles->isEnabled());
    tree->Enabled(true);
    EXPECT_TRUE(tree->tvFiles->isEnabled());
}

TEST_F(GroupTreeTest, TreeFillsTheControl)
{
    tree->resize(210, 330);
    // The inner tree follows each resize and covers the whole control from (0, 0).
    EXPECT_EQ(tree->tvFiles->geometry(), QRect(0, 0, 210, 330));
}

} // namespace

} // namespace interface_test
