// The symbol rows, their tooltips, the layout and the message lines.
#include "CounterTestSupport.h"

#include "formscounter/SymbolFont.h"
#include "platform/OleColor.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace qmb_forms_counter_rows_test {

using fvtest::CounterHost;
using fvtest::countItems;
using fvtest::messages;

namespace {

// Collects the number field of each Number item in plan order and skips every other kind, so the
// result can be compared directly with oneTo().
QList<qint64> numbers(const RowPlan& plan)
{
    QList<qint64> out;
    for (const RowPlanItem& item : plan.items) {
        if (item.kind == RowPlanItem::Number)
            out << item.number;
    }
    return out;
}

// Builds the expected numbering 1, 2, …, n; for n of 0 or less the loop never runs and the list is
// empty.
QList<qint64> oneTo(qint64 n)
{
    QList<qint64> out;
    for (qint64 i = 1; i <= n; ++i)
        out << i;
    return out;
}

// --- row plans --------------------------------------------------------------------------------

struct RowCase {
    // Copies given to the row under test; INT32_MAX checks that the whole count still reaches the
    // last symbol without the row trying to draw that many.
    qint32 count;
    int colour; // 1, 2 or 3: SymbolsColor1..3
    bool full;  // too many for the row: "..." and the whole count on the last symbol
};

// Each RowCase is checked once on the quota row and once on the PC row.
class RowPlanTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowPlanTable, DrawsOneNumberedSymbolPerCopyUntilTheRowIsFull)
{
    const RowCase& c = GetParam();
    // With quota true the quota row, its key and picKontingent are checked; with false the PC row,
    // cmdPC and picPC.
    for (const bool quota : {true, false}) {
        CounterHost h;
        h.mainWindowSymbols();
        // The count under test goes to the row being checked and the other row gets 1, so neither
        // row falls back to its "Keine Formulare" message.
        if (quota)
            h.counter->SetCounters(c.count, 1);
        else
            h.counter->SetCounters(1, c.count);
        const RowPlan& plan = h.counter->rowPlan(quota ? qmb_El_Kontingent : qmb_El_PC);
        SymbolRow* row = quota ? h.counter->picKontingent : h.counter->picPC;
        const qint32 colours[] = {h.counter->SymbolsColor1(), h.counter->SymbolsColor2(), h.counter->SymbolsColor3()};
        // The colour field is 1-based while the array is 0-based: colour 3 reads colours[2], the
        // value of SymbolsColor3().
        const QColor expected = OleColor::toColor(colours[c.colour - 1]);

        // A message in the plan would mean no symbols at all, so the remaining checks would be
        // meaningless and the case stops here.
        ASSERT_TRUE(messages(plan).isEmpty());
        EXPECT_FALSE((quota ? h.counter->cmdKontingent : h.counter->cmdPC)->isHidden());
        // 321 is the control's width, 64 the caption column, 20 the key and 1 a gap: 236, the same
        // width the Layout test expects for picKontingent.
        EXPECT_EQ(row->width(), 321 - 64 - 20 - 1);
        for (const RowPlanItem& item : plan.items) {
            if (item.kind == RowPlanItem::Symbol || item.kind == RowPlanItem::Ellipsis) {
                EXPECT_EQ(item.color, expected);
                // Symbols and the ellipsis share the row colour but not the face: symbols use
                // DejaVu Sans and "..." uses Arial.
                EXPECT_EQ(item.font.family(), item.kind == RowPlanItem::Symbol ? QStringLiteral("DejaVu Sans")
                                                                               : QStringLiteral("Arial"));
            }
            if (item.kind == RowPlanItem::Symbol) {
                // U+25CF is the sign SymbolFaceTable maps "l" to, so the symbol is drawn already
                // mapped.
                EXPECT_EQ(item.drawnText, QString(QChar(0x25CF)));
            }
            if (item.kind == RowPlanItem::Number) {
                EXPECT_EQ(item.color, QColor(Qt::white));
                // Numbers are white and bold only below 100: 57 is drawn bold, 150 and INT32_MAX
                // are not.
                EXPECT_EQ(item.font.bold(), item.number < 100) << item.number;
            }
        }
        const int symbols = countItems(plan, RowPlanItem::Symbol);
        if (!c.full) {
            EXPECT_EQ(symbols, c.count);
            EXPECT_EQ(countItems(plan, RowPlanItem::Ellipsis), 0);
            EXPECT_EQ(numbers(plan), oneTo(c.count));
            // A row that fits has no ellipsis, so the checks below are only for full rows.
            continue;
        }
        // Symbols numbered from 1 while they fit, then "..." over the last
        // two of them, then one symbol that carries the whole count.
        ASSERT_GE(plan.items.size(), 4);
        EXPECT_LT(symbols, c.count);
        EXPECT_EQ(countItems(plan, RowPlanItem::Ellipsis), 1);
        const QList<qint64> shown = numbers(plan);
        // Every number except the last counts up from 1; for 57 copies the shown list could be 1,
        // 2, …, k followed by 57.
        EXPECT_EQ(shown.mid(0, shown.size() - 1), oneTo(shown.size() - 1));
        EXPECT_EQ(shown.last(), c.count);
        const RowPlanItem& last = plan.items.last();
        EXPECT_EQ(last.kind, RowPlanItem::Number);
        // The final symbol sits just before the closing number and the dots just before that
        // symbol.
        const RowPlanItem& finalSymbol = plan.items.at(plan.items.size() - 2);
        const RowPlanItem& dots = plan.items.at(plan.items.size() - 3);
        EXPECT_EQ(finalSymbol.kind, RowPlanItem::Symbol);
        EXPECT_EQ(dots.kind, RowPlanItem::Ellipsis);
        EXPECT_EQ(dots.text, QStringLiteral("..."));
        // The symbol that carries the count is placed to the right of the dots.
        EXPECT_GT(finalSymbol.pos.x(), dots.pos.x());
        // The "..." covers the places of the last two symbols that fitted.
        QList<double> fitted;
        // Stops at the first Fill item, so only the x positions of symbols placed before it are
        // gathered.
        for (const RowPlanItem& item : plan.items) {
            if (item.kind == RowPlanItem::Fill)
                break;
            if (item.kind == RowPlanItem::Symbol)
                fitted << item.pos.x();
        }
        ASSERT_GE(fitted.size(), 3);
        // The dots start no later than the third-last gathered symbol and after the fourth-last.
        EXPECT_LE(dots.pos.x(), fitted.at(fitted.size() - 3));
        EXPECT_GT(dots.pos.x(), fitted.at(fitted.size() - 4));
        // The second-last gathered symbol still begins inside the row.
        EXPECT_LE(fitted.at(fitted.size() - 2), row->width());
    }
}

