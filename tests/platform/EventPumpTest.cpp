// What the user does while a run holds the window never lands after it, by
// the input's own time; a close from the window system waits for the run and
// is carried out from the event loop; the run's own window is reachable as
// soon as it is up. Input and closes come through the window system, as a
// user's do.
#include "platform/EventPump.h"

#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace fvtest::event_pump_test {

namespace {

using platform::RunGuard;

// Lets every pending event run, as the program's event loop would after the
// step returned, for `ms`.
void idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A run that waits until the window system's clock has moved on, so what is
// stamped inside it is told apart from what is stamped before and after.
unsigned long madeDuringARun()
{
    const RunGuard run;
    const unsigned long start = WindowSystemInput::now();
    while (WindowSystemInput::now() < start + 5)
        run.waitForEvents(2);
    const unsigned long made = WindowSystemInput::now();
    while (WindowSystemInput::now() < made + 5)
        run.waitForEvents(2);
    return made;
}

// The same wait on a helper thread (the start record's name lookup): it
// holds no window, so what the user does meanwhile is the user's.
unsigned long madeWhileAHelperThreadWaited()
{
    unsigned long made = 0;
    const std::unique_ptr<QThread> helper(QThread::create([&made] { made = madeDuringARun(); }));
    helper->start();
    helper->wait();
    return made;
}

void waitPast(unsigned long at)
{
    while (WindowSystemInput::now() <= at + 1)
        idle(1);
}

} // namespace

struct LateCase {
    const char* name;
    enum Made { DuringTheRun,
                DuringAnEarlierRun,
                AfterTheRun,
                WhileAHelperThreadWaited } made;
    int landed;
};
using fvtest::PrintTo;

class LateClick : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateClick, LandsOnlyWhenMadeOutsideEveryRun)
{
    const LateCase& c = GetParam();
    QPushButton button(QStringLiteral("Drucken"));
    button.resize(120, 40);
    button.show();
    idle(20);
    int clicked = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, [&] { ++clicked; });

    unsigned long made = c.made == LateCase::WhileAHelperThreadWaited ? madeWhileAHelperThreadWaited()
                                                                      : madeDuringARun();
    if (c.made == LateCase::DuringAnEarlierRun) {
        waitPast(made);
        madeDuringARun();
    }
    if (c.made == LateCase::AfterTheRun) {
        waitPast(WindowSystemInput::now());
        made = WindowSystemInput::now();
    }
    waitPast(made);
    // Handed over only now, long after the run ended, as X hands over a
    // click that waited in its connection.
    WindowSystemInput::click(&button, button.rect().center(), made);
    idle(50);
    EXPECT_EQ(clicked, c.landed);
}

INSTANTIATE_TEST_SUITE_P(Made, LateClick,
                         ::testing::Values(LateCase {"DuringTheRun", LateCase::DuringTheRun, 0},
                                           LateCase {"DuringAnEarlierRun", LateCase::DuringAnEarlierRun, 0},
                                           LateCase {"AfterTheRun", LateCase::AfterTheRun, 1},
                                           LateCase {"WhileAHelperThreadWaited", LateCase::WhileAHelperThreadWaited, 1}),
                         fvtest::CaseName {});

namespace {

// Records when the window system's close reached the window: inside the run,
// inside the step that held it (its guard's end included), or after.
class MainWindowProbe : public QWidget {
public:
    bool stepReturned = false;
    int closes = 0;
    int closesTooEarly = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        if (!stepReturned || RunGuard::active())
            ++closesTooEarly;
        event->accept();
    }
};

} // namespace

struct CloseCase {
    const char* name;
    /// The run shows its own application-modal window (a print's progress).
    bool ownModalWindow;
};

class CloseDuringARun : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringARun, IsCarriedOutOnceTheStepHasReturned)
{
    MainWindowProbe main;
    main.resize(200, 100);
    main.show();
    idle(20);
    QDialog progress;
    {
        const RunGuard run;
        if (GetParam().ownModalWindow) {
            progress.setWindowModality(Qt::ApplicationModal);
            progress.show();
            RunGuard::letInputReach(progress.windowHandle());
        }
        WindowSystemInput::closeBox(&main);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60)
            run.waitForEvents(10);
        progress.hide();
        EXPECT_EQ(main.closes, 0) << "closed while the run waited";
    }
    main.stepReturned = true;
    idle(100);
    EXPECT_EQ(main.closes, 1);
    EXPECT_EQ(main.closesTooEarly, 0) << "closed before the step that held the run had returned";
    EXPECT_FALSE(main.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Runs, CloseDuringARun,
                         ::testing::Values(CloseCase {"WithoutAModalWindow", false},
                                           CloseCase {"WithItsOwnModalWindow", true}),
                         fvtest::CaseName {});

TEST(RunUntilQuit, ReachesTheRunsOwnWindowAsSoonAsItIsUp)
{
    const RunGuard run;
    QEventLoop loop;
    QDialog progress;
    progress.setWindowModality(Qt::ApplicationModal);
    auto* abort = new QPushButton(QStringLiteral("Abbrechen"), &progress);
    abort->resize(120, 40);
    bool aborted = false;
    QObject::connect(abort, &QPushButton::clicked, &loop, [&] {
        aborted = true;
        loop.quit();
    });
    // The request began before its progress window came up.
    QTimer::singleShot(20, &loop, [&] {
        progress.show();
        RunGuard::letInputReach(progress.windowHandle());
        WindowSystemInput::click(abort, abort->rect().center());
    });
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    run.runUntilQuit(loop);
    EXPECT_TRUE(aborted) << "the click on the run's own window waited for the request's end";
    EXPECT_LT(t.elapsed(), 2000);
    progress.hide();
}

} // namespace fvtest::event_pump_test
