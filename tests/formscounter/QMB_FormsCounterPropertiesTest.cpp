// The counter's members and its stored properties.
#include "CounterTestSupport.h"

#include "formscounter/FormsCounterPlaceholder.h"
#include "support/CasePrinter.h"
#include "platform/OleColor.h"

#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace qmb_forms_counter_properties_test {

using fvtest::CounterEvents;
using fvtest::CounterHost;

namespace {

// --- SetCounters --------------------------------------------------------------------------------

struct SetCountersCase {
    // Counts set first, and the counts then set, whose comparison decides the event.
    qint32 oldQuota, oldPC, newQuota, newPC;
    QString expected; // the event, or empty for none
};

class SetCountersTable : public ::testing::TestWithParam<SetCountersCase> {};

// Events are recorded only from the second SetCounters on, so the first call's own event is not
// seen.
TEST_P(SetCountersTable, RaisesWhichCountChanged)
{
    const SetCountersCase& c = GetParam();
    CounterHost h;
    h.counter->SetCounters(c.oldQuota, c.oldPC);
    CounterEvents events(*h.counter);
    h.counter->SetCounters(c.newQuota, c.newPC);
    EXPECT_EQ(events.events, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    EXPECT_EQ(h.counter->CountKontingent(), c.newQuota);
    EXPECT_EQ(h.counter->CountPC(), c.newPC);
}

// ChangedValues carries both new counts and a code: 1 when only the quota changed, 2 when only the
// PC changed, 3 when both did, and no event when neither did. For 3, 12 to 0, 5 the code is 3; the
// qint32 extremes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Counts, SetCountersTable,
    ::testing::Values(SetCountersCase{0, 0, 0, 0, {}}, SetCountersCase{3, 12, 3, 12, {}},
                      SetCountersCase{3, 12, 4, 12, QStringLiteral("ChangedValues(4, 12, 1)")},
                      SetCountersCase{3, 12, 3, 0, QStringLiteral("ChangedValues(3, 0, 2)")},
                      SetCountersCase{3, 12, 0, 5, QStringLiteral("ChangedValues(0, 5, 3)")},
                      SetCountersCase{3, 12, -1, 12, QStringLiteral("ChangedValues(-1, 12, 1)")},
                      SetCountersCase{0, 0, INT32_MIN, INT32_MAX,
                                      QStringLiteral("ChangedValues(-2147483648, 2147483647, 3)")}),
    [](const auto& info) { return fvtest::nameFrom(info, "oldQuota", info.param.oldQuota, "oldPC", info.param.oldPC, "newQuota", info.param.newQuota, "newPC", info.param.newPC); });

// After Cls, setting the same counts again still yields 3 and 12 symbol items, so SetCounters
// redraws both rows even when nothing changed.
TEST(SetCounters, UnchangedCountsStillRedrawBothRows)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    h.counter->Cls();
    h.counter->SetCounters(3, 12);
    EXPECT_EQ(fvtest::countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 3);
    EXPECT_EQ(fvtest::countItems(h.counter->rowPlan(qmb_El_PC), RowPlanItem::Symbol), 12);
}

// --- setters ---------------------------------------------------------------------------------

TEST(CaptionSymbol, KeepsTheFirstLetterOfTheTrimmedText)
{
    // Leading spaces are trimmed and the first character kept, so "  ab " gives "a"; an empty or
    // all-blank text gives "l".
    CounterHost h;
    h.counter->CaptionSymbol(QStringLiteral("  ab "));
    EXPECT_EQ(h.counter->CaptionSymbol(), QStringLiteral("a"));
    h.counter->CaptionSymbol(QString());
    EXPECT_EQ(h.counter->CaptionSymbol(), QStringLiteral("l"));
    h.counter->CaptionSymbol(QStringLiteral("   "));
    EXPECT_EQ(h.counter->CaptionSymbol(), QStringLiteral("l"));
}

// Value passed to UsersCount, value read back, expected label text and whether both private/public
// options are shown.
struct UsersCase {
    qint32 set;
    qint32 stored;
    QString caption;
    bool optionsShown;
};

class UsersCountTable : public ::testing::TestWithParam<UsersCase> {};