// Counts up to 10 fit the row. 57, 150 and INT32_MAX overflow it. Each test name is built from the
// count.
INSTANTIATE_TEST_SUITE_P(Counts, RowPlanTable,
                         ::testing::Values(RowCase{1, 1, false}, RowCase{4, 1, false}, RowCase{5, 2, false},
                                           RowCase{9, 2, false}, RowCase{10, 3, false}, RowCase{57, 3, true},
                                           RowCase{150, 3, true}, RowCase{INT32_MAX, 3, true}),
    [](const auto& info) { return fvtest::nameFrom(info, "count", info.param.count); });

// With an empty quota the message replaces the symbols and the key hides. Both the row and
// lblFormName then take the key's 20 pixels back: 321 - 64 - 1 = 256.
TEST(RowPlan, NoCopiesShowTheMessageAndTheRowReachesTheRightEdge)
{
    CounterHost h;
    h.mainWindowSymbols();
    h.counter->SetCounters(0, 3);
    const RowPlan& plan = h.counter->rowPlan(qmb_El_Kontingent);
    EXPECT_EQ(countItems(plan, RowPlanItem::Symbol), 0);
    EXPECT_EQ(messages(plan), QStringList{QStringLiteral("Keine Formulare im Kontingent")});
    EXPECT_TRUE(h.counter->cmdKontingent->isHidden());
    EXPECT_EQ(h.counter->picKontingent->width(), 321 - 64 - 1);
    EXPECT_EQ(h.counter->lblFormName->width(), 321 - 64 - 1);
}

// Negative counts, down to INT32_MIN, produce neither symbols nor a "Keine Formulare" message:
// both plans stay completely empty.
TEST(RowPlan, ANegativeCountLeavesTheRowBlank)
{
    CounterHost h;
    h.mainWindowSymbols();
    h.counter->SetCounters(-3, INT32_MIN);
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_Kontingent).items.isEmpty());
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_PC).items.isEmpty());
}

// Disabling keeps the number of copies per row (3 and 12) but draws each symbol in
// SymbolsColorDisabled.
TEST(RowPlan, ADisabledControlDrawsEveryCopyInTheDisabledColour)
{
    CounterHost h;
    h.mainWindowSymbols();
    h.counter->SetCounters(3, 12);
    h.counter->Enabled(false);
    const QColor grey = OleColor::toColor(h.counter->SymbolsColorDisabled());
    for (const qmb_Elements row : {qmb_El_Kontingent, qmb_El_PC}) {
        const RowPlan& plan = h.counter->rowPlan(row);
        EXPECT_EQ(countItems(plan, RowPlanItem::Symbol), row == qmb_El_Kontingent ? 3 : 12);
        for (const RowPlanItem& item : plan.items) {
            if (item.kind == RowPlanItem::Symbol) {
                EXPECT_EQ(item.color, grey);
            }
        }
    }
    // The tooltips still name the counts.
    EXPECT_EQ(h.counter->picPC->toolTip(), QStringLiteral("12 Formulare im PC."));
    // Re-enabling restores the count colour; 12 copies use SymbolsColor3, like the table's counts
    // of 10 and more.
    h.counter->Enabled(true);
    EXPECT_EQ(h.counter->rowPlan(qmb_El_PC).items.first().color, OleColor::toColor(h.counter->SymbolsColor3()));
}

