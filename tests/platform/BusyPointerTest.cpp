// The program's one busy pointer: over the windows on screen, never over the
// window a run lets the user reach (its progress window with "Abbrechen"),
// whether the guard began inside the run or before it; each window's own
// pointer back at the end.
#include "platform/BusyPointer.h"

#include "platform/EventPump.h"
#include "support/CasePrinter.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace fvtest::busy_pointer_test {

namespace {

using fvtest::PrintTo;
using platform::BusyPointer;
using platform::RunGuard;

// What a window shows: an application-wide pointer covers every window; one
// never shown has its own pointer.
Qt::CursorShape shown(const QWidget& widget)
{
    if (const QCursor* over = QGuiApplication::overrideCursor())
        return over->shape();
    return widget.windowHandle() ? widget.windowHandle()->cursor().shape() : Qt::ArrowCursor;
}

// The main window (a text field: its own pointer is the text cursor) and a
// run's progress window, each with its pointer as a scenario saw it.
struct Windows {
    QLineEdit main;
    QDialog progress;

    void showProgress(bool modal)
    {
        progress.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
        progress.show();
        if (modal)
            RunGuard::letInputReach(progress.windowHandle());
    }
};

struct Seen {
    Qt::CursorShape main;
    Qt::CursorShape progress;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "main " << int(s.main) << ", progress " << int(s.progress);
}

struct PointerCase {
    const char* name;
    // Runs the scenario; returns what the windows showed in its middle.
    std::function<Seen(Windows&)> scenario;
    Seen during;
    // The main window's pointer after the scenario.
    Qt::CursorShape mainAfter = Qt::IBeamCursor;
};

Seen look(const Windows& w)
{
    return {shown(w.main), shown(w.progress)};
}

const PointerCase kCases[] = {
    {"OverEveryWindowOnScreen",
     [](Windows& w) {
         w.showProgress(false);
         const BusyPointer busy;
         return look(w);
     },
     {Qt::WaitCursor, Qt::WaitCursor}},
    {"InsideARunNotOverItsOwnWindow",
     [](Windows& w) {
         const RunGuard run;
         w.showProgress(true);
         const BusyPointer busy;
         return look(w);
     },
     {Qt::WaitCursor, Qt::ArrowCursor}},
    {"BegunBeforeTheRunNotOverItsWindowThatCameUpLater",
     [](Windows& w) {
         const BusyPointer busy;
         const RunGuard run;
         w.showProgress(true);
         return look(w);
     },
     {Qt::WaitCursor, Qt::ArrowCursor}},
    {"TheInnerOfTwoEndsFirstTheOuterStillShows",
     [](Windows& w) {
         w.showProgress(false);
         const BusyPointer outer;
         {
             const BusyPointer inner;
         }
         return look(w);
     },
     {Qt::WaitCursor, Qt::WaitCursor}},
    {"ARunEndedInsideTheGuardLeavesItShown",
     [](Windows& w) {
         const BusyPointer busy;
         {
             const RunGuard run;
         }
         w.showProgress(false);
         return look(w);
     },
     {Qt::WaitCursor, Qt::ArrowCursor}},
    {"AShapeOfItsOwn",
     [](Windows& w) {
         w.showProgress(false);
         const BusyPointer busy(Qt::BusyCursor);
         return look(w);
     },
     {Qt::BusyCursor, Qt::BusyCursor}},
    {"APointerTheWindowSetMeanwhileStays",
     [](Windows& w) {
         const BusyPointer busy;
         const Seen seen = look(w);
         w.main.windowHandle()->setCursor(Qt::CrossCursor);
         return seen;
     },
     {Qt::WaitCursor, Qt::ArrowCursor},
     Qt::CrossCursor},
};

class BusyPointerCases : public ::testing::TestWithParam<PointerCase> {
protected:
    void SetUp() override
    {
        m_windows.main.show();
        ASSERT_NE(m_windows.main.windowHandle(), nullptr);
        m_windows.main.windowHandle()->setCursor(Qt::IBeamCursor);
    }

    Windows m_windows;
};

TEST_P(BusyPointerCases, ShowsItOverTheHeldWindowsAndGivesEachItsOwnBack)
{
    const PointerCase& c = GetParam();
    EXPECT_EQ(c.scenario(m_windows), c.during);
    m_windows.progress.hide();
    EXPECT_EQ(shown(m_windows.main), c.mainAfter);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a pointer over every window is left";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BusyPointerCases, ::testing::ValuesIn(kCases), fvtest::CaseName {});

// A guard on a helper thread touches no window.
TEST(BusyPointerOffTheWindowsThread, ChangesNothing)
{
    QLineEdit main;
    main.show();
    main.windowHandle()->setCursor(Qt::IBeamCursor);
    std::promise<void> begun;
    std::promise<void> seen;
    std::thread helper([&] {
        const BusyPointer busy;
        begun.set_value();
        seen.get_future().wait();
    });
    begun.get_future().wait();
    EXPECT_EQ(shown(main), Qt::IBeamCursor);
    seen.set_value();
    helper.join();
}

} // namespace

} // namespace fvtest::busy_pointer_test