TEST_P(UsersCountTable, ShowsTheNumberAndTheOptionsForMoreThanOne)
{
    const UsersCase& c = GetParam();
    CounterHost h;
    h.counter->UsersCount(c.set);
    EXPECT_EQ(h.counter->UsersCount(), c.stored);
    EXPECT_EQ(h.counter->lblUsersCount->text(), c.caption);
    EXPECT_EQ(!h.counter->optPrivatePublic[0]->isHidden(), c.optionsShown);
    EXPECT_EQ(!h.counter->optPrivatePublic[1]->isHidden(), c.optionsShown);
}

// Counts below 1 are stored as 1, so 0 and -5 read back as 1 and show "1 Benutzer"; the options
// appear only for more than one user.
INSTANTIATE_TEST_SUITE_P(Values, UsersCountTable,
                         ::testing::Values(UsersCase{0, 1, QStringLiteral("1 Benutzer"), false},
                                           UsersCase{-5, 1, QStringLiteral("1 Benutzer"), false},
                                           UsersCase{1, 1, QStringLiteral("1 Benutzer"), false},
                                           UsersCase{3, 3, QStringLiteral("3 Benutzer"), true}),
    [](const auto& info) { return fvtest::nameFrom(info, "set", info.param.set); });

struct TotalCase {
    qint32 total;
    QString caption;
    bool shown;
};

class CountTotalTable : public ::testing::TestWithParam<TotalCase> {};

// Thousands are grouped with dots ("1.234.567"); a total below 1 hides the label and clears its
// text, while the getter still returns the value set, -4 included.
TEST_P(CountTotalTable, GroupsThousandsAndHidesBelowOne)
{
    const TotalCase& c = GetParam();
    CounterHost h;
    h.counter->CountTotal(c.total);
    EXPECT_EQ(h.counter->lblCountTotal->text(), c.caption);
    EXPECT_EQ(!h.counter->lblCountTotal->isHidden(), c.shown);
    EXPECT_EQ(h.counter->CountTotal(), c.total);
}

INSTANTIATE_TEST_SUITE_P(Values, CountTotalTable,
                         ::testing::Values(TotalCase{1234, QStringLiteral("Bisher: 1.234"), true},
                                           TotalCase{1, QStringLiteral("Bisher: 1"), true},
                                           TotalCase{1234567, QStringLiteral("Bisher: 1.234.567"), true},
                                           TotalCase{0, QString(), false}, TotalCase{-4, QString(), false}),
    [](const auto& info) { return fvtest::nameFrom(info, "total", info.param.total); });

// Every setter that changes a stored property names that property's key.
struct MarkCase {
    const char* member;
    std::function<void(QMB_FormsCounter&)> set;
    QString key; // empty: the setter marks nothing
};

class PropertyChangedTable : public ::testing::TestWithParam<MarkCase> {};

// A setter may report several keys, so only the last one is compared with the expected key.
TEST_P(PropertyChangedTable, NamesTheStoredKey)
{
    const MarkCase& c = GetParam();
    CounterHost h;
    QStringList keys;
    QObject::connect(h.counter, &QMB_FormsCounter::PropertyChanged, [&keys](const QString& key) { keys << key; });
    c.set(*h.counter);
    if (c.key.isEmpty()) {
        EXPECT_TRUE(keys.isEmpty()) << c.member << ": " << keys.join(u',').toStdString();
    } else {
        ASSERT_FALSE(keys.isEmpty()) << c.member;
        EXPECT_EQ(keys.last(), c.key) << c.member;
    }
}