// AutoSymbolsSize is off so the stored size is not refitted, and SymbolNumbers is on so the single
// symbol carries the count.
TEST(RowPlan, ASymbolWithoutWidthEndsTheRowAtOnce)
{
    CounterHost h;
    h.mainWindowSymbols();
    // A stored symbol may be a blank, which the member never gives.
    h.counter->ReadProperties({{QStringLiteral("CaptionSymbol"), QStringLiteral("\u200B")},
                               {QStringLiteral("AutoSymbolsSize"), false},
                               {QStringLiteral("SymbolNumbers"), true}});
    // With INT32_MAX copies and a symbol of no width, the plan must still hold just one symbol
    // numbered with the whole count.
    h.counter->SetCounters(INT32_MAX, 2);
    const RowPlan& plan = h.counter->rowPlan(qmb_El_Kontingent);
    EXPECT_EQ(countItems(plan, RowPlanItem::Symbol), 1);
    EXPECT_EQ(numbers(plan), QList<qint64>{INT32_MAX});

    // So does a symbol of a size too small to see.
    h.counter->CaptionSymbol(QStringLiteral("l"));
    // A 1-point symbol is expected to end the row the same way as the blank one does.
    h.counter->FontSizeSymbols(1);
    h.counter->CountKontingent(INT32_MAX);
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 1);
    EXPECT_EQ(numbers(h.counter->rowPlan(qmb_El_Kontingent)), QList<qint64>{INT32_MAX});
}

// Runs without mainWindowSymbols. Cls clears both plans completely, messages included, and hides
// the check mark that was shown first.
TEST(RowPlan, ClsEmptiesBothRowsAndHidesTheCheckMark)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    h.counter->lblOK->show();
    h.counter->Cls();
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_Kontingent).items.isEmpty());
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_PC).items.isEmpty());
    EXPECT_TRUE(h.counter->lblOK->isHidden());
}

// Only Wingdings is mapped; under any other face the stored "l" is drawn unchanged in that face.
TEST(RowPlan, AnotherFaceDrawsTheSymbolAsItIs)
{
    CounterHost h;
    h.mainWindowSymbols();
    h.counter->FontNameSymbols(QStringLiteral("DejaVu Serif"));
    h.counter->SetCounters(2, 2);
    const RowPlanItem& first = h.counter->rowPlan(qmb_El_Kontingent).items.first();
    EXPECT_EQ(first.drawnText, QStringLiteral("l"));
    EXPECT_EQ(first.font.family(), QStringLiteral("DejaVu Serif"));
}

// --- tooltips ---------------------------------------------------------------------------------

struct TipCase {
    // Which row the tooltip is read from: true for the quota row, false for the PC row.
    bool quota;
    qint32 count;
    // Total bought so far; the cases show it appended only to the PC tip and only when it is not
    // zero.
    qint32 bought;
    QString tip;
};

class RowToolTipTable : public ::testing::TestWithParam<TipCase> {};

// The bought total is set before the counts so that the tooltips written by SetCounters already
// include it; the other row gets 5.
TEST_P(RowToolTipTable, NamesTheCountAndTheRow)
{
    const TipCase& c = GetParam();
    CounterHost h;
    h.counter->BisherGekauft(c.bought);
    if (c.quota)
        h.counter->SetCounters(c.count, 5);
    else
        h.counter->SetCounters(5, c.count);
    SymbolRow* row = c.quota ? h.counter->picKontingent : h.counter->picPC;
    QLabel* caption = c.quota ? h.counter->lblKontingent : h.counter->lblPC;
    // The row and its caption label must carry the same text.
    EXPECT_EQ(row->toolTip(), c.tip);
    EXPECT_EQ(caption->toolTip(), c.tip);
}

