// Modal windows open above windows that stay on top (a progress window)
// while such a window shows, whatever kind of modal window it is.

#include "platform/ui/ModalStacking.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace fvtest::modal_stacking_test {

using platform::staysOnTop;

namespace {

// "how" chooses the way the dialog is shown. "progressShown" says whether a stays-on-top window is
// up first. "onTop" is whether the dialog itself is expected to stay on top.
struct StackCase {
    const char* name;
    enum How { Exec,
               Open,
               FileDialog,
               Modeless } how;
    bool progressShown;
    bool onTop;
};

class Stacking : public ::testing::Test {
protected:
    // Called before every test, so each dialog shown here goes through keepModalWindowsAbove.
    void SetUp() override { platform::keepModalWindowsAbove(); }

    /// Shows `dialog` the way the case says and reads, while it is up, whether
    /// the window system keeps it on top; then closes it.
    static bool onTopWhileShown(QDialog& dialog, StackCase::How how)
    {
        bool onTop = false;
        bool seen = false;
        // The zero timer fires from whichever event loop runs first. For exec that is the dialog's
        // own loop, and done() then makes exec return. For open and show it is the processEvents
        // loop below.
        QTimer::singleShot(0, &dialog, [&] {
            seen = dialog.isVisible();
            onTop = staysOnTop(dialog);
            dialog.done(QDialog::Rejected);
        });
        switch (how) {
        case StackCase::Exec:
        case StackCase::FileDialog: dialog.exec(); break;
        case StackCase::Open: dialog.open(); break;
        case StackCase::Modeless: dialog.show(); break;
        }
        // open and show return at once, so events are pumped until the timer has run, for at most
        // 50 rounds. After exec, "seen" is already set and this loop does nothing.
        for (int i = 0; i < 50 && !seen; ++i)
            QApplication::processEvents();
        // If the timer never ran, onTop keeps its starting value of false.
        EXPECT_TRUE(seen);
        return onTop;
    }
};

class ModalStacking : public Stacking, public ::testing::WithParamInterface<StackCase> {};

TEST_P(ModalStacking, AModalWindowIsAboveAProgressWindowThatStaysOnTop)
{
    const StackCase& c = GetParam();
    QWidget progress;
    progress.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (c.progressShown)
        progress.show();
    std::unique_ptr<QDialog> dialog;
    if (c.how == StackCase::FileDialog) {
        // Without the native dialog the file dialog is an ordinary QDialog shown by Qt. Its
        // ownership passes to the unique_ptr on the next line.
        auto* files = new QFileDialog;
        files->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.reset(files);
    } else {
        dialog = std::make_unique<QDialog>();
    }
    EXPECT_EQ(onTopWhileShown(*dialog, c.how), c.onTop);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ModalStacking,
    ::testing::Values(StackCase {"DialogExecOverProgress", StackCase::Exec, true, true},
                      StackCase {"DialogExecAlone", StackCase::Exec, false, false},
                      StackCase {"WindowModalDialogOverProgress", StackCase::Open, true, true},
                      StackCase {"FileDialogOverProgress", StackCase::FileDialog, true, true},
                      StackCase {"ModelessWindowStaysAsItIs", StackCase::Modeless, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stacking, ADialogShownAgainAfterTheProgressWentIsNoLongerOnTop)
{
    QDialog dialog;
    {
        // The progress window is destroyed at the end of this block, before the same dialog is
        // shown a second time.
        QWidget progress;
        progress.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        progress.show();
        ASSERT_TRUE(onTopWhileShown(dialog, StackCase::Exec));
    }
    // The stay-on-top state is not left behind on the dialog once the progress window is gone.
    EXPECT_FALSE(onTopWhileShown(dialog, StackCase::Exec));
}

TEST_F(Stacking, ABoxFromADialogAboveTheProgressIsAboveThatDialog)
{
    QWidget progress;
    progress.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    progress.show();
    QDialog login;
    QDialog box(&login);
    bool boxOnTop = false;
    // The box runs its own exec loop inside login's exec loop. Login is closed only after the
    // box's exec has returned.
    QTimer::singleShot(0, &login, [&] {
        QTimer::singleShot(0, &box, [&] {
            boxOnTop = staysOnTop(box);
            box.done(QDialog::Rejected);
        });
        box.exec();
        login.done(QDialog::Rejected);
    });
    login.exec();
    EXPECT_TRUE(boxOnTop);
}

TEST_F(Stacking, AWindowThatAsksToStayOnTopItselfKeepsItWithoutAProgress)
{
    QDialog dialog;
    // Here the dialog asks for WindowStaysOnTopHint itself, and no progress window is shown.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    EXPECT_TRUE(onTopWhileShown(dialog, StackCase::Exec));
}

} // namespace

} // namespace fvtest::modal_stacking_test