// Some keys differ from the setter names: BackColorTopSymbols reports "BackColorTopSymb",
// FontSizeSymbols "FontSymbols", and WidthKeys ends with "WidthTopKey".
INSTANTIATE_TEST_SUITE_P(
    Setters, PropertyChangedTable,
    ::testing::Values(
        MarkCase{"BackColor", [](QMB_FormsCounter& c) { c.BackColor(0x123456); }, QStringLiteral("BackColor")},
        MarkCase{"BackColorTopKey", [](QMB_FormsCounter& c) { c.BackColorTopKey(1); }, QStringLiteral("BackColorTopKey")},
        MarkCase{"BackColorBottomKey", [](QMB_FormsCounter& c) { c.BackColorBottomKey(1); },
                 QStringLiteral("BackColorBottomKey")},
        MarkCase{"BackColorTopSymbols", [](QMB_FormsCounter& c) { c.BackColorTopSymbols(1); },
                 QStringLiteral("BackColorTopSymb")},
        MarkCase{"BackColorBottomSymbols", [](QMB_FormsCounter& c) { c.BackColorBottomSymbols(1); },
                 QStringLiteral("BackColorBottomSymb")},
        MarkCase{"CaptionTop", [](QMB_FormsCounter& c) { c.CaptionTop(QStringLiteral("x")); }, QStringLiteral("CaptionTop")},
        MarkCase{"CaptionBottom", [](QMB_FormsCounter& c) { c.CaptionBottom(QStringLiteral("x")); },
                 QStringLiteral("CaptionBottom")},
        MarkCase{"CaptionSymbol", [](QMB_FormsCounter& c) { c.CaptionSymbol(QStringLiteral("x")); },
                 QStringLiteral("CaptionSymbol")},
        MarkCase{"SymbolNumbers", [](QMB_FormsCounter& c) { c.SymbolNumbers(true); }, QStringLiteral("SymbolNumbers")},
        MarkCase{"SymbolsColor3", [](QMB_FormsCounter& c) { c.SymbolsColor3(1); }, QStringLiteral("SymbolsColor3")},
        MarkCase{"SymbolsColorDisabled", [](QMB_FormsCounter& c) { c.SymbolsColorDisabled(1); },
                 QStringLiteral("SymbolsColorDisabled")},
        MarkCase{"Enabled", [](QMB_FormsCounter& c) { c.Enabled(false); }, QStringLiteral("Enabled")},
        MarkCase{"Font", [](QMB_FormsCounter& c) { c.Font(QFont(QStringLiteral("DejaVu Serif"))); },
                 QStringLiteral("Font")},
        MarkCase{"FontNameSymbols", [](QMB_FormsCounter& c) { c.FontNameSymbols(QStringLiteral("DejaVu Sans")); },
                 QStringLiteral("FontNameSymbols")},
        MarkCase{"FontSizeSymbols", [](QMB_FormsCounter& c) { c.FontSizeSymbols(12); }, QStringLiteral("FontSymbols")},
        MarkCase{"ForeColor", [](QMB_FormsCounter& c) { c.ForeColor(1); }, QStringLiteral("ForeColor")},
        MarkCase{"ToolTipText", [](QMB_FormsCounter& c) { c.ToolTipText(QStringLiteral("x")); },
                 QStringLiteral("ToolTipText")},
        MarkCase{"AutoSymbolsSize", [](QMB_FormsCounter& c) { c.AutoSymbolsSize(false); },
                 QStringLiteral("AutoSymbolsSize")},
        MarkCase{"CountKontingent", [](QMB_FormsCounter& c) { c.CountKontingent(2); }, QStringLiteral("CountKontingent")},
        MarkCase{"CountPC", [](QMB_FormsCounter& c) { c.CountPC(2); }, QStringLiteral("CountPC")},
        MarkCase{"DragAndDrop", [](QMB_FormsCounter& c) { c.DragAndDrop(true); }, QStringLiteral("DragAndDrop")},
        MarkCase{"ShowPrivatePublic", [](QMB_FormsCounter& c) { c.ShowPrivatePublic(true); },
                 QStringLiteral("ShowPrivatePublic")},
        MarkCase{"PrivatePublic", [](QMB_FormsCounter& c) { c.PrivatePublic(false); }, QStringLiteral("PrivatePublic")},
        MarkCase{"UsersCount", [](QMB_FormsCounter& c) { c.UsersCount(2); }, QStringLiteral("UsersCount")},
        MarkCase{"WidthKeys", [](QMB_FormsCounter& c) { c.WidthKeys(30); }, QStringLiteral("WidthTopKey")},
        // Setters of nothing stored.
        MarkCase{"FormName", [](QMB_FormsCounter& c) { c.FormName(QStringLiteral("x")); }, {}},
        MarkCase{"FormID", [](QMB_FormsCounter& c) { c.FormID(5); }, {}},
        MarkCase{"CountTotal", [](QMB_FormsCounter& c) { c.CountTotal(5); }, {}},
        MarkCase{"BisherGekauft", [](QMB_FormsCounter& c) { c.BisherGekauft(5); }, {}},
        MarkCase{"CaptionPrivate", [](QMB_FormsCounter& c) { c.CaptionPrivate(QStringLiteral("x")); }, {}},
        MarkCase{"SetLoginData",
                 [](QMB_FormsCounter& c) { c.SetLoginData(QStringLiteral("u"), QStringLiteral("p")); }, {}},
        // A face the system does not have is refused.
        MarkCase{"FontNameSymbols unknown",
                 [](QMB_FormsCounter& c) { c.FontNameSymbols(QStringLiteral("Keine Schrift XYZ")); }, {}}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.member); });

