// What the user does on the counter: the popup menu, the quota refresh,
// dragging a copy between the rows and the private/public choice.
#include "CounterTestSupport.h"

#include "formscounter/CountMenuModel.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace qmb_forms_counter_actions_test {

using fvtest::CounterEvents;
using fvtest::CounterHost;

namespace {

// Separators appear as this one marker in the caption lists, so a whole menu compares as a plain
// QStringList.
const QString kSep = QStringLiteral("-");

// Gives the visible entries in menu order, each separator as kSep, so one comparison checks the
// captions, their order and where the separators fall.
QStringList shownCaptions(const CountMenuModel& model)
{
    QStringList out;
    for (const CountMenuItem& item : model.visibleItems())
        out << (item.separator ? kSep : item.caption);
    return out;
}

// Captions of the count entries from `from` to `to` inclusive, with two spaces before the word and
// the singular only for one: counts(1, 3) gives "1  Formular", "2  Formulare", "3  Formulare".
QStringList counts(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << (n == 1 ? QStringLiteral("1  Formular") : QString::number(n) + QStringLiteral("  Formulare"));
    return out;
}

// --- the menu model ---------------------------------------------------------------------------

struct MenuCase {
    const char* name;
    QList<QPair<qmb_Elements, qint32>> menus; // built in this order; the last one is checked
    QStringList shown;
};

class CountMenuTable : public ::testing::TestWithParam<MenuCase> {};

// All builds of a case run on one model, so cases with two builds check what the second build
// keeps from or drops of the first.
TEST_P(CountMenuTable, ShowsTheEntriesForTheRowsCount)
{
    const MenuCase& c = GetParam();
    CountMenuModel model;
    for (const auto& [element, n] : c.menus)
        model.build(element, n);
    EXPECT_EQ(shownCaptions(model), c.shown) << c.name;
}

const QString kTitlePC = QStringLiteral("In den PC verschieben ...");
const QString kTitleQuota = QStringLiteral("In das Kontingent verschieben ...");
const QString kRefresh = QStringLiteral("&Kontingentdaten aktualisieren");
const QString kCancel = QStringLiteral("Abbrechen");
const QString kHelp = QStringLiteral("Hilfe");

// Up to 5 copies, every count is listed; quota 7 lists 1 to 6 and PC 9 lists 1 to 8, each followed
// by an "Alle n" entry, while PC 12 stops at 9. Only quota menus carry the refresh entry. A count
// of 0 or below leaves just the refresh entry (quota only), Abbrechen and Hilfe.
INSTANTIATE_TEST_SUITE_P(
    Menus, CountMenuTable,
    ::testing::Values(
        MenuCase{"quota 3", {{qmb_El_Kontingent, 3}},
                 QStringList{kTitlePC, kRefresh, kSep, kCancel, kSep} + counts(1, 3) + QStringList{kSep, kHelp}},
        MenuCase{"quota 5", {{qmb_El_Kontingent, 5}},
                 QStringList{kTitlePC, kRefresh, kSep, kCancel, kSep} + counts(1, 5) + QStringList{kSep, kHelp}},
        MenuCase{"quota 7",
                 {{qmb_El_Kontingent, 7}},
                 QStringList{kTitlePC, kRefresh, kSep, kCancel, kSep} + counts(1, 6)
                     + QStringList{kSep, kHelp, QStringLiteral("Alle 7 Formulare verschieben ...")}},
        MenuCase{"PC 9", {{qmb_El_PC, 9}},
                 QStringList{kTitleQuota, kSep, kCancel, kSep} + counts(1, 8)
                     + QStringList{kSep, kHelp, QStringLiteral("Alle 9 Formulare verschieben ...")}},
        MenuCase{"PC 12", {{qmb_El_PC, 12}},
                 QStringList{kTitleQuota, kSep, kCancel, kSep} + counts(1, 9)
                     + QStringList{kSep, kHelp, QStringLiteral("Alle 12 Formulare verschieben ...")}},
        MenuCase{"quota 7, then 0", {{qmb_El_Kontingent, 7}, {qmb_El_Kontingent, 0}},
                 QStringList{kRefresh, kCancel, kSep, kHelp}},
        MenuCase{"PC 0", {{qmb_El_PC, 0}}, QStringList{kCancel, kSep, kHelp}},
        MenuCase{"PC 12, then a blank quota row", {{qmb_El_PC, 12}, {qmb_El_Kontingent, -3}},
                 QStringList{kRefresh, kCancel, kSep, kHelp}},
        MenuCase{"PC 12, then quota 2", {{qmb_El_PC, 12}, {qmb_El_Kontingent, 2}},
                 QStringList{kTitlePC, kRefresh, kSep, kCancel, kSep} + counts(1, 2) + QStringList{kSep, kHelp}}),
    fvtest::CaseName{});

// After a PC menu of 12, building a quota menu with no copies keeps direction 2, count 12 and mark
// "P" from the PC menu; only the help element follows the new row, and the m_ItemText entry stays
// present but disabled.
TEST(CountMenuModel, AMenuWithoutCopiesKeepsTheStateOfTheLastOne)
{
    CountMenuModel model;
    model.build(qmb_El_PC, 12);
    model.build(qmb_El_Kontingent, 0);
    EXPECT_EQ(model.direction(), 2);
    EXPECT_EQ(model.menuCount(), 12);
    EXPECT_EQ(model.allMark(), QStringLiteral("P"));
    EXPECT_EQ(model.helpElement(), qmb_El_Kontingent);
    ASSERT_NE(model.item(QStringLiteral("m_ItemText")), nullptr);
    EXPECT_FALSE(model.item(QStringLiteral("m_ItemText"))->enabled);
}

// --- menus on the control -------------------------------------------------------------------------

class CounterMenu : public ::testing::Test {
protected:
    // A recognisable form id, so each move event shows that it carries the counter's FormID.
    void SetUp() override { h.counter->FormID(4711); }
    // Right click over a part, then the entry named `name` (with its index).
    void choose(QWidget* part, const QString& actionName)
    {
        // A right click at (5, 5) inside the part opens the popup, which men_Count() then returns;
        // a null result fails the step at once.
        QTest::mouseClick(part, Qt::RightButton, {}, QPoint(5, 5));
        QMenu* menu = h.counter->men_Count();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        // An action added to a menu need not be its child, so when findChild finds nothing the
        // menu's own action list is searched by object name.
        QAction* action = menu->findChild<QAction*>(actionName);
        if (!action) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == actionName)
                    action = a;
            }
        }
        ASSERT_NE(action, nullptr) << actionName.toStdString();
        EXPECT_TRUE(action->isVisible()) << actionName.toStdString();
        // The menu is closed before trigger(), so the entry's handler runs as after a real choice,
        // with no popup still open.
        menu->hide();
        action->trigger();
    }
    CounterHost h;
};

