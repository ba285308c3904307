// Where the user's keys go in the main window. Its buttons are commands and
// take no keyboard focus, so a key aimed at a field never presses one; a step
// the user did not start, or a command that leaves the form as it was, leaves
// the focus in the field the user is typing in. The clicks and keys go the
// window system's way, as the user's do.
#include "MainWindowFixture.h"
#include "OrderStandIns.h"

#include "clientui/LoginState.h"
#include "datastore/CopyBooking.h"
#include "datastore/SystemDataFile.h"
#include "formscounter/CountDialog.h"
#include "formscounter/FormsCounterControl.h"
#include "formscounter/QMB_FormsCounter.h"
#include "formscounter/SymbolRow.h"
#include "support/CasePrinter.h"
#include "support/WindowSystemInput.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerWidget.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

namespace fvtest::keyboard_focus_test {
namespace {

class KeyboardFocusTest : public MainWindowTest {
protected:
    /// The demo started, its window shown and active as the user has it.
    mdfMain* startShown()
    {
        writeDemo();
        mdfMain* w = start({QStringLiteral("/IDH~1~")});
        if (!w)
            return nullptr;
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            ADD_FAILURE() << "the window did not become active";
        return w;
    }

    /// The user's click on the list row of `formId`.
    static void clickRow(mdfMain& w, qint32 formId)
    {
        QListWidget* list = w.lstForms();
        WindowSystemInput::click(list->viewport(), list->visualItemRect(list->item(rowOf(w, formId))).center());
        settle(100);
    }

    static viewer::ViewerWidget* view(mdfMain& w) { return w.PDFqmb()->AcroAVDoc->widget(); }

    /// What "Vorname" holds once its editor has given its text to the form.
    static QString firstName(mdfMain& w)
    {
        view(w)->commitEditor();
        return w.PDFqmb()->docGetFieldValueStr(QStringLiteral("Vorname"));
    }

    /// Nothing a key could have opened: no picker, no dialog, no box.
    /// `dialogs` the step opened itself.
    void expectNothingOpened(qsizetype dialogs = 0)
    {
        EXPECT_TRUE(picker.requests().isEmpty()) << "a key opened the file picker";
        EXPECT_EQ(modal.shown().size(), dialogs) << modal.shown().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(prompt.texts(), QStringList {});
    }

    ScriptedFilePicker picker;
};

TEST_F(KeyboardFocusTest, NoButtonOfTheMainWindowTakesTheKeyboardFocus)
{
    mdfMain* w = startShown();
    ASSERT_NE(w, nullptr);
    // The counter's options for private and public copies are choices, not commands.
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b))
            buttons << b;
    ASSERT_GE(buttons.size(), 22);
    for (const QAbstractButton* b : buttons)
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus)
            << b->metaObject()->className() << " " << b->objectName().toStdString() << " takes the focus";
}

// A click on a form of the list shows it: what is typed next goes to the
// form, and no key lands on a command.
TEST_F(KeyboardFocusTest, KeysAfterAClickInTheListGoToTheShownForm)
{
    mdfMain* w = startShown();
    ASSERT_NE(w, nullptr);
    clickRow(*w, 101);
    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);

    WindowSystemInput::type(w, QStringLiteral(" 77"));
    WindowSystemInput::key(w, Qt::Key_Return);
    settle(100);

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(view(*w) == focus || view(*w)->isAncestorOf(focus)) << focus->objectName().toStdString();
    expectNothingOpened();
}

// The toolbar's "Ganze Seite" has no menu entry: with no button taking the
// focus, keyboard users reach it by its key, typing in a field or not.
TEST_F(KeyboardFocusTest, WholePageHasAKeyThatLeavesTheFieldAlone)
{
    mdfMain* w = startShown();
    ASSERT_NE(w, nullptr);
    clickRow(*w, 101);
    ASSERT_EQ(w->PDFqmb()->docZoomType(), 2) << "a form opens at the page's width";
    WindowSystemInput::click(view(*w)->viewport(), view(*w)->fieldRect(QStringLiteral("Vorname")).center());
    WindowSystemInput::type(w, QStringLiteral("Erika"));
    WindowSystemInput::key(w, Qt::Key_0, Qt::ControlModifier);
    // A button's key presses it as a click does, after a moment.
    settle(300);
    WindowSystemInput::type(w, QStringLiteral(" Muster"));
    settle(100);

    EXPECT_EQ(w->PDFqmb()->docZoomType(), 1);
    EXPECT_EQ(firstName(*w).toStdString(), "Erika Muster");
    expectNothingOpened();
}

struct StepCase {
    const char* name;
    /// What happens while the user types in "Vorname".
    enum Step {
        // The login's time ran out: the window logs out by itself.
        AutomaticLogout,
        // Back from another program of the data folder that booked copies.
        ReturnWithStoresChangedElsewhere,
        // A toolbar command that changes only the view.
        WholePageButton,
        // The counter's "↓": its count dialog, then the move under its progress window.
        CountersMoveToPc,
    } step;
};

class KeysAroundAStep : public KeyboardFocusTest, public ::testing::WithParamInterface<StepCase> {
protected:
    const QDateTime kLogin = QDateTime(QDate(2026, 3, 2), QTime(10, 0, 30));

    /// What the step needs before the user starts typing.
    void prepare(StepCase::Step step)
    {
        if (step != StepCase::AutomaticLogout)
            return;
        // Logged in with a login time-out of 15 minutes.
        SystemData.Add(QStringLiteral("15"), 26);
        clock.emplace(kLogin);
        MainWindow::account().SetLoginStatus(true, QStringLiteral("Muster"), QStringLiteral("Erika"));
        LoginState::SetLoginUserName(QStringLiteral("demo"));
    }