// An unknown face leaves the earlier choice, DejaVu Serif, in place, while Wingdings is accepted.
TEST(FontNameSymbols, AnUnknownFaceChangesNothingAndTheSymbolFaceIsAlwaysKnown)
{
    CounterHost h;
    h.counter->FontNameSymbols(QStringLiteral("DejaVu Serif"));
    h.counter->FontNameSymbols(QStringLiteral("Keine Schrift XYZ"));
    EXPECT_EQ(h.counter->FontNameSymbols(), QStringLiteral("DejaVu Serif"));
    h.counter->FontNameSymbols(QStringLiteral("Wingdings"));
    EXPECT_EQ(h.counter->FontNameSymbols(), QStringLiteral("Wingdings"));
}

// PrivatePublic(false) bolds option 1 but leaves option 0 checked: the property marks the choice
// and never moves the selection.
TEST(PrivatePublic, MarksTheChoiceInBoldAndLeavesTheSelection)
{
    CounterHost h;
    h.counter->PrivatePublic(false);
    EXPECT_FALSE(h.counter->optPrivatePublic[0]->font().bold());
    EXPECT_TRUE(h.counter->optPrivatePublic[1]->font().bold());
    EXPECT_TRUE(h.counter->optPrivatePublic[0]->isChecked());
    EXPECT_FALSE(h.counter->PrivatePublic());
}