// 0 gives "Keine Formulare", 1 the singular "Formular", and more the plural. Quota tips add the
// double-click hint. The 9 bought on the quota row leave no trace in its tip.
INSTANTIATE_TEST_SUITE_P(
    Rows, RowToolTipTable,
    ::testing::Values(
        TipCase{true, 0, 0, QStringLiteral("Keine Formulare im Kontingent. Doppelklick für Aktualisierung vom Server.")},
        TipCase{true, 1, 9, QStringLiteral("1 Formular im Kontingent. Doppelklick für Aktualisierung vom Server.")},
        TipCase{true, 12, 0, QStringLiteral("12 Formulare im Kontingent. Doppelklick für Aktualisierung vom Server.")},
        TipCase{false, 1, 0, QStringLiteral("1 Formular im PC.")},
        TipCase{false, 0, 0, QStringLiteral("Keine Formulare im PC.")},
        TipCase{false, 3, 17, QStringLiteral("3 Formulare im PC. Bisher insgesamt gekauft: 17.")}),
    [](const auto& info) { return fvtest::nameFrom(info, "quota", info.param.quota, "count", info.param.count); });

// --- layout -----------------------------------------------------------------------------------

TEST(Layout, TheMainWindowsSizeGivesTwoRowsOfTwentyFivePixels)
{
    // Uses the host's default size, 321 wide. The rows start at y 16 below lblCountTotal, which is
    // 17 high. Each key sits at x 301, one pixel past its row's right edge of 300, and ends at
    // 321.
    CounterHost h;
    QMB_FormsCounter& c = *h.counter;
    c.SetCounters(3, 12);
    EXPECT_EQ(c.picKontingent->geometry(), QRect(64, 16, 236, 25));
    EXPECT_EQ(c.picPC->geometry(), QRect(64, 40, 236, 24));
    EXPECT_EQ(c.cmdKontingent->geometry(), QRect(301, 16, 20, 24));
    EXPECT_EQ(c.cmdPC->geometry(), QRect(301, 42, 20, 22));
    EXPECT_EQ(c.lblCountTotal->geometry(), QRect(235, 0, 86, 17));
    // The captions at their designed places; the upper one ends where the
    // lower one begins, the lower one at the control's foot.
    EXPECT_EQ(c.lblKontingent->geometry(), QRect(0, 22, 60, 23));
    // The lower caption is 24 high unless the control is shorter: it is clipped to height() - 45.
    EXPECT_EQ(c.lblPC->geometry(), QRect(0, 45, 60, std::min(24, c.height() - 45)));
    EXPECT_FALSE(c.lblKontingent->geometry().intersects(c.lblPC->geometry()));
    EXPECT_TRUE(c.rect().contains(c.lblPC->geometry()));
}

TEST(Layout, AThirdRowForTheOptions)
{
    CounterHost h;
    // A height of 91 leaves room for a third row holding the options.
    h.counter->setGeometry(8, 8, 321, 91);
    h.counter->ShowPrivatePublic(true);
    h.counter->UsersCount(2);
    // (91 - 16) / 3 - 1 = 24
    EXPECT_EQ(h.counter->picKontingent->height(), 25);
    EXPECT_EQ(h.counter->picPC->geometry().top(), 40);
    // The option buttons sit at the foot: y = 91 - 24 - 1 = 66. They are side by side at x 64 and
    // 168, each 105 wide.
    EXPECT_EQ(h.counter->optPrivatePublic[0]->geometry(), QRect(64, 91 - 24 - 1, 105, 24));
    EXPECT_EQ(h.counter->optPrivatePublic[1]->geometry(), QRect(168, 91 - 24 - 1, 105, 24));
    // The users count is 89 wide and 5 pixels from the right edge (x 227), at y 66 + 12 - 8 = 70.
    EXPECT_EQ(h.counter->lblUsersCount->geometry(), QRect(321 - 89 - 5, 66 + 12 - 8, 89, 24));
}

TEST(Layout, LabelsLieBeneathTheRowsAndTheCheckMarkAboveTheCaptions)
{
    CounterHost h;
    // The order in children() is the stacking order of sibling widgets.
    const QObjectList parts = h.counter->children();
    // Later children are drawn on top.
    EXPECT_LT(parts.indexOf(h.counter->lblUsersCount), parts.indexOf(h.counter->picPC));
    EXPECT_LT(parts.indexOf(h.counter->lblKontingent), parts.indexOf(h.counter->picKontingent));
    EXPECT_LT(parts.indexOf(h.counter->lblKontingent), parts.indexOf(h.counter->lblOK));
    EXPECT_LT(parts.indexOf(h.counter->lblOK), parts.indexOf(h.counter->picKontingent));
    // With two rows the users count falls onto the PC row and stays hidden there.
    h.counter->UsersCount(1);
    // The next test relies on this overlap: the PC row covers the label.
    EXPECT_TRUE(h.counter->picPC->geometry().intersects(h.counter->lblUsersCount->geometry()));
}

// Whether any of the users count's letters reach the screen: the counter's
// picture with and without its text.
using fvtest::PrintTo;

// Used by fvtest::CaseName for the test's name.
struct UsersCountCase {
    std::string name;
    bool thirdRow;
    qint32 users;
    int height;
    // Whether clearing the label's text changes any pixel of the grabbed control.
    bool seen;
};

