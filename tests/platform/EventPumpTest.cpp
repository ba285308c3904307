// What the user does while a run holds the window never lands after it, by
// the input's own time; a close from the window system waits for the run and
// is carried out from the event loop; the run's own window is reachable as
// soon as it is up. Input and closes come through the window system, as a
// user's do.
#include "platform/EventPump.h"
#include "platform/Roles.h"

#include "platform/ui/ShowModal.h"
#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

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
    /// Signs the user is given for a refused click.
    int signs;
};
using fvtest::PrintTo;

// Counts the signs given for refused input while it lives.
struct SignCounter final : platform::RefusalSign {
    int given = 0;
    void give() override { ++given; }

private:
    platform::RegisteredRoles<platform::RefusalSign> m_registered {this};
};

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
    SignCounter signs;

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
    EXPECT_EQ(signs.given, c.signs);
}

INSTANTIATE_TEST_SUITE_P(Made, LateClick,
                         ::testing::Values(LateCase {"DuringTheRun", LateCase::DuringTheRun, 0, 1},
                                           LateCase {"DuringAnEarlierRun", LateCase::DuringAnEarlierRun, 0, 1},
                                           LateCase {"AfterTheRun", LateCase::AfterTheRun, 1, 0},
                                           LateCase {"WhileAHelperThreadWaited", LateCase::WhileAHelperThreadWaited, 1, 0}),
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

// A run that goes inside a dialog which waits for the user (the order
// window's opening asks the server, an outer run holds the order's session):
// the dialog's "Abbrechen" clicked during the opening is refused by its time
// when the opening ends.
TEST(RunInsideADialog, InputMadeDuringItNeverActsAfterIt)
{
    QDialog dialog;
    dialog.resize(200, 100);
    auto* abort = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    abort->setGeometry(40, 30, 120, 40);
    int aborted = 0;
    QObject::connect(abort, &QPushButton::clicked, &dialog, [&] {
        ++aborted;
        dialog.reject();
    });
    int abortedByTheOpening = -1;
    int code = -1;
    {
        const RunGuard session;
        QTimer::singleShot(0, &dialog, [&] {
            {
                const RunGuard opening;
                WindowSystemInput::click(abort, abort->rect().center());
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 60)
                    opening.waitForEvents(10);
            }
            QTimer::singleShot(50, &dialog, [&] {
                abortedByTheOpening = aborted;
                // The user's click once the figures are up.
                WindowSystemInput::click(abort, abort->rect().center());
            });
        });
        QTimer::singleShot(10000, &dialog, [&] { dialog.done(7); });
        code = platform::execModal(dialog);
    }
    EXPECT_EQ(abortedByTheOpening, 0) << "the click made during the opening acted after it";
    EXPECT_EQ(aborted, 1) << "the click made during the opening acted with the user's next one";
    EXPECT_EQ(code, int(QDialog::Rejected));
}

// "Abbrechen" in `dialog` once the window system has handed over what it
// queued (or a second has passed): a close made before still meets the dialog up.
void answerOnceHandedOver(QDialog& dialog, int triesLeft = 100)
{
    QTimer::singleShot(10, &dialog, [&dialog, triesLeft] {
        if (WindowSystemInput::queued() && triesLeft > 0)
            answerOnceHandedOver(dialog, triesLeft - 1);
        else
            dialog.reject();
    });
}

struct DialogCloseCase {
    const char* name;
    enum When {
        /// The dialog waits for the user, a run around it.
        WhileTheDialogWaits,
        /// A request of the dialog's own goes (its opening).
        DuringARunInsideTheDialog,
        /// During the run, before its dialog came up.
        BeforeTheDialogCameUp,
        /// During the run, once its dialog was answered.
        AfterTheDialogWasAnswered,
    } when;
    /// The window closes once the run has returned.
    bool closes;
};

class CloseBesideADialog : public ::testing::TestWithParam<DialogCloseCase> {};

// A close of the window a dialog blocks is ignored, as on every desktop, and
// never carried out by the dialog's "Abbrechen"; a close asked for while the
// run itself held the window is carried out once it has returned.
TEST_P(CloseBesideADialog, IsCarriedOutOnlyWhenAskedForWhileTheRunHeldTheWindow)
{
    const DialogCloseCase& c = GetParam();
    MainWindowProbe main;
    main.resize(200, 100);
    main.show();
    idle(20);
    QDialog dialog;
    dialog.resize(160, 80);
    {
        const RunGuard run;
        auto holdFor = [](int ms) {
            const RunGuard step;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < ms)
                step.waitForEvents(10);
        };
        if (c.when == DialogCloseCase::BeforeTheDialogCameUp) {
            WindowSystemInput::closeBox(&main);
            holdFor(40);
        }
        QTimer::singleShot(0, &dialog, [&] {
            if (c.when == DialogCloseCase::WhileTheDialogWaits)
                WindowSystemInput::closeBox(&main);
            if (c.when == DialogCloseCase::DuringARunInsideTheDialog) {
                const RunGuard request;
                WindowSystemInput::closeBox(&main);
                QElapsedTimer t;
                t.start();
                while (t.elapsed() < 40)
                    request.waitForEvents(10);
            }
            answerOnceHandedOver(dialog);
        });
        platform::execModal(dialog);
        if (c.when == DialogCloseCase::AfterTheDialogWasAnswered) {
            WindowSystemInput::closeBox(&main);
            holdFor(40);
        }
        EXPECT_EQ(main.closes, 0) << "closed while the run went";
    }
    main.stepReturned = true;
    idle(100);
    EXPECT_EQ(main.closes, c.closes ? 1 : 0);
    EXPECT_EQ(main.closesTooEarly, 0);
    EXPECT_EQ(main.isVisible(), !c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    When, CloseBesideADialog,
    ::testing::Values(DialogCloseCase {"WhileTheDialogWaits", DialogCloseCase::WhileTheDialogWaits, false},
                      DialogCloseCase {"DuringARunInsideTheDialog", DialogCloseCase::DuringARunInsideTheDialog, false},
                      DialogCloseCase {"BeforeTheDialogCameUp", DialogCloseCase::BeforeTheDialogCameUp, false},
                      DialogCloseCase {"AfterTheDialogWasAnswered", DialogCloseCase::AfterTheDialogWasAnswered, true}),
    fvtest::CaseName {});

