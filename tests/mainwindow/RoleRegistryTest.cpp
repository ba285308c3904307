/*
 * Checks the registry behind the main window's role accessors, such as MainWindow::frame() and
 * MainWindow::counterView(). When no object is registered for a role, an accessor reports the
 * role's name to the wiring fault recorder on every call and returns an object that gives default
 * answers. MainWindow::ScopedRoles registers an object for one role for the length of a scope and
 * puts back the earlier one when the scope ends, so scopes nest. unregisterRole removes the role
 * only when it is given the object that is registered.
 */
#include "mainwindow/WindowRoles.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"
#include "support/WiringFaultRecorder.h"

#include <QList>
#include <QString>

#include <functional>

#include <gtest/gtest.h>

namespace fvtest::role_registry_test {

namespace {

using fvtest::PrintTo;

using MissingRoles = fvtest::WiringFaultRecorder;

struct RoleCase {
    const char* name;
    /// Reaches one member of the role through its accessor.
    std::function<void()> reach;
};

// Each entry calls one member through its accessor with nothing registered and checks the default
// answer: -1, an empty text or list, a null pointer, or true.
const RoleCase kRoles[] = {
    {"CurrentForm", [] { EXPECT_EQ(MainWindow::currentForm().CurrentFormID(), -1); }},
    {"CounterView", [] { EXPECT_TRUE(MainWindow::counterView().CounterPrivatePublic()); }},
    {"TransferIndicator", [] { MainWindow::transferIndicator().ShowZert(true); }},
    {"WindowFrame", [] { EXPECT_TRUE(MainWindow::frame().Caption().isEmpty()); }},
    {"MenuCommands", [] { EXPECT_TRUE(MainWindow::menuCommands().ToolbarButtons().isEmpty()); }},
    {"PublishersMenu", [] { EXPECT_TRUE(MainWindow::publishersMenu().VerlagMenuRows().isEmpty()); }},
    {"FormsList", [] { EXPECT_EQ(MainWindow::formsList().FormsListIndex(), -1); }},
    {"Account", [] { MainWindow::account().SetLoginStatus(false, QString(), QString()); }},
    {"AdsPanel",
     [] {
         QString postalCode = QStringLiteral("10000");
         MainWindow::adsPanel().FetchPublics(QString(), QString(), QString(), postalCode, true);
         // The postal code passed by reference comes back unchanged.
         EXPECT_EQ(postalCode, QStringLiteral("10000"));
     }},
    {"FormEngine", [] { EXPECT_EQ(MainWindow::formEngine().PDFqmb(), nullptr); }},
    {"CounterControl", [] { EXPECT_EQ(MainWindow::counterControl().FormsCounter(), nullptr); }},
};

class UnregisteredRole : public ::testing::TestWithParam<RoleCase> {};

// A role nobody registered is reported by its name, every time a caller
// reaches it, and the caller gets the do-nothing answers.
TEST_P(UnregisteredRole, IsReportedByNameAndAnswersNothing)
{
    // MissingRoles::names() lists the role name of each report.
    MissingRoles missing;
    GetParam().reach();
    GetParam().reach();
    // Two calls give two reports, so a missing role is reported on every call, not only the first.
    EXPECT_EQ(MissingRoles::names(), (QList<QString> {QString::fromLatin1(GetParam().name), QString::fromLatin1(GetParam().name)}));
}

INSTANTIATE_TEST_SUITE_P(Roles, UnregisteredRole, ::testing::ValuesIn(kRoles), fvtest::CaseName {});

class Frame final : public fvtest::WindowFrameDefaults {
public:
    QString Caption() const override { return caption; }
    void Caption(const QString& text) override { caption = text; }
    // Set and read by the two Caption overrides, so a read through the accessor returns what was
    // written through it.
    QString caption;
};

class Counter final : public fvtest::CounterViewDefaults {
public:
    void CountKontingent(qint32 value) override { counts.append(value); }
    // Each CountKontingent value, in call order, so the nesting test can tell which object took
    // which call.
    QList<qint32> counts;
};

TEST(MainWindowRoles, ARegisteredRoleIsCalledAndNothingIsReported)
{
    MissingRoles missing;
    Frame frame;
    MainWindow::ScopedRoles<MainWindow::WindowFrame> scope(&frame);
    MainWindow::frame().Caption(QStringLiteral("Titel"));
    EXPECT_EQ(frame.caption, QStringLiteral("Titel"));
    // The getter also goes to the registered frame, not to the defaults.
    EXPECT_EQ(MainWindow::frame().Caption(), QStringLiteral("Titel"));
    EXPECT_TRUE(MissingRoles::names().isEmpty());
}

// A role registered for one object stays missing for the others: a stand-in
// that plays the frame does not quietly answer for the counter.
TEST(MainWindowRoles, RegisteringOneRoleLeavesTheOthersMissing)
{
    MissingRoles missing;
    Frame frame;
    MainWindow::ScopedRoles<MainWindow::WindowFrame> scope(&frame);
    MainWindow::counterView().CountKontingent(3);
    // Only the counter view's name is reported; the registered frame does not answer for it.
    EXPECT_EQ(MissingRoles::names(), (QList<QString> {QStringLiteral("CounterView")}));
}

TEST(MainWindowRoles, ScopesNestAndPutBackWhatWasRegisteredBefore)
{
    MissingRoles missing;
    Counter outer;
    Counter inner;
    {
        MainWindow::ScopedRoles<MainWindow::CounterView> first(&outer);
        {
            MainWindow::ScopedRoles<MainWindow::CounterView> second(&inner);
            // The inner scope takes the call.
            MainWindow::counterView().CountKontingent(1);
        }
        // Once the inner scope has ended, the outer counter is registered again.
        MainWindow::counterView().CountKontingent(2);
    }
    // Both scopes ended, so the role is unregistered.
    EXPECT_FALSE(MainWindow::hasRole<MainWindow::CounterView>());
    EXPECT_EQ(inner.counts, (QList<qint32> {1}));
    EXPECT_EQ(outer.counts, (QList<qint32> {2}));
    EXPECT_TRUE(MissingRoles::names().isEmpty());
}

// The main window unregisters as it goes; a window that is not the one
// registered (a second one, never loaded) must not take the roles away.
TEST(MainWindowRoles, UnregisteringAnotherObjectKeepsTheRegisteredOne)
{
    Counter registered;
    Counter other;
    MainWindow::ScopedRoles<MainWindow::CounterView> scope(&registered);
    // Unregistering an object that is not the registered one leaves the role in place.
    MainWindow::unregisterRole<MainWindow::CounterView>(&other);
    EXPECT_TRUE(MainWindow::hasRole<MainWindow::CounterView>());
    MainWindow::unregisterRole<MainWindow::CounterView>(&registered);
    EXPECT_FALSE(MainWindow::hasRole<MainWindow::CounterView>());
}

} // namespace

} // namespace fvtest::role_registry_test