class UsersCountShown : public ::testing::TestWithParam<UsersCountCase> {};

// The picture is grabbed twice, with and without the label's text; any difference means some of
// its letters are visible.
TEST_P(UsersCountShown, OnlyWhereItsRowIsReserved)
{
    const UsersCountCase& c = GetParam();
    CounterHost h;
    h.counter->setGeometry(8, 8, 321, c.height);
    h.counter->ShowPrivatePublic(c.thirdRow);
    h.counter->UsersCount(c.users);
    h.counter->SetCounters(3, 12);
    const QImage withText = h.counter->grab().toImage();
    h.counter->lblUsersCount->setText(QString());
    const QImage withoutText = h.counter->grab().toImage();
    EXPECT_EQ(withText != withoutText, c.seen);
}

// Height 65 gives two rows; 91 with ShowPrivatePublic gives the third row.
const UsersCountCase kUsersCountCases[] = {
    // Two rows: the label lies under the PC row, beside its key.
    {"twoRowsOneUser", false, 1, 65, false},
    {"twoRowsManyUsers", false, 12, 65, false},
    {"thirdRowForTheOptions", true, 3, 91, true},
};

INSTANTIATE_TEST_SUITE_P(Layout, UsersCountShown, ::testing::ValuesIn(kUsersCountCases), fvtest::CaseName{});

// At 10 by 10 the subtracted margins exceed the size, so each child must be clamped to zero rather
// than given a negative width or height.
TEST(Layout, ATinyControlGetsNoNegativeSizes)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    h.counter->resize(10, 10);
    for (QWidget* part : h.counter->findChildren<QWidget*>()) {
        EXPECT_GE(part->width(), 0);
        EXPECT_GE(part->height(), 0);
    }
    EXPECT_EQ(h.counter->picKontingent->width(), 0);
}

// Both keys widen to 30. The quota key moves to x 321 - 30 = 291, and the rows narrow to 321 - 64
// - 30 - 1 = 226.
TEST(Layout, WidthKeysWidensBothKeysAndNarrowsTheRows)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    h.counter->WidthKeys(30);
    EXPECT_EQ(h.counter->WidthKeys(), 30);
    EXPECT_EQ(h.counter->cmdKontingent->geometry(), QRect(291, 16, 30, 24));
    EXPECT_EQ(h.counter->cmdPC->width(), 30);
    EXPECT_EQ(h.counter->picPC->width(), 321 - 64 - 30 - 1);
}

// FitSymbolsSize only reports a size; the stored FontSizeSymbols stays 7 until the automatic size
// is switched on.
TEST(Layout, AutomaticSizeIsTheFirstTenthTallerThanTheRow)
{
    CounterHost h;
    h.counter->FontSizeSymbols(7);
    const double fitted = h.counter->FitSymbolsSize();
    EXPECT_DOUBLE_EQ(h.counter->FontSizeSymbols(), 7);
    const int row = h.counter->picKontingent->height();
    auto height = [](double points) {
        return QFontMetricsF(SymbolFont::drawingFont(QStringLiteral("Wingdings"), points)).height();
    };
    // The fitted size works in tenths of a point: it is the first such size whose Wingdings height
    // exceeds the row, while 0.1 less still fits.
    EXPECT_GT(height(fitted), row);
    EXPECT_LE(height(fitted - 0.1), row);
    EXPECT_DOUBLE_EQ(fitted * 10, std::round(fitted * 10));

    // Laid out with the automatic size on, the rows take that size.
    h.counter->AutoSymbolsSize(true);
    // The height passes through 66 so that the resize back to 65 is a real size change and the
    // layout runs again.
    h.counter->resize(321, 66);
    h.counter->resize(321, 65);
    EXPECT_DOUBLE_EQ(h.counter->FontSizeSymbols(), fitted);
}

// --- messages and blinking ------------------------------------------------------------------------

class Messages : public ::testing::Test {
protected:
    // Every test starts with 3 copies in the quota and 12 in the PC.
    void SetUp() override { h.counter->SetCounters(3, 12); }
    QStringList line(int n) const { return messages(h.counter->rowPlan(n == 2 ? qmb_El_PC : qmb_El_Kontingent)); }
    CounterHost h;
};

TEST_F(Messages, ALineShowsItsTextInTheCaptionsFontInDarkGrey)
{
    h.counter->MeldungShow(QStringLiteral("Kein Formular geladen."), 1);
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Kein Formular geladen.")});
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 0);
    const RowPlanItem& item = h.counter->rowPlan(qmb_El_Kontingent).items.first();
    EXPECT_EQ(item.color, OleColor::toColor(0x00404040));
    EXPECT_EQ(item.font.family(), h.counter->lblKontingent->font().family());
    // Message text starts 3 pixels into the row.
    EXPECT_DOUBLE_EQ(item.pos.x(), 3);
    // Any line but 2 is the quota row.
    h.counter->MeldungShow(QStringLiteral("Drei"), 3);
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Drei")});
}

