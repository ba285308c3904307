/*
 * Checks that the window the start loads is registered under each of eleven MainWindow roles, and
 * that deleting it clears them again. everyRoleIs compares each role accessor's address with the
 * window cast to that role's base, while noRoleRegistered asks hasRole for each role. The test
 * checks the registry three times: empty before the start, filled after it, and empty after the
 * delete.
 */
#include "MainWindowFixture.h"

#include "mainwindow/WindowRoles.h"

#include <gtest/gtest.h>

namespace main_window_roles_test {

using namespace fvtest;

namespace {

bool everyRoleIs(const mdfMain* w)
{
    using namespace MainWindow;
    // static_cast moves the pointer to the base's offset inside the window, so each accessor must
    // return that exact base subobject of the window, not just some object of the role's type.
    return &currentForm() == static_cast<const CurrentForm*>(w) && &counterView() == static_cast<const CounterView*>(w)
        && &transferIndicator() == static_cast<const TransferIndicator*>(w)
        && &frame() == static_cast<const WindowFrame*>(w) && &menuCommands() == static_cast<const MenuCommands*>(w)
        && &publishersMenu() == static_cast<const PublishersMenu*>(w)
        && &formsList() == static_cast<const FormsList*>(w) && &account() == static_cast<const Account*>(w)
        && &adsPanel() == static_cast<const AdsPanel*>(w) && &formEngine() == static_cast<const FormEngine*>(w)
        && &counterControl() == static_cast<const CounterControl*>(w);
}

bool noRoleRegistered()
{
    using namespace MainWindow;
    return !hasRole<CurrentForm>() && !hasRole<CounterView>() && !hasRole<TransferIndicator>()
        && !hasRole<WindowFrame>() && !hasRole<MenuCommands>() && !hasRole<PublishersMenu>()
        && !hasRole<FormsList>() && !hasRole<Account>() && !hasRole<AdsPanel>() && !hasRole<FormEngine>()
        && !hasRole<CounterControl>();
}

// The window the start loads plays every role from its load on, and takes
// them all away as it goes: nothing reaches a window that is gone.
TEST_F(MainWindowTest, TheLoadedWindowPlaysEveryRoleUntilItGoes)
{
    writeDemo();
    ASSERT_TRUE(noRoleRegistered());
    // writeDemo saved one local user, so the start runs without a welcome question or login
    // prompt.
    mdfMain* w = start({QStringLiteral("/IDH~1~")});
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(everyRoleIs(w));
    // Closes the PDF document before the delete, in the same order the fixture's TearDown uses.
    if (w->PDFqmb())
        w->PDFqmb()->docClose(true, QString());
    delete w;
    EXPECT_TRUE(noRoleRegistered());
}

} // namespace

} // namespace main_window_roles_test