// Disabling greys parts such as cmdKontingent, but the check mark stays visible with the same
// colour in the Disabled and Active groups.
TEST(Enabled, DisabledGreysThePartsButNotTheCheckMark)
{
    CounterHost h;
    h.counter->SetCounters(3, 12);
    h.counter->lblOK->show();
    h.counter->Enabled(false);
    EXPECT_FALSE(h.counter->Enabled());
    EXPECT_FALSE(h.counter->cmdKontingent->isEnabled());
    EXPECT_FALSE(h.counter->lblOK->isHidden());
    const QPalette& ok = h.counter->lblOK->palette();
    EXPECT_EQ(ok.color(QPalette::Disabled, QPalette::WindowText), ok.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(ok.color(QPalette::Active, QPalette::WindowText), OleColor::toColor(0x0068B96F));
}

TEST(Font, LabelsTakeTheFontAndTheTopLabelsOnlyItsFace)
{
    CounterHost h;
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(13);
    h.counter->Font(font);
    EXPECT_EQ(h.counter->Font(), font);
    EXPECT_EQ(h.counter->lblUsersCount->font(), font);
    EXPECT_EQ(h.counter->lblFormName->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(h.counter->lblFormName->font().pointSizeF(), 6.75);
}

// --- stored properties ----------------------------------------------------------------------

QVariantMap nonDefaultProperties()
{
    // One value for every stored key, each meant to differ from its default; UsersCount 0 and
    // CountPC -2 lie outside what the setters keep, and survive only because reading runs no
    // setter.
    QFont labels(QStringLiteral("DejaVu Serif"));
    labels.setPointSizeF(11);
    QFont symbols(QStringLiteral("Wingdings"));
    symbols.setPointSizeF(14.5);
    return QVariantMap{
        {QStringLiteral("BackColor"), qint32(0x00102030)},
        {QStringLiteral("BackColorTopKey"), qint32(0x00112233)},
        {QStringLiteral("BackColorBottomKey"), qint32(0x80000010)},
        {QStringLiteral("BackColorTopSymb"), qint32(0x00E0E0E0)},
        {QStringLiteral("BackColorBottomSymb"), qint32(0x00ECECEC)},
        {QStringLiteral("CaptionTop"), QStringLiteral("Oben")},
        {QStringLiteral("CaptionBottom"), QStringLiteral("Client (PC)")},
        {QStringLiteral("CaptionSymbol"), QStringLiteral("n")},
        {QStringLiteral("Enabled"), false},
        {QStringLiteral("Font"), labels.toString()},
        {QStringLiteral("FontSymbols"), symbols.toString()},
        {QStringLiteral("SymbolNumbers"), true},
        {QStringLiteral("SymbolsColor1"), qint32(1)},
        {QStringLiteral("SymbolsColor2"), qint32(2)},
        {QStringLiteral("SymbolsColor3"), qint32(3)},
        {QStringLiteral("SymbolsColorDisabled"), qint32(4)},
        {QStringLiteral("ForeColor"), qint32(0x00404040)},
        {QStringLiteral("ToolTipText"), QStringLiteral("Hinweis")},
        {QStringLiteral("CountKontingent"), qint32(7)},
        {QStringLiteral("CountPC"), qint32(-2)},
        {QStringLiteral("AutoSymbolsSize"), false},
        {QStringLiteral("PrivatePublic"), false},
        {QStringLiteral("ShowPrivatePublic"), true},
        {QStringLiteral("UsersCount"), qint32(0)},
        {QStringLiteral("WidthTopKey"), qint32(25)},
        {QStringLiteral("WidthBottomKey"), qint32(30)},
        {QStringLiteral("DragAndDrop"), true},
    };
}

// The written keys must equal the read ones, so every value here differs from its default and each
// comes back unchanged.
TEST(Properties, EveryNonDefaultValueRoundTrips)
{
    const QVariantMap stored = nonDefaultProperties();
    CounterHost h;
    h.counter->ReadProperties(stored);
    QVariantMap written;
    h.counter->WriteProperties(written);
    EXPECT_EQ(written.keys(), stored.keys());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        EXPECT_EQ(written.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(h.counter->AutoSymbolsSize());
}

// Reading the empty map after a full one must reset every property to its default, so nothing is
// left over from the first read.
TEST(Properties, AnEmptyMapGivesEveryDefaultAndWritesNothing)
{
    CounterHost h;
    h.counter->ReadProperties(nonDefaultProperties());
    h.counter->ReadProperties(QVariantMap());
    QVariantMap written;
    h.counter->WriteProperties(written);
    // FontSymbols alone: loading turns the host's face into the symbol face.
    EXPECT_EQ(written.keys(), QStringList{QStringLiteral("FontSymbols")});
    QMB_FormsCounter& c = *h.counter;
    EXPECT_EQ(c.BackColor(), qint32(0x8000000F));
    EXPECT_EQ(c.BackColorTopKey(), 0x00FFC0C0);
    EXPECT_EQ(c.BackColorBottomKey(), 0x00C0FFC0);
    EXPECT_EQ(c.BackColorTopSymbols(), qint32(0x80000005));
    EXPECT_EQ(c.BackColorBottomSymbols(), qint32(0x80000005));
    EXPECT_EQ(c.CaptionTop(), QStringLiteral("Kontingent"));
    EXPECT_EQ(c.CaptionBottom(), QStringLiteral("PC"));
    EXPECT_EQ(c.CaptionSymbol(), QStringLiteral("l"));
    EXPECT_TRUE(c.Enabled());
    // The label font defaults to the host's font, and the symbol size to the host font's point
    // size.
    EXPECT_EQ(c.Font(), h.host->font());
    EXPECT_EQ(c.FontNameSymbols(), QStringLiteral("Wingdings"));
    EXPECT_DOUBLE_EQ(c.FontSizeSymbols(), h.host->font().pointSizeF());
    EXPECT_FALSE(c.SymbolNumbers());
    EXPECT_EQ(c.SymbolsColor1(), 0x000000C0);
    EXPECT_EQ(c.SymbolsColor2(), 0x000080FF);
    EXPECT_EQ(c.SymbolsColor3(), 0x0000C000);
    EXPECT_EQ(c.SymbolsColorDisabled(), 0x00C0C0C0);
    EXPECT_EQ(c.ForeColor(), qint32(0x80000012));
    EXPECT_EQ(c.ToolTipText(), QString());
    EXPECT_EQ(c.CountKontingent(), 0);
    EXPECT_EQ(c.CountPC(), 0);
    EXPECT_TRUE(c.AutoSymbolsSize());
    EXPECT_TRUE(c.PrivatePublic());
    EXPECT_FALSE(c.ShowPrivatePublic());
    EXPECT_EQ(c.UsersCount(), 1);
    EXPECT_EQ(c.WidthKeys(), 20);
    EXPECT_FALSE(c.DragAndDrop());
}

// Since AutoSymbolsSize defaults to true, false must be written as a key, and a fresh counter
// reading it must come back false.
TEST(Properties, AutoSymbolsSizeFalseComesBackFalse)
{
    CounterHost h;
    h.counter->AutoSymbolsSize(false);
    QVariantMap written;
    h.counter->WriteProperties(written);
    CounterHost loaded;
    loaded.counter->ReadProperties(written);
    EXPECT_FALSE(loaded.counter->AutoSymbolsSize());
}

// A stored DejaVu Serif at 14 points loads as Wingdings at 14: only the size is taken from the
// stored font.
TEST(Properties, AnyStoredSymbolFaceLoadsAsTheSymbolFaceWithItsSize)
{
    QFont stored(QStringLiteral("DejaVu Serif"));
    stored.setPointSizeF(14);
    CounterHost h;
    h.counter->ReadProperties({{QStringLiteral("FontSymbols"), stored.toString()}});
    EXPECT_EQ(h.counter->FontNameSymbols(), QStringLiteral("Wingdings"));
    EXPECT_DOUBLE_EQ(h.counter->FontSizeSymbols(), 14);
}

// Reading stores values without running setters: no PropertyChanged, UsersCount 3 while the
// options stay hidden as UsersCount(1) left them, and the bold still on option 0 from
// PrivatePublic(true).
TEST(Properties, ReadingRunsNoSetter)
{
    CounterHost h;
    h.counter->UsersCount(1);
    h.counter->PrivatePublic(true);
    QStringList keys;
    QObject::connect(h.counter, &QMB_FormsCounter::PropertyChanged, [&keys](const QString& key) { keys << key; });
    const RowPlan before = h.counter->rowPlan(qmb_El_Kontingent);
    h.counter->ReadProperties({{QStringLiteral("UsersCount"), 3},
                               {QStringLiteral("PrivatePublic"), false},
                               {QStringLiteral("CountKontingent"), 5}});
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(h.counter->UsersCount(), 3);
    EXPECT_TRUE(h.counter->optPrivatePublic[0]->isHidden());
    EXPECT_TRUE(h.counter->optPrivatePublic[0]->font().bold());
    // Nothing drawn: the quota row still shows what it showed.
    EXPECT_EQ(fvtest::messages(h.counter->rowPlan(qmb_El_Kontingent)), fvtest::messages(before));
    // No symbols drawn although CountKontingent was read as 5, because reading does not redraw the
    // row.
    EXPECT_EQ(fvtest::countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 0);
}

// Reading both counts raises one ChangedValues with code 3, the code for both counts changed.
TEST(Properties, ReadingRaisesChangedValuesWithBothCounts)
{
    CounterHost h;
    CounterEvents events(*h.counter);
    h.counter->ReadProperties({{QStringLiteral("CountKontingent"), 4}, {QStringLiteral("CountPC"), 9}});
    EXPECT_EQ(events.events, QStringList{QStringLiteral("ChangedValues(4, 9, 3)")});
}

// Every written value is checked as text, so the password must appear in none of them.
TEST(Properties, TheLoginDataIsNeverStored)
{
    CounterHost h;
    h.counter->SetLoginData(QStringLiteral("anna"), QStringLiteral("geheim-123"));
    QVariantMap written;
    h.counter->WriteProperties(written);
    for (const QVariant& value : written)
        EXPECT_FALSE(value.toString().contains(QStringLiteral("geheim-123")));
}

// --- creation -------------------------------------------------------------------------------

TEST(Creation, TheCreationFunctionGivesTheControlAsAChildOfTheHost)
{
    // createFormsCounter returns the control parented to the host, so the stack host deletes it;
    // its type is QMB_FormsCounter.
    QWidget host;
    FormsCounterControl* control = createFormsCounter(&host);
    EXPECT_EQ(control->parentWidget(), &host);
    EXPECT_NE(qobject_cast<QMB_FormsCounter*>(control), nullptr);
}

// A new counter shows one "Keine Formulare" message in each row and has an empty tooltip.
TEST(Creation, ANewControlShowsBothRowsEmpty)
{
    CounterHost h;
    EXPECT_EQ(fvtest::messages(h.counter->rowPlan(qmb_El_Kontingent)),
              QStringList{QStringLiteral("Keine Formulare im Kontingent")});
    EXPECT_EQ(fvtest::messages(h.counter->rowPlan(qmb_El_PC)), QStringList{QStringLiteral("Keine Formulare im PC")});
    EXPECT_EQ(h.counter->ToolTipText(), QString());
}

// Used through the FormsCounterControl interface, the placeholder keeps the counts, the symbol
// size and the last message with its line and blink flag.
TEST(Placeholder, KeepsWhatTheHostSets)
{
    FormsCounterPlaceholder placeholder;
    FormsCounterControl& control = placeholder;
    control.SetCounters(3, 12);
    control.MeldungShow(QStringLiteral("Kein Formular geladen."), 2, true);
    control.FontSizeSymbols(19.5);
    EXPECT_EQ(control.CountKontingent(), 3);
    EXPECT_EQ(control.CountPC(), 12);
    EXPECT_EQ(placeholder.lastMessage, QStringLiteral("Kein Formular geladen."));
    EXPECT_EQ(placeholder.lastMessageLine, 2);
    EXPECT_TRUE(placeholder.lastMessageBlinks);
    EXPECT_DOUBLE_EQ(control.FontSizeSymbols(), 19.5);
}

} // namespace

// --- captions in the host's font ----------------------------------------------------------------

namespace {

using fvtest::PrintTo;

// name becomes the test's name; family and points make the host's font.
struct CaptionFontCase {
    const char* name;
    const char* family;
    double points;
};

class CaptionsInTheHostsFont : public ::testing::TestWithParam<CaptionFontCase> {};

// The host is built here rather than with CounterHost, so its font is set before the counter is
// made and becomes its ambient font.
TEST_P(CaptionsInTheHostsFont, FitTheirColumnWhileTheStoredFontStays)
{
    // The host's font is the counter's ambient font when it is made.
    auto host = std::make_unique<QWidget>();
    QFont hostFont(QString::fromLatin1(GetParam().family));
    hostFont.setPointSizeF(GetParam().points);
    host->setFont(hostFont);
    host->resize(337, 81);
    auto* counter = new QMB_FormsCounter(host.get());
    counter->setGeometry(8, 8, 321, 65);
    host->show();
    counter->CaptionBottom(QStringLiteral("Client (PC)"));
    counter->CaptionTop(QStringLiteral("Kontingent"));
    // Each caption's text, measured in the label's own fitted font, must fit its contents
    // rectangle, and the fitted size may not drop below 6 points.
    for (QLabel* caption : {counter->lblKontingent, counter->lblPC}) {
        const int needed = QFontMetrics(caption->font()).horizontalAdvance(caption->text());
        EXPECT_LE(needed, caption->contentsRect().width()) << caption->text().toStdString();
        EXPECT_GE(caption->font().pointSizeF(), 6.0);
    }
    // What is stored and read back is the font given, not the fitted one.
    EXPECT_EQ(counter->Font().pointSizeF(), GetParam().points);
    // Font must be absent from the written map, because a font equal to the ambient one is the
    // default and is not written.
    QVariantMap stored;
    counter->WriteProperties(stored);
    EXPECT_FALSE(stored.contains(QStringLiteral("Font"))) << "the ambient font is the default";
}

INSTANTIATE_TEST_SUITE_P(Fonts, CaptionsInTheHostsFont,
                         ::testing::Values(CaptionFontCase {"dejaVu8", "DejaVu Sans", 8},
                                           CaptionFontCase {"dejaVu9", "DejaVu Sans", 9},
                                           CaptionFontCase {"dejaVu11", "DejaVu Sans", 11},
                                           CaptionFontCase {"liberation8", "Liberation Sans", 8}),
                         [](const ::testing::TestParamInfo<CaptionFontCase>& info) {
                             // Test names come from the case's name field, as gtest needs names
                             // made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace qmb_forms_counter_properties_test