TEST_F(Messages, ABlankTextLeavesTheRowEmptyAndKeepsTheLastMessage)
{
    h.counter->MeldungShow(QStringLiteral("Erste"), 1);
    // A text of spaces empties the PC row but is not stored as the message.
    h.counter->MeldungShow(QStringLiteral("   "), 2);
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_PC).items.isEmpty());
    h.counter->MeldungBlink(true);
    h.counter->Timer_Timer();
    h.counter->Timer_Timer();
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Erste")});
}

TEST_F(Messages, BlinkingInLineTwoBlinksLineOne)
{
    // The third argument starts blinking together with the message.
    h.counter->MeldungShow(QStringLiteral("Bitte warten"), 2, true);
    EXPECT_TRUE(h.counter->Timer->isActive());
    EXPECT_EQ(line(2), QStringList{QStringLiteral("Bitte warten")});
    // Before the first tick the quota row still shows its 3 symbols.
    const int quotaSymbols = countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol);
    EXPECT_EQ(quotaSymbols, 3);

    // Ticks alternate the quota row between empty and the message, while the PC row keeps its text
    // steadily.
    h.counter->Timer_Timer(); // off
    EXPECT_TRUE(h.counter->rowPlan(qmb_El_Kontingent).items.isEmpty());
    h.counter->Timer_Timer(); // on
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Bitte warten")});
    h.counter->Timer_Timer(); // off again
    EXPECT_TRUE(line(1).isEmpty());
    EXPECT_EQ(line(2), QStringList{QStringLiteral("Bitte warten")});
}

TEST_F(Messages, StoppingTheBlinkShowsTheMessageSteadily)
{
    h.counter->MeldungShow(QStringLiteral("Achtung"), 1, true);
    h.counter->Timer_Timer(); // off
    // Switching the blink off stops the timer and shows the message steadily, even right after an
    // "off" tick.
    h.counter->MeldungBlink(false);
    EXPECT_FALSE(h.counter->Timer->isActive());
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Achtung")});
}

TEST_F(Messages, DrawingARowStopsTheBlink)
{
    h.counter->MeldungShow(QStringLiteral("Achtung"), 1, true);
    h.counter->Timer_Timer(); // off
    h.counter->CountPC(4);
    EXPECT_FALSE(h.counter->Timer->isActive());
    EXPECT_EQ(line(1), QStringList{QStringLiteral("Achtung")});
    // Drawing line 1 itself replaces the message.
    h.counter->MeldungShow(QStringLiteral("Achtung"), 1, true);
    h.counter->CountKontingent(2);
    EXPECT_FALSE(h.counter->Timer->isActive());
    EXPECT_TRUE(line(1).isEmpty());
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 2);
}

TEST_F(Messages, BlinkingNeedsAMessage)
{
    // The rows' own "Keine Formulare" lines count as messages until deleted.
    h.counter->MeldungenDelete();
    // With no message stored, MeldungBlink(true) leaves the timer off.
    h.counter->MeldungBlink(true);
    EXPECT_FALSE(h.counter->Timer->isActive());
    h.counter->MeldungShow(QStringLiteral("Da"), 1);
    h.counter->MeldungBlink(true);
    EXPECT_TRUE(h.counter->Timer->isActive());
}

TEST_F(Messages, DeletingRedrawsTheRowsWithTheirCounts)
{
    h.counter->MeldungShow(QStringLiteral("Eins"), 1);
    h.counter->MeldungShow(QStringLiteral("Zwei"), 2, true);
    h.counter->MeldungDelete(2);
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_PC), RowPlanItem::Symbol), 12);
    EXPECT_FALSE(h.counter->Timer->isActive()); // the redraw stopped it
    h.counter->MeldungShow(QStringLiteral("Zwei"), 2, true);
    // MeldungenDelete redraws both rows from their counts.
    h.counter->MeldungenDelete();
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 3);
    EXPECT_EQ(countItems(h.counter->rowPlan(qmb_El_PC), RowPlanItem::Symbol), 12);
    EXPECT_FALSE(h.counter->Timer->isActive());
}

// A message longer than its row was cut off where the row ends (a settlement
// line lost its counts): it is drawn smaller until it fits, whole.
struct LongMessageCase {
    const char* name;
    QString text;
    // True when the text does not fit at the caption's size and must be drawn smaller.
    bool shrunk;
};

class LongMessages : public ::testing::TestWithParam<LongMessageCase> {};