// m_all on a quota of 7 moves all 7 copies at once, and the menu's last visible entry is the "Alle
// 7" one.
TEST_F(CounterMenu, AllSevenFromTheQuotaMovesSevenToThePC)
{
    h.counter->SetCounters(7, 0);
    CounterEvents events(*h.counter);
    choose(h.counter->picKontingent, QStringLiteral("m_all"));
    EXPECT_EQ(events.events, QStringList{QStringLiteral("MoveToPC(4711, 7)")});
    EXPECT_EQ(shownCaptions(h.counter->countMenu()).last(), QStringLiteral("Alle 7 Formulare verschieben ..."));
}

// Entry indices start at 0: men_Item8 is the ninth count entry and moves 9 copies; m_all
// afterwards moves the full 12 the row still reports.
TEST_F(CounterMenu, NineOfTwelveFromThePCMovesNineIntoTheQuota)
{
    h.counter->SetCounters(0, 12);
    CounterEvents events(*h.counter);
    choose(h.counter->lblPC, QStringLiteral("men_Item8"));
    choose(h.counter->cmdPC, QStringLiteral("m_all"));
    EXPECT_EQ(events.events,
              (QStringList{QStringLiteral("MoveToKontingent(4711, 9)"), QStringLiteral("MoveToKontingent(4711, 12)")}));
}

// men_Item1 is the second count entry, so a quota of 3 moves 2 copies to the PC.
TEST_F(CounterMenu, ACountEntryOfTheQuotaMenuMovesToThePC)
{
    h.counter->SetCounters(3, 0);
    CounterEvents events(*h.counter);
    choose(h.counter->lblKontingent, QStringLiteral("men_Item1"));
    EXPECT_EQ(events.events, QStringList{QStringLiteral("MoveToPC(4711, 2)")});
}

