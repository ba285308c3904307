#include "platform/Prompt.h"
#include "support/ScriptedSeams.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Ferrovant"));
    EXPECT_EQ(prompt.shown().first().icon(), int(vbExclamation));
}

TEST(MsgBox, ScriptedAnswersComeBackInOrderThenDefaults)
{
    fvtest::ScriptedPrompt prompt;
    prompt.answer(vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Eins?"), vbYesNo, QStringLiteral("T")), vbNo);
    EXPECT_EQ(MsgBox(QStringLiteral("Zwei?"), vbYesNo, QStringLiteral("T")), vbYes);
    EXPECT_EQ(prompt.texts(), (QStringList{QStringLiteral("Eins?"), QStringLiteral("Zwei?")}));
}

TEST(MsgBox, WithoutAnInstalledPromptAnswersTheDefault)
{
    EXPECT_EQ(MsgBox(QStringLiteral("Ohne Bildschirm"), vbYesNo + vbDefaultButton2), vbNo);
}

} // namespace