TEST_P(LongMessages, AreDrawnWholeWithinTheRow)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    const LongMessageCase& c = GetParam();
    // A short message gives the caption's full point size to compare against; the item is copied
    // because the next MeldungShow replaces the plan.
    h.counter->MeldungShow(QStringLiteral("Eins"), 1);
    const RowPlanItem fullSize = h.counter->rowPlan(qmb_El_Kontingent).items.first();
    for (const int line : {1, 2}) {
        h.counter->MeldungShow(c.text, qint16(line));
        const SymbolRow* row = line == 2 ? h.counter->picPC : h.counter->picKontingent;
        const RowPlan& plan = row->plan();
        ASSERT_EQ(plan.items.size(), 1);
        const RowPlanItem& item = plan.items.first();
        EXPECT_EQ(item.text, c.text);
        // The text's right edge must keep the same 3-pixel margin from the row's end as its start
        // keeps from the left.
        EXPECT_LE(item.pos.x() + QFontMetricsF(item.font).horizontalAdvance(item.drawnText), row->width() - 3)
            << "line " << line;
        const double captionPt = fullSize.font.pointSizeF();
        if (c.shrunk) {
            EXPECT_LT(item.font.pointSizeF(), captionPt);
            // A shrunk message also puts its full text into the row's tooltip.
            EXPECT_EQ(row->toolTip(), c.text);
            // No smaller than it must be: half a point more would not fit.
            QFont larger = item.font;
            // The shrink steps are no coarser than half a point: one half point more must
            // overflow.
            larger.setPointSizeF(item.font.pointSizeF() + 0.5);
            EXPECT_GT(item.pos.x() + QFontMetricsF(larger).horizontalAdvance(item.drawnText), row->width() - 3)
                << "line " << line;
        } else {
            EXPECT_DOUBLE_EQ(item.font.pointSizeF(), captionPt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongMessages,
    ::testing::Values(
        LongMessageCase {"short", QStringLiteral("Kein Formular geladen."), false},
        LongMessageCase {"settled", QStringLiteral("Abgeglichen: 2 Übertragungen gebucht, 1 nicht ausgeführt"), true},
        LongMessageCase {"dropped", QStringLiteral("Abgeglichen: 12 Übertragungen nicht ausgeführt"), true}),
    fvtest::CaseName {});

// The same message shown again fits the row as it is now, not as it was when
// the message last came: a wider row draws it larger, a font changed in it.
TEST(LongMessages, FitTheRowAsItIsWhenShownAgain)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    const QString text = QStringLiteral("Abgeglichen: 2 Übertragungen gebucht, 1 nicht ausgeführt");
    h.counter->MeldungShow(text, 1);
    const double narrowPt = h.counter->rowPlan(qmb_El_Kontingent).items.first().font.pointSizeF();
    // The host grows by the same 400 pixels as the counter.
    h.host->resize(h.host->width() + 400, h.host->height());
    h.counter->setGeometry(8, 8, 321 + 400, 65);
    h.counter->MeldungShow(text, 1);
    const RowPlanItem wide = h.counter->rowPlan(qmb_El_Kontingent).items.first();
    // Showing the text again in the wider row refits it to a larger size.
    EXPECT_GT(wide.font.pointSizeF(), narrowPt);
    QFont changed = h.counter->Font();
    changed.setFamily(QStringLiteral("DejaVu Serif"));
    h.counter->Font(changed);
    h.counter->MeldungShow(text, 1);
    // The expected family is the one SymbolFont::drawingFont resolves for the new face, which may
    // differ from the name set.
    EXPECT_EQ(h.counter->rowPlan(qmb_El_Kontingent).items.first().font.family(),
              SymbolFont::drawingFont(changed.family(), changed.pointSizeF()).family());
}

// --- a quota nobody asked for ------------------------------------------------------------------

// What redraws the quota row: none of it makes a quota not asked known.
struct RedrawCase {
    const char* name;
    // Run after KontingentUnknown; each callback redraws the quota row a different way.
    std::function<void(QMB_FormsCounter&)> redraw;
};

class QuotaNotAsked : public ::testing::TestWithParam<RedrawCase> {};

TEST_P(QuotaNotAsked, SaysSoUntilACountIsSet)
{
    CounterHost h;
    h.mainWindowSymbols();
    QMB_FormsCounter& c = *h.counter;
    c.SetCounters(4, 2);
    // From here the quota reads 0 and is not known, although 4 was set.
    c.KontingentUnknown();
    GetParam().redraw(c);
    EXPECT_FALSE(c.KontingentKnown());
    EXPECT_EQ(c.CountKontingent(), 0);
    EXPECT_EQ(messages(c.rowPlan(qmb_El_Kontingent)), QStringList {QStringLiteral("Kontingent nicht abgefragt")});
    EXPECT_EQ(countItems(c.rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 0);
    EXPECT_TRUE(c.cmdKontingent->isHidden()) << "nothing known to move";
    EXPECT_TRUE(c.picKontingent->toolTip().startsWith(QStringLiteral("Kontingent nicht abgefragt.")));
    EXPECT_EQ(countItems(c.rowPlan(qmb_El_PC), RowPlanItem::Symbol), 2) << "the PC row keeps its count";

    // A count the server gave, 0 too, is known again: 0 has its own words.
    c.CountKontingent(0);
    EXPECT_TRUE(c.KontingentKnown());
    EXPECT_EQ(messages(c.rowPlan(qmb_El_Kontingent)), QStringList {QStringLiteral("Keine Formulare im Kontingent")});
    c.KontingentUnknown();
    // SetCounters also makes the quota known.
    c.SetCounters(5, 2);
    EXPECT_TRUE(c.KontingentKnown());
    EXPECT_EQ(countItems(c.rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuotaNotAsked,
    ::testing::Values(RedrawCase {"nothing", [](QMB_FormsCounter&) {}},
                      RedrawCase {"disabled_and_enabled",
                                  [](QMB_FormsCounter& c) {
                                      c.Enabled(false);
                                      c.Enabled(true);
                                  }},
                      RedrawCase {"colour", [](QMB_FormsCounter& c) { c.SymbolsColor1(0x00FF0000); }},
                      RedrawCase {"symbol", [](QMB_FormsCounter& c) { c.CaptionSymbol(QStringLiteral("n")); }},
                      RedrawCase {"resized", [](QMB_FormsCounter& c) { c.resize(c.width() + 40, c.height()); }},
                      RedrawCase {"messages_deleted",
                                  [](QMB_FormsCounter& c) {
                                      c.MeldungShow(QStringLiteral("Eins"), 1);
                                      c.MeldungenDelete();
                                  }},
                      RedrawCase {"refresh_learnt_nothing",
                                  [](QMB_FormsCounter& c) {
                                      // The handler leaves its qint32& untouched, so the refresh
                                      // returns no count.
                                      QObject::connect(&c, &FormsCounterControl::RefreshKontingentInfo,
                                                       [](qint32&) {});
                                      // A double click on the quota row emits
                                      // RefreshKontingentInfo, as its tooltip's hint says.
                                      QTest::mouseDClick(c.picKontingent, Qt::LeftButton);
                                  }}),
    fvtest::CaseName {});

// --- the symbol face ---------------------------------------------------------------------------

struct FaceCase {
    QString text;
    QString drawn;
};

class SymbolFaceTable : public ::testing::TestWithParam<FaceCase> {};

// The Wingdings mapping ignores case in the face name. Other faces get the text back unchanged.
TEST_P(SymbolFaceTable, MapsTheUsedCharactersToUnicodeSigns)
{
    const FaceCase& c = GetParam();
    EXPECT_EQ(SymbolFont::mapText(QStringLiteral("Wingdings"), c.text), c.drawn);
    EXPECT_EQ(SymbolFont::mapText(QStringLiteral("wingdings"), c.text), c.drawn);
    EXPECT_EQ(SymbolFont::mapText(QStringLiteral("DejaVu Sans"), c.text), c.text);
}

// Characters without a mapping, such as "x", pass through, and mixed text is mapped one character
// at a time.
INSTANTIATE_TEST_SUITE_P(Characters, SymbolFaceTable,
                         ::testing::Values(FaceCase{QStringLiteral("l"), QString(QChar(0x25CF))},
                                           FaceCase{QStringLiteral("\u00E2"), QString(QChar(0x2193))},
                                           FaceCase{QStringLiteral("\u00E1"), QString(QChar(0x2191))},
                                           FaceCase{QStringLiteral("\u00FC"), QString(QChar(0x2714))},
                                           FaceCase{QStringLiteral("x"), QStringLiteral("x")},
                                           FaceCase{QStringLiteral("lx"), QString(QChar(0x25CF)) + u'x'}),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

TEST(SymbolFace, KeysAndCheckMarkShowTheMappedSigns)
{
    CounterHost h;
    // The keys and check mark show the signs the table maps "â", "á" and "ü" to.
    EXPECT_EQ(h.counter->cmdKontingent->text(), QString(QChar(0x2193)));
    EXPECT_EQ(h.counter->cmdPC->text(), QString(QChar(0x2191)));
    EXPECT_EQ(h.counter->lblOK->text(), QString(QChar(0x2714)));
    EXPECT_EQ(h.counter->cmdKontingent->toolTip(), QStringLiteral("Formulare auf den Client verschieben"));
    EXPECT_EQ(h.counter->cmdPC->toolTip(), QStringLiteral("Formulare ins Kontingent verschieben"));
}

} // namespace

} // namespace qmb_forms_counter_rows_test
