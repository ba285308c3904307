// A menu's access keys reach the entries that can be chosen, also where a
// disabled entry shares their letter.
#include "platform/ui/MenuKeys.h"

#include "support/CasePrinter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace menu_keys_test {

namespace {

struct Entry {
    const char* caption;
    bool enabled = true;
    bool visible = true;
};

struct MenuKeysCase {
    const char* name;
    QList<Entry> entries;
    /// Letters typed into the open menu, then Return when |thenReturn|.
    const char* keys;
    bool thenReturn;
    /// The entry chosen ("" for none) and, when none, the one selected.
    const char* chosen;
    const char* selected;
};

class MenuKeys : public ::testing::TestWithParam<MenuKeysCase> {};

TEST_P(MenuKeys, ReachTheEnabledEntriesOnTheirLetter)
{
    const MenuKeysCase& c = GetParam();
    QMenu menu;
    for (const Entry& e : c.entries) {
        QAction* a = menu.addAction(QString::fromUtf8(e.caption));
        a->setEnabled(e.enabled);
        a->setVisible(e.visible);
    }
    platform::reachEnabledEntriesByKey(menu);
    QSignalSpy chosen(&menu, &QMenu::triggered);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    QTest::keyClicks(&menu, QString::fromLatin1(c.keys));
    if (c.thenReturn)
        QTest::keyClick(&menu, Qt::Key_Return);

    const QString expected = QString::fromUtf8(c.chosen);
    ASSERT_EQ(chosen.size(), expected.isEmpty() ? 0 : 1);
    if (!expected.isEmpty()) {
        EXPECT_EQ(chosen.at(0).at(0).value<QAction*>()->text().toStdString(), c.chosen);
        EXPECT_FALSE(menu.isVisible()) << "the menu closes as for a click";
        return;
    }
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.activeAction() ? menu.activeAction()->text().toStdString() : std::string(), c.selected);
}

const MenuKeysCase kCases[] = {
    {"DisabledFirstOneEnabledIsChosen",
     {{"A&ktualisieren", false}, {"&Kontingent"}, {"&Drucken"}},
     "k",
     false,
     "&Kontingent",
     ""},
    {"DisabledFirstTwoEnabledAreMovedAmong",
     {{"A&ktualisieren", false}, {"&Kontingent"}, {"Ver&kleinern"}},
     "k",
     false,
     "",
     "&Kontingent"},
    {"TheSecondPressMovesOnAndReturnChooses",
     {{"A&ktualisieren", false}, {"&Kontingent"}, {"Ver&kleinern"}},
     "kk",
     true,
     "Ver&kleinern",
     ""},
    {"TheThirdPressComesBackToTheFirst",
     {{"A&ktualisieren", false}, {"&Kontingent"}, {"Ver&kleinern"}},
     "kkk",
     false,
     "",
     "&Kontingent"},
    {"NoEnabledEntryOnTheLetterChoosesNothing",
     {{"A&ktualisieren", false}, {"&Kontingent", false}, {"&Drucken"}},
     "k",
     false,
     "",
     ""},
    // Letters no disabled entry shares are Qt's own: one entry is chosen, several are moved among.
    {"AHiddenDisabledEntryDoesNotCount",
     {{"A&ktualisieren", false, false}, {"&Kontingent"}, {"&Drucken"}},
     "k",
     false,
     "&Kontingent",
     ""},
    {"AllEnabledAreMovedAmongAsQtDoes", {{"&Kontingent"}, {"Ver&kleinern"}, {"&Drucken"}}, "k", false, "", "&Kontingent"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MenuKeys, ::testing::ValuesIn(kCases), fvtest::CaseName {});

} // namespace

} // namespace menu_keys_test