// Help reports the row as a number, 1 for a quota part and 2 for a PC part; Abbrechen raises no
// event at all.
TEST_F(CounterMenu, HelpNamesThePartTheMenuBelongsTo)
{
    h.counter->SetCounters(3, 4);
    CounterEvents events(*h.counter);
    choose(h.counter->cmdKontingent, QStringLiteral("men_Help"));
    choose(h.counter->picPC, QStringLiteral("men_Help"));
    choose(h.counter->picPC, QStringLiteral("men_Abbruch"));
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("Help(1)"), QStringLiteral("Help(2)")}));
}

// With no login data set, Login is raised with an empty user, an empty password and 0, and only
// then RefreshKontingentInfo with the current quota of 3.
TEST_F(CounterMenu, TheRefreshEntryRefreshesTheQuota)
{
    h.counter->SetCounters(3, 4);
    CounterEvents events(*h.counter);
    choose(h.counter->picKontingent, QStringLiteral("men_KontingernAktuell"));
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("Login(, , 0)"), QStringLiteral("RefreshKontingentInfo(3)")}));
}

// The first move's handler opens the menu again and picks another count while that move is still
// running; the counter must refuse it, so men_Item2 yields the single MoveToPC of 3.
TEST_F(CounterMenu, ACountEntryChosenWhileOneRunsIsRefused)
{
    h.counter->SetCounters(3, 0);
    CounterEvents events(*h.counter);
    int moves = 0;
    events.onMoveToPC = [&](qint32&) {
        // A host waiting for the server lets the user choose again.
        if (++moves == 1)
            choose(h.counter->picKontingent, QStringLiteral("men_Item0"));
    };
    // moves counts handler calls, so the nested choice happens only inside the first move and the
    // later call below is not nested.
    choose(h.counter->picKontingent, QStringLiteral("men_Item2"));
    EXPECT_EQ(events.events, QStringList{QStringLiteral("MoveToPC(4711, 3)")});
    // Once it has ended, the next choice goes through.
    choose(h.counter->picKontingent, QStringLiteral("men_Item0"));
    // After the first move has returned, the same men_Item0 entry moves 1 copy, so the refusal
    // lasts only while a move runs.
    EXPECT_EQ(events.events.last(), QStringLiteral("MoveToPC(4711, 1)"));
}

// A right click on the users label and a middle click on a row leave men_Count() null, so only
// right clicks on the row parts open the popup.
TEST_F(CounterMenu, OtherPartsAndButtonsOpenNoMenu)
{
    h.counter->SetCounters(3, 4);
    QTest::mouseClick(h.counter->lblUsersCount, Qt::RightButton);
    QTest::mouseClick(h.counter->picKontingent, Qt::MiddleButton);
    EXPECT_EQ(h.counter->men_Count(), nullptr);
}

// --- quota refresh ------------------------------------------------------------------------------

