// The splash window before the configuration is read, and beside the dialogs
// the start opens: it never covers one.
#include "MainWindowFixture.h"


#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace fvtest::splash_test {
namespace {

// Adds nothing to MainWindowTest; the tests use its settle(), start(), modal and SystemData as
// they stand.
class SplashTest : public MainWindowTest {};

TEST_F(SplashTest, WithoutConfiguredColoursItIsWhiteNotBlack)
{
    frmStart* splash = frmStart::Show();
    ASSERT_NE(splash, nullptr);
    // With no colours in SystemData, the splash falls back to a white window and black info text
    // rather than the palette's zero colour.
    EXPECT_EQ(splash->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(splash->lblStartInfo()->palette().color(QPalette::WindowText), QColor(Qt::black));
}

TEST_F(SplashTest, ConfiguredColoursAreKept)
{
    SystemData.Add(QStringLiteral("255"), 55); // red, as the configuration writes colours
    SystemData.Add(QStringLiteral("65280"), 45);
    frmStart* splash = frmStart::Show();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(splash->frameColour(), QColor(Qt::green));
}

TEST_F(SplashTest, StepsAsideForEveryDialogAndComesBackAfterTheLast)
{
    // A QPointer turns null if the splash deletes itself, so the ASSERT_TRUE checks below fail
    // cleanly instead of dereferencing a freed window.
    QPointer<frmStart> splash = frmStart::Show();
    // settle() processes pending events; visibility changes only show after the event loop has
    // run.
    settle();
    ASSERT_TRUE(splash && splash->isVisible());
    QDialog question;
    question.show();
    settle();
    EXPECT_FALSE(splash->isVisible()) << "a dialog of the start shows";
    QMessageBox box(QMessageBox::Question, QStringLiteral("Willkommen"), QStringLiteral("Frage"));
    box.show();
    settle();
    // The first dialog closes while the message box is still shown. The splash must count the open
    // dialogs, not react to the last one that changed.
    question.hide();
    settle();
    EXPECT_FALSE(splash->isVisible()) << "another dialog is still open";
    box.hide();
    settle();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible()) << "every dialog closed";
}

TEST_F(SplashTest, ShownAgainWhileADialogIsOpenItWaits)
{
    QDialog login;
    login.show();
    settle();
    // Show() is called while a dialog is already up, so the splash must start hidden and appear
    // only when that dialog closes.
    QPointer<frmStart> splash = frmStart::Show();
    settle();
    ASSERT_TRUE(splash);
    EXPECT_FALSE(splash->isVisible());
    login.hide();
    settle();
    EXPECT_TRUE(splash->isVisible());
}

TEST_F(SplashTest, TheStartsLoginDialogIsNotCovered)
{
    // Two local users: the start offers the local login while the splash is up.
    writeDemo();
    writeLocalUser(1002, QStringLiteral("zweiter"));
    // This starts true so the check fails if the handler never records what it saw.
    bool splashShown = true;
    bool asked = false;
    // The handler takes the start's modal dialog. It shows the dialog and lets events run, then
    // samples the splash. It returns Rejected so the start goes on without a login.
    modal.then([&](QDialog& d) {
        d.show();
        settle();
        asked = true;
        // A null Instance() counts as not shown.
        splashShown = frmStart::Instance() && frmStart::Instance()->isVisible();
        return int(QDialog::Rejected);
    });
    start({QStringLiteral("/IDH~1~")});
    ASSERT_TRUE(asked);
    EXPECT_FALSE(splashShown);
}

} // namespace
} // namespace fvtest::splash_test