// The run shows it holds the windows at once: the busy pointer over each
// window it holds, none over its own progress window, each window's own
// pointer back afterwards; the keys typed into the held window meanwhile are
// answered by one sign, and the window takes none of them.
TEST(RunHoldsTheWindowVisibly, BusyPointerAtOnceAndOneSignForTheInputItDrops)
{
    QLineEdit held;
    held.resize(200, 40);
    held.show();
    held.activateWindow();
    idle(20);
    ASSERT_NE(held.windowHandle(), nullptr);
    held.windowHandle()->setCursor(Qt::IBeamCursor);
    QDialog progress;
    SignCounter signs;
    {
        const RunGuard run;
        EXPECT_EQ(held.windowHandle()->cursor().shape(), Qt::WaitCursor) << "no busy pointer as the run began";
        progress.setWindowModality(Qt::ApplicationModal);
        progress.show();
        RunGuard::letInputReach(progress.windowHandle());
        EXPECT_NE(progress.windowHandle()->cursor().shape(), Qt::WaitCursor) << "the run's own window shows it busy";
        for (const QChar c : QStringLiteral("abc"))
            WindowSystemInput::key(&held, c.unicode() - 'a' + Qt::Key_A, Qt::NoModifier, QString(c));
        run.waitForEvents(20);
        progress.hide();
    }
    EXPECT_EQ(signs.given, 1) << "the keys were refused without a word";
    EXPECT_EQ(held.windowHandle()->cursor().shape(), Qt::IBeamCursor);
    idle(50);
    EXPECT_EQ(held.text(), QString());
}

// A helper thread's wait (the start's look-up of the server's address) is no
// run of the window: the window's close goes through at once, and the
// thread's loop runs its own events only.
TEST(RunOnAnotherThread, NeitherHoldsTheWindowNorItsClose)
{
    MainWindowProbe main;
    main.stepReturned = true;
    main.resize(200, 100);
    main.show();
    idle(20);
    std::atomic<bool> waiting {false};
    std::atomic<bool> release {false};
    std::atomic<bool> quitByItsTimer {false};
    std::unique_ptr<QThread> helper(QThread::create([&] {
        const RunGuard run;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (release)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(0, &loop, [&] { quitByItsTimer = true; });
        waiting = true;
        run.runUntilQuit(loop);
    }));
    helper->start();
    QElapsedTimer t;
    t.start();
    while (!waiting && t.elapsed() < 5000)
        QThread::msleep(1);
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(RunGuard::active()) << "the helper thread's wait held the window";
    WindowSystemInput::closeBox(&main);
    idle(50);
    EXPECT_EQ(main.closes, 1) << "the window's close waited for the helper thread";
    release = true;
    ASSERT_TRUE(helper->wait(5000));
    EXPECT_TRUE(quitByItsTimer) << "the helper's loop did not run its own events";
}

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

namespace {

// A call for when the window is idle, made with or without a run holding it.
struct IdleCase {
    const char* name;
    bool duringARun;
    // A second call for the same context follows the first.
    bool callAgain;
    // The context goes before the run ends.
    bool contextGoes;
    QStringList called;
};
using fvtest::PrintTo;

class CallWhenIdle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(CallWhenIdle, ComesFromTheEventLoopOnceNoRunHoldsTheWindow)
{
    const IdleCase& c = GetParam();
    auto context = std::make_unique<QObject>();
    QStringList called;
    {
        std::optional<RunGuard> run;
        if (c.duringARun)
            run.emplace();
        RunGuard::whenIdle(context.get(), [&called] { called << QStringLiteral("first"); });
        if (c.callAgain)
            RunGuard::whenIdle(context.get(), [&called] { called << QStringLiteral("second"); });
        EXPECT_TRUE(called.isEmpty()) << "called inside the call that asked for it";
        if (run) {
            run->letEventsRun();
            idle(20);
            EXPECT_TRUE(called.isEmpty()) << "called while a run held the window";
        }
        if (c.contextGoes)
            context.reset();
    }
    EXPECT_TRUE(called.isEmpty()) << "called inside the run's end";
    idle(20);
    EXPECT_EQ(called, c.called);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallWhenIdle,
    ::testing::Values(IdleCase {"NoRun", false, false, false, {QStringLiteral("first")}},
                      IdleCase {"NoRunTwice", false, true, false, {QStringLiteral("first"), QStringLiteral("second")}},
                      IdleCase {"DuringARun", true, false, false, {QStringLiteral("first")}},
                      IdleCase {"DuringARunTheLaterReplaces", true, true, false, {QStringLiteral("second")}},
                      IdleCase {"ContextGoneBeforeTheRunEnds", true, false, true, {}}),
    fvtest::CaseName {});

} // namespace

} // namespace fvtest::event_pump_test
