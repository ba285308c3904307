/*
 * Tests the MsgBox layer: the default answer a style implies, a scripted prompt that records what
 * was shown and hands back answers in order, the answer given when no prompt is installed, and the
 * real QMessageBox. For the real box, withRealBox installs the Qt seams, reads the open box from a
 * polling timer while its modal loop runs, presses its first button and clears the seams
 * afterwards.
 */
#include "platform/Prompt.h"
#include "platform/FilePicker.h"
#include "platform/ui/ModalStacking.h"
#include "platform/ui/ShowModal.h"
#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace prompt_test {

using namespace platform;

namespace {

struct DefaultCase {
    int style;
    int answer;
};

class DefaultAnswerTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultAnswerTest, IsTheBoxsDefaultButton)
{
    EXPECT_EQ(defaultAnswer(GetParam().style), GetParam().answer);
}

// A vbDefaultButtonN bit picks the Nth button of the set, and without one the first button
// answers; icon bits such as vbCritical do not change the answer.
INSTANTIATE_TEST_SUITE_P(Cases, DefaultAnswerTest,
    ::testing::Values(DefaultCase{vbOKOnly, vbOK},
                      DefaultCase{vbOKOnly + vbCritical, vbOK},
                      DefaultCase{vbYesNo + vbQuestion, vbYes},
                      DefaultCase{vbYesNo + vbQuestion + vbDefaultButton2, vbNo},
                      DefaultCase{vbYesNoCancel + vbDefaultButton3, vbCancel},
                      DefaultCase{vbOKCancel + vbDefaultButton2, vbCancel},
                      DefaultCase{vbAbortRetryIgnore + vbDefaultButton2, vbRetry},
                      DefaultCase{vbRetryCancel, vbRetry}),
    [](const auto& info) { return fvtest::nameFrom(info, "style", info.param.style); });

TEST(MsgBox, EmptyTitleBecomesTheProgramName)
{
    fvtest::ScriptedPrompt prompt;
    MsgBox(QStringLiteral("Text"), vbExclamation);
    ASSERT_EQ(prompt.shown().size(), 1);
    // Called with no title, the box shows the program's name and keeps the exclamation icon from
    // the style.
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Ferrovant"));
    EXPECT_EQ(prompt.shown().first().icon(), int(vbExclamation));
}

TEST(MsgBox, ScriptedAnswersComeBackInOrderThenDefaults)
{
    fvtest::ScriptedPrompt prompt;
    prompt.answer(vbNo);
    // The single scripted vbNo is used by the first box; the second has no answer left and gets
    // its style's default, vbYes.
    EXPECT_EQ(MsgBox(QStringLiteral("Eins?"), vbYesNo, QStringLiteral("T")), vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Zwei?"), vbYesNo, QStringLiteral("T")), vbYes);
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("Eins?"), QStringLiteral("Zwei?")}));
}

TEST(MsgBox, WithoutAnInstalledPromptAnswersTheDefault)
{
    // With no prompt installed nothing is shown and the default button answers, here the second
    // one, vbNo.
    EXPECT_EQ(MsgBox(QStringLiteral("Ohne Bildschirm"), vbYesNo + vbDefaultButton2), vbNo);
}

// What the real box showed, read while its own loop ran.
struct SeenBox {
    // True once the timer has found an open QMessageBox; the other fields mean nothing while it is
    // false.
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QString checkBox;
    bool onTop = false;
};

// Runs `show` with the program's real message box; a timer finds the open box,
// reads it, ticks its check box when asked and presses its first button. A
// watchdog ends the loop should no box come.
SeenBox withRealBox(const std::function<void()>& show, bool tick)
{
    // Makes MsgBox show the real QMessageBox; the prompt and file picker are both cleared again
    // after show returns.
    installQtSeams();
    SeenBox seen;
    QTimer poll;
    poll.setInterval(10);
    int rounds = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // 500 rounds of 10 ms is about five seconds before the timer gives up looking.
            if (++rounds > 500)
                poll.stop();
            return;
        }
        seen.seen = true;
        seen.format = box->textFormat();
        seen.text = box->text();
        seen.onTop = staysOnTop(*box);
        if (box->checkBox()) {
            seen.checkBox = box->checkBox()->text();
            box->checkBox()->setChecked(tick);
        }
        // The timer stops before the click, since the click closes the box and lets show return.
        poll.stop();
        box->buttons().first()->click();
    });
    poll.start();
    // Blocks in the box's modal loop; the timer fires inside that loop.
    show();
    setPrompt(nullptr);
    setFilePicker(nullptr);
    return seen;
}

TEST(QtMessageBox, MarkupFromAFormOrServerShowsAsPlainText)
{
    const QString hostile = QStringLiteral("<a href=\"https://falsch.example/\"><b>Bitte hier klicken</b></a>");
    int answer = 0;
    const SeenBox seen = withRealBox([&] { answer = MsgBox(hostile, vbOKOnly, QStringLiteral("Fehler")); }, false);
    ASSERT_TRUE(seen.seen);
    // Text that contains markup is shown as plain text and unchanged, so the link and the bold are
    // not drawn.
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, hostile);
    EXPECT_TRUE(seen.checkBox.isEmpty());
    EXPECT_EQ(answer, vbOK);
}

TEST(QtMessageBox, OpensAboveAProgressWindowThatStaysOnTop)
{
    for (const bool progressShown : {true, false}) {
        QWidget progress;
        progress.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (progressShown)
            progress.show();
        const SeenBox seen = withRealBox([] { MsgBox(QStringLiteral("Ergebnis"), vbOKOnly, QString()); }, false);
        ASSERT_TRUE(seen.seen);
        // The box stays on top only when a stays-on-top window is actually shown; a hidden one
        // does not raise it.
        EXPECT_EQ(seen.onTop, progressShown);
    }
}

TEST(QtMessageBox, TheCheckBoxShowsAndItsTickComesBack)
{
    for (const bool tick : {true, false}) {
        // Starts as the opposite of the tick to be made, so the test sees that MsgBoxWithCheckBox
        // wrote it.
        bool ticked = !tick;
        const SeenBox seen = withRealBox(
            [&] { MsgBoxWithCheckBox(QStringLiteral("Text"), vbOKOnly, QString(), QStringLiteral("Nicht mehr"), ticked); },
            tick);
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(seen.checkBox, QStringLiteral("Nicht mehr"));
        EXPECT_EQ(ticked, tick);
    }
}

TEST(MsgBox, APromptWithoutCheckBoxesLeavesItUnticked)
{
    // A Prompt that overrides only ask and offers no check box.
    struct Plain final : Prompt {
        int ask(const PromptRequest&) override { return vbOK; }
    } plain;
    setPrompt(&plain);
    bool ticked = true;
    EXPECT_EQ(MsgBoxWithCheckBox(QStringLiteral("T"), vbOKOnly, QString(), QStringLiteral("K"), ticked), vbOK);
    // Such a prompt leaves the check box unticked, even though ticked started as true.
    EXPECT_FALSE(ticked);
    setPrompt(nullptr);
}

} // namespace

} // namespace prompt_test
