// The one check that refuses the focus change out of a field: what moves the
// focus back, what does not, and the buttons that check before they act.
#include "platform/ui/FocusCheck.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace focus_check_test {

namespace {

// A shown, active window with two line edits and the first focused; checks counts how often a
// test's attached check ran.
class FocusCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        first = new QLineEdit(&window);
        second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QApplication::setActiveWindow(&window);
        first->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), first);
    }
    // Running events after setFocus lets the focus change, and any check it triggers, finish
    // before the test looks.
    void moveTo(QWidget* target)
    {
        target->setFocus();
        QApplication::processEvents();
    }

    QWidget window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    int checks = 0;
};

struct LeaveCase {
    const char* name;
    bool accepts;
    // A function instead of a widget, since the fields exist only after SetUp; it picks the field
    // that must hold the focus.
    QWidget* (*expectedFocus)(QLineEdit* first, QLineEdit* second);
};

class LeavingAField : public FocusCheckTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingAField, KeepsTheFocusOnlyWhenTheCheckRefuses)
{
    const bool accepts = GetParam().accepts;
    // One move must run the check exactly once; a refusing check leaves the focus on first.
    platform::FocusCheck::attach(first, [this, accepts] {
        ++checks;
        return accepts;
    });
    moveTo(second);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(QApplication::focusWidget(), GetParam().expectedFocus(first, second));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LeavingAField,
    ::testing::Values(LeaveCase {"accepted", true, [](QLineEdit*, QLineEdit* s) -> QWidget* { return s; }},
                      LeaveCase {"refused", false, [](QLineEdit* f, QLineEdit*) -> QWidget* { return f; }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(FocusCheckTest, ASecondAttachReplacesTheFirst)
{
    int old = 0;
    platform::FocusCheck::attach(first, [&old] {
        ++old;
        return false;
    });
    // Attaching again to the same field replaces the check, so the refusing one never runs and the
    // move goes through.
    platform::FocusCheck::attach(first, [this] {
        ++checks;
        return true;
    });
    moveTo(second);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(QApplication::focusWidget(), second);
}

TEST_F(FocusCheckTest, AFocusMoveInsideTheCheckRunsNoOtherCheck)
{
    int inner = 0;
    platform::FocusCheck::attach(second, [&inner] {
        ++inner;
        return false;
    });
    // The check moves the focus itself, as a message box would.
    platform::FocusCheck::attach(first, [this] {
        ++checks;
        second->setFocus();
        return false;
    });
    // The button is the move's target, so leaving first runs first's check.
    QPushButton other(&window);
    window.layout()->addWidget(&other);
    other.show();
    moveTo(&other);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST_F(FocusCheckTest, CheckFocusedRunsTheFocusedFieldsCheckOnly)
{
    platform::FocusCheck::attach(first, [this] {
        ++checks;
        return false;
    });
    EXPECT_FALSE(platform::FocusCheck::checkFocused(&window));
    EXPECT_EQ(checks, 1);
    // A window that holds no focus has nothing to check.
    QWidget elsewhere;
    EXPECT_TRUE(platform::FocusCheck::checkFocused(&elsewhere));
    // Neither a window with no focused widget nor nullptr runs any check, so checks stays at 1.
    EXPECT_TRUE(platform::FocusCheck::checkFocused(nullptr));
    EXPECT_EQ(checks, 1);
    // A focused field without a check passes.
    platform::FocusCheck::attach(first, [] { return true; });
    moveTo(second);
    ASSERT_EQ(QApplication::focusWidget(), second);
    EXPECT_TRUE(platform::FocusCheck::checkFocused(&window));
}

TEST_F(FocusCheckTest, TheCheckGoesWithItsField)
{
    platform::FocusCheck::attach(second, [this] {
        ++checks;
        return false;
    });
    moveTo(second);
    // Deleting the focused field takes its check with it: the check never runs, and checkFocused
    // passes.
    delete second;
    second = nullptr;
    QApplication::processEvents();
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(platform::FocusCheck::checkFocused(&window));
}

} // namespace

} // namespace focus_check_test