    void take(mdfMain& w, StepCase::Step step)
    {
        switch (step) {
        case StepCase::AutomaticLogout:
            clock->clock().set(kLogin.addSecs(16 * 60));
            w.loginState()->timerLogin()->start(1);
            settle(30);
            EXPECT_TRUE(modDefinitions::LoginUserName.isEmpty()) << "the login did not end";
            break;
        case StepCase::ReturnWithStoresChangedElsewhere: {
            CopyBooking::Book(CopyBooking::List::Own, 101, [](FormCounterRecord& r) { ++r.PCCount; });
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            QApplication::setActiveWindow(&elsewhere);
            settle(30);
            elsewhere.hide();
            QApplication::setActiveWindow(&w);
            break;
        }
        case StepCase::WholePageButton: {
            QToolButton* b = w.Cmd(ToolbarButton::WholePage);
            WindowSystemInput::click(b, b->rect().center());
            break;
        }
        case StepCase::CountersMoveToPc: {
            LoginState::SetLoginUserName(QStringLiteral("demo"));
            LoginState::RenewLoginTime();
            w.QMB_FormsCounter1()->CountKontingent(3);
            orderDialog.emplace([this](bool, qint32) {
                ++orders;
                // The server takes its time; the user's input waits.
                QEventLoop wait;
                QTimer::singleShot(300, &wait, &QEventLoop::quit);
                wait.exec(QEventLoop::ExcludeUserInputEvents);
                return 2;
            });
            // "Verschieben" with the one copy the dialog offers.
            modal.then([](QDialog& d) {
                static_cast<CountDialog&>(d).cmdOK->click();
                return d.result();
            });
            auto* counter = static_cast<QMB_FormsCounter*>(w.QMB_FormsCounter1());
            WindowSystemInput::click(counter->cmdKontingent, counter->cmdKontingent->rect().center());
            settle(600);
            EXPECT_EQ(orders, 1) << "the move did not run";
            break;
        }
        }
    }

    void TearDown() override
    {
        orderDialog.reset();
        KeyboardFocusTest::TearDown();
    }

    std::optional<ScopedClock> clock;
    int orders = 0;
    std::optional<ScriptedOrderDialog> orderDialog;
};

TEST_P(KeysAroundAStep, WhatIsTypedBeforeAndAfterArrivesInTheField)
{
    mdfMain* w = startShown();
    ASSERT_NE(w, nullptr);
    clickRow(*w, 101);
    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);
    prepare(GetParam().step);
    WindowSystemInput::click(view(*w)->viewport(), view(*w)->fieldRect(QStringLiteral("Vorname")).center());
    WindowSystemInput::type(w, QStringLiteral("Vorher"));
    settle(50);

    take(*w, GetParam().step);
    settle(50);
    WindowSystemInput::type(w, QStringLiteral(" und nachher"));
    settle(100);

    EXPECT_EQ(firstName(*w).toStdString(), "Vorher und nachher");
    expectNothingOpened(GetParam().step == StepCase::CountersMoveToPc ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, KeysAroundAStep,
                         ::testing::Values(StepCase {"AutomaticLogout", StepCase::AutomaticLogout},
                                           StepCase {"ReturnWithStoresChangedElsewhere",
                                                     StepCase::ReturnWithStoresChangedElsewhere},
                                           StepCase {"WholePageButton", StepCase::WholePageButton},
                                           StepCase {"CountersMoveToPc", StepCase::CountersMoveToPc}),
                         fvtest::CaseName {});

// A double click on the counter's quota row refreshes it under its progress
// window, with the counter off meanwhile. The row the user clicked keeps the
// keyboard focus: it once went on to the toolbar's zoom box, where the next
// keys changed the zoom.
TEST_F(KeyboardFocusTest, TheQuotaRowsRefreshLeavesTheFocusInTheRowClicked)
{
    mdfMain* w = startShown();
    ASSERT_NE(w, nullptr);
    clickRow(*w, 101);
    ASSERT_EQ(w->CurrentFormHeader().FormId, 101);
    LoginState::SetLoginUserName(QStringLiteral("demo"));
    LoginState::RenewLoginTime();
    int orders = 0;
    std::optional<ScriptedOrderDialog> orderDialog(std::in_place, [&orders](bool, qint32) {
        ++orders;
        QEventLoop wait;
        QTimer::singleShot(300, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        return 2;
    });
    auto* counter = static_cast<QMB_FormsCounter*>(w->QMB_FormsCounter1());
    const QString zoom = w->txZoom()->text();
    const QPoint at = counter->picKontingent->rect().center();

    WindowSystemInput::click(counter->picKontingent, at);
    WindowSystemInput::click(counter->picKontingent, at);
    settle(600);
    WindowSystemInput::type(w, QStringLiteral("5"));
    settle(100);
    orderDialog.reset();

    EXPECT_EQ(orders, 1) << "the refresh did not run";
    EXPECT_EQ(counter->CountKontingent(), 2);
    // The window's focus: what gets the keys once the window is active again.
    QWidget* focus = w->focusWidget();
    EXPECT_EQ(focus, static_cast<QWidget*>(counter->picKontingent)) << (focus ? focus->objectName().toStdString() : std::string("none"));
    EXPECT_EQ(w->txZoom()->text(), zoom) << "a key reached the zoom box";
    expectNothingOpened();
}

} // namespace
} // namespace fvtest::keyboard_focus_test