TEST(Refresh, TheHandlersCountBecomesTheQuotaCount)
{
    // A left double-click on the quota row first raises Login with the stored user and password,
    // then RefreshKontingentInfo with the current count 2.
    CounterHost h;
    h.counter->SetCounters(2, 4);
    h.counter->SetLoginData(QStringLiteral("anna"), QStringLiteral("geheim"));
    CounterEvents events(*h.counter);
    bool checkMarkDuringRefresh = true;
    // The handler records whether the check mark is visible mid-refresh, then writes 9 through the
    // setter and answers 5 through the reference; the answer must win.
    events.onRefresh = [&](qint32& k) {
        checkMarkDuringRefresh = !h.counter->lblOK->isHidden();
        // A count the handler sets meanwhile is replaced by its answer.
        h.counter->CountKontingent(9);
        k = 5;
    };
    // The mark is shown beforehand, so seeing it hidden inside the handler proves the refresh
    // hides it itself.
    h.counter->lblOK->show();
    QTest::mouseDClick(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(checkMarkDuringRefresh);
    EXPECT_EQ(events.events,
              (QStringList{QStringLiteral("Login(anna, geheim, 0)"), QStringLiteral("RefreshKontingentInfo(2)")}));
    EXPECT_EQ(h.counter->CountKontingent(), 5);
    // The row is redrawn from the answered count, 5 symbols, not from the 9 set during the
    // refresh.
    EXPECT_EQ(fvtest::countItems(h.counter->rowPlan(qmb_El_Kontingent), RowPlanItem::Symbol), 5);
    EXPECT_FALSE(h.counter->lblOK->isHidden());
}

// The check mark of a refreshed quota lies where the row's caption is: it
// stands in for the caption a moment, never over it ("Kon✔ngent" stayed for
// as long as the form was shown), and the caption comes back.
TEST(Refresh, TheCheckMarkStandsInForTheCaptionAMomentNeverOverIt)
{
    CounterHost h;
    h.counter->SetCounters(2, 4);
    CounterEvents events(*h.counter);
    events.onRefresh = [](qint32& k) { k = 3; };
    // Precondition for the next check: the mark and the caption overlap, so showing both together
    // would draw one over the other.
    ASSERT_TRUE(h.counter->lblOK->geometry().intersects(h.counter->lblKontingent->geometry()));

    QTest::mouseDClick(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(5, 5));

    EXPECT_FALSE(h.counter->lblOK->isHidden());
    EXPECT_TRUE(h.counter->lblKontingent->isHidden()) << "mark and caption drawn over each other";
    // The mark is taken down by checkMarkTimer, whose interval must be CheckMarkMs.
    ASSERT_TRUE(h.counter->checkMarkTimer->isActive());
    EXPECT_EQ(h.counter->checkMarkTimer->interval(), QMB_FormsCounter::CheckMarkMs);
    // The moment over.
    h.counter->checkMarkTimer->start(0);
    QTest::qWait(20);
    EXPECT_TRUE(h.counter->lblOK->isHidden());
    EXPECT_FALSE(h.counter->lblKontingent->isHidden());
    EXPECT_EQ(h.counter->CountKontingent(), 3);
}

// The quota caption answers a double-click like its row, while the PC row and the PC caption raise
// nothing, leaving exactly one Login and refresh pair.
TEST(Refresh, TheCaptionAnswersADoubleClickAndThePCRowDoesNot)
{
    CounterHost h;
    h.counter->SetCounters(2, 4);
    CounterEvents events(*h.counter);
    QTest::mouseDClick(h.counter->lblKontingent, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(h.counter->picPC, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(h.counter->lblPC, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("Login(, , 0)"), QStringLiteral("RefreshKontingentInfo(2)")}));
}

// A second double-click made from inside the first refresh's handler must be refused, so the
// handler runs once and its answer 1 becomes the count.
TEST(Refresh, ARefreshStartedDuringARefreshIsRefused)
{
    CounterHost h;
    h.counter->SetCounters(2, 4);
    CounterEvents events(*h.counter);
    int refreshes = 0;
    events.onRefresh = [&](qint32& k) {
        ++refreshes;
        // A host waiting for the server lets the user double-click again.
        if (refreshes == 1)
            QTest::mouseDClick(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(5, 5));
        k = 1;
    };
    QTest::mouseDClick(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(h.counter->CountKontingent(), 1);
}

// --- drag and drop -------------------------------------------------------------------------------

struct DragCase {
    // One drag: whether DragAndDrop is on, both starting counts, the row pressed and whether the
    // release lands on the other row or on the same one.
    const char* name;
    bool allowed;
    qint32 quota, pc;
    bool fromQuota;
    bool ontoOtherRow;
    QString expected; // empty: nothing
};

class DragTable : public ::testing::TestWithParam<DragCase> {};

// Press at (10, 10) in the source row, then move and release at (20, 10) in the target; afterwards
// no widget may still hold the mouse grab.
TEST_P(DragTable, DroppingOntoTheOtherRowMovesOneCopy)
{
    const DragCase& c = GetParam();
    CounterHost h;
    h.counter->FormID(31);
    h.counter->DragAndDrop(c.allowed);
    h.counter->SetCounters(c.quota, c.pc);
    CounterEvents events(*h.counter);
    SymbolRow* from = c.fromQuota ? h.counter->picKontingent : h.counter->picPC;
    // With ontoOtherRow false the release lands back on the source row.
    SymbolRow* onto = c.ontoOtherRow ? (c.fromQuota ? h.counter->picPC : h.counter->picKontingent) : from;
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(onto, QPoint(20, 10));
    QTest::mouseRelease(onto, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(events.events, c.expected.isEmpty() ? QStringList() : QStringList{c.expected}) << c.name;
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// Only a drop onto the other row with DragAndDrop on and copies in the source row moves one copy,
// carrying form id 31; a disabled drag, an empty source row or a drop on the source itself raise
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Drags, DragTable,
    ::testing::Values(DragCase{"quota onto PC", true, 3, 12, true, true, QStringLiteral("MoveToPC(31, 1)")},
                      DragCase{"PC onto quota", true, 3, 12, false, true, QStringLiteral("MoveToKontingent(31, 1)")},
                      DragCase{"not allowed", false, 3, 12, true, true, {}},
                      DragCase{"empty quota row", true, 0, 12, true, true, {}},
                      DragCase{"empty PC row", true, 3, 0, false, true, {}},
                      DragCase{"back onto itself", true, 3, 12, true, false, {}}), fvtest::CaseName{});

// While the button is down the pressed row holds the mouse grab, and the release gives it up.
TEST(Drag, ThePointerShowsTheCopyWhileTheRowHoldsTheMouse)
{
    CounterHost h;
    h.counter->DragAndDrop(true);
    h.counter->SetCounters(3, 12);
    QTest::mousePress(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QWidget::mouseGrabber(), h.counter->picKontingent);
    QTest::mouseRelease(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

// Esc ends a drag by dropping where the real pointer stands, so the pointer is first moved over
// the PC row with QCursor::setPos.
TEST(Drag, EscapeDropsWhereThePointerIs)
{
    CounterHost h;
    h.counter->FormID(31);
    h.counter->DragAndDrop(true);
    h.counter->SetCounters(3, 12);
    CounterEvents events(*h.counter);
    QCursor::setPos(h.counter->picPC->mapToGlobal(QPoint(20, 10)));
    // When the pointer did not land where asked, the drop position cannot be controlled and the
    // test is skipped.
    if (QCursor::pos() != h.counter->picPC->mapToGlobal(QPoint(20, 10)))
        GTEST_SKIP() << "this platform does not move the pointer";
    QTest::mousePress(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(h.counter->picKontingent, Qt::Key_Escape);
    EXPECT_EQ(events.events, QStringList{QStringLiteral("MoveToPC(31, 1)")});
    // The drag is over: the release drops nothing more.
    QTest::mouseRelease(h.counter->picPC, Qt::LeftButton, {}, QPoint(20, 10));
    // The drag ended with Esc, so the following release over the PC row must not move a second
    // copy.
    EXPECT_EQ(events.events.size(), 1);
}

// In the PC row only Esc ends a drag; in the quota row any key does, each dropping where the
// pointer stands.
TEST(Drag, AnyOtherKeyInTheQuotaRowEndsItsDragButNotThePCRows)
{
    CounterHost h;
    h.counter->FormID(31);
    h.counter->DragAndDrop(true);
    h.counter->SetCounters(3, 12);
    CounterEvents events(*h.counter);
    QCursor::setPos(h.counter->picKontingent->mapToGlobal(QPoint(20, 10)));
    if (QCursor::pos() != h.counter->picKontingent->mapToGlobal(QPoint(20, 10)))
        GTEST_SKIP() << "this platform does not move the pointer";
    // A key in the PC row other than Esc leaves its drag running.
    QTest::mousePress(h.counter->picPC, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(h.counter->picPC, Qt::Key_A);
    EXPECT_TRUE(events.events.isEmpty());
    QTest::keyClick(h.counter->picPC, Qt::Key_Escape);
    EXPECT_EQ(events.events, QStringList{QStringLiteral("MoveToKontingent(31, 1)")});
    QTest::mouseRelease(h.counter->picPC, Qt::LeftButton, {}, QPoint(10, 10));

    // The pointer moves over the PC row, so the key ending the quota drag drops onto the PC and
    // moves one copy there.
    QCursor::setPos(h.counter->picPC->mapToGlobal(QPoint(20, 10)));
    QTest::mousePress(h.counter->picKontingent, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(h.counter->picKontingent, Qt::Key_A);
    EXPECT_EQ(events.events.last(), QStringLiteral("MoveToPC(31, 1)"));
}

// --- private/public ------------------------------------------------------------------------------

TEST(PrivatePublicClick, RaisesTheSelectionAndLeavesTheProperty)
{
    // Three users, so the private/public options are shown; option 1 raises False and option 0
    // raises True, yet the PrivatePublic property stays true since a click only reports the
    // choice.
    CounterHost h;
    h.counter->UsersCount(3);
    h.counter->PrivatePublic(true);
    CounterEvents events(*h.counter);
    QTest::mouseClick(h.counter->optPrivatePublic[1], Qt::LeftButton);
    QTest::mouseClick(h.counter->optPrivatePublic[0], Qt::LeftButton);
    EXPECT_EQ(events.events,
              (QStringList{QStringLiteral("ClickPrivatePublic(False)"), QStringLiteral("ClickPrivatePublic(True)")}));
    EXPECT_TRUE(h.counter->PrivatePublic());
}

} // namespace

} // namespace qmb_forms_counter_actions_test
