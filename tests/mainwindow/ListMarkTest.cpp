// The forms list marks the form shown, and only that one, whatever fills the
// list again or gives it the focus: a login, the counter's refresh, a move,
// the publisher's set-up.
#include "MainWindowFixture.h"

#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/CasePrinter.h"

#include <QListWidget>

namespace fvtest::list_mark_test {

namespace {

using fvtest::PrintTo;

enum class Step {
    /// The window's own refill (a login, the end of an order).
    WindowRefill,
    /// The refill the moves and the forms update run, with the command line.
    ListRefill,
    /// The counter drawn again, which also gives the list the focus.
    CounterRefresh,
    /// The publisher's set-up again (the publishers menu).
    IssuerSetUp,
};

struct MarkCase {
    const char* name;
    /// The form shown before the step (0: nothing shown).
    qint32 shown;
    Step step;
};

class ListMark : public MainWindowTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ListMark, OnlyTheShownFormIsMarked)
{
    const MarkCase& c = GetParam();
    writeDemo();
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    settle();
    if (c.shown > 0) {
        click(*w, rowOf(*w, c.shown));
        ASSERT_TRUE(w->PDFqmb()->DocIsLoaded());
    }

    switch (c.step) {
    case Step::WindowRefill: w->FillFormsList(); break;
    case Step::ListRefill: modGen::FillFormsList(1, CommandLine); break;
    case Step::CounterRefresh: w->RefreshCounterValues(c.shown > 0 ? c.shown : -1); break;
    case Step::IssuerSetUp: modMain::InitHerausgeber(-1); break;
    }
    settle();

    const int expected = c.shown > 0 ? rowOf(*w, c.shown) : -1;
    EXPECT_EQ(w->FormsListIndex(), expected);
    EXPECT_EQ(w->lstForms()->currentRow(), expected);
    EXPECT_EQ(w->LoadedListIndex(), expected);
    EXPECT_EQ(w->PDFqmb()->DocIsLoaded(), c.shown > 0) << "the step opened or closed a form";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ListMark,
    ::testing::Values(MarkCase {"nothing shown, the window's refill", 0, Step::WindowRefill},
                      MarkCase {"nothing shown, the list's refill", 0, Step::ListRefill},
                      MarkCase {"nothing shown, the counter's refresh", 0, Step::CounterRefresh},
                      MarkCase {"nothing shown, the publisher's set-up", 0, Step::IssuerSetUp},
                      MarkCase {"a form shown, the window's refill", 103, Step::WindowRefill},
                      MarkCase {"a form shown, the list's refill", 103, Step::ListRefill},
                      MarkCase {"a form shown, the counter's refresh", 103, Step::CounterRefresh},
                      MarkCase {"a form shown, the publisher's set-up", 103, Step::IssuerSetUp}),
    fvtest::CaseName {});

} // namespace

} // namespace fvtest::list_mark_test
