// The quota check the program makes by itself as a form is shown: its answer
// shows in the counter when it comes, only for the form and the user it was
// asked for and only when no other request went out since; a failure says so
// in the counter's quota row, never by a box. Anna keeps 3 copies of form 12
// in her quota on the test server.
#include "OrderFixture.h"

#include "clientui/QuotaCheck.h"
#include "support/CasePrinter.h"

#include <QElapsedTimer>

namespace fvtest::quota_check_test {
namespace {

const QString kAsked = QStringLiteral("Kontingent wird abgefragt ...");

class QuotaCheckTest : public OrderTest {
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        arrangeQuota({3});
        // A form newly shown: its quota not asked yet.
        counter()->KontingentUnknown();
    }

    FormsCounterPlaceholder* counter() const { return orderSurface->counter; }

    static void waitUntilTaken(const QuotaCheck& check)
    {
        QElapsedTimer t;
        t.start();
        while (check.running() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

struct MeanwhileCase {
    const char* name;
    /// What happens while the server takes its time.
    enum Meanwhile {
        Nothing,
        AnotherFormShown,
        AnotherRequestSent,
        LoggedOut,
    } meanwhile;
    /// The counter shows the server's 3 afterwards.
    bool shown;
};

class QuotaCheckAnswer : public QuotaCheckTest, public ::testing::WithParamInterface<MeanwhileCase> {};

TEST_P(QuotaCheckAnswer, ShowsOnlyWhatStillHolds)
{
    const MeanwhileCase& c = GetParam();
    server().scriptNext(QStringLiteral("8"), QStringLiteral("delay"), QString(), 200, 300);
    QuotaCheck check;
    ASSERT_TRUE(check.start(kForm));
    EXPECT_TRUE(check.running());
    EXPECT_EQ(counter()->lastMessage, kAsked);
    EXPECT_EQ(counter()->lastMessageLine, 1);
    switch (c.meanwhile) {
    case MeanwhileCase::Nothing:
        break;
    case MeanwhileCase::AnotherFormShown:
        orderSurface->showOther();
        break;
    case MeanwhileCase::AnotherRequestSent:
        // A step the user started: it tells the counter itself what it changed.
        sendAsAnna(3, QString());
        break;
    case MeanwhileCase::LoggedOut:
        LoginState::SetLoginUserName(QString());
        break;
    }
    waitUntilTaken(check);

    EXPECT_FALSE(check.running());
    EXPECT_EQ(counter()->KontingentKnown(), c.shown);
    EXPECT_EQ(counter()->CountKontingent(), c.shown ? 3 : 0);
    EXPECT_EQ(prompt->texts(), QStringList {});
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, QuotaCheckAnswer,
                         ::testing::Values(MeanwhileCase {"Nothing", MeanwhileCase::Nothing, true},
                                           MeanwhileCase {"AnotherFormShown", MeanwhileCase::AnotherFormShown, false},
                                           MeanwhileCase {"AnotherRequestSent", MeanwhileCase::AnotherRequestSent, false},
                                           MeanwhileCase {"LoggedOut", MeanwhileCase::LoggedOut, false}),
                         fvtest::CaseName {});

// The user may be typing in the form: the failure is a line in the quota row.
TEST_F(QuotaCheckTest, ACheckThatFailsSaysSoInTheQuotaRowWithoutABox)
{
    server().scriptNext(QStringLiteral("8"), QStringLiteral("drop"));
    QuotaCheck check;
    ASSERT_TRUE(check.start(kForm));
    waitUntilTaken(check);

    EXPECT_FALSE(counter()->KontingentKnown());
    EXPECT_EQ(counter()->lastMessage, QStringLiteral("Kontingent konnte nicht abgefragt werden"));
    EXPECT_EQ(counter()->lastMessageLine, 1);
    EXPECT_EQ(prompt->texts(), QStringList {});
}

TEST_F(QuotaCheckTest, NobodyLoggedInAsksNothing)
{
    LoginState::SetLoginUserName(QString());
    QuotaCheck check;
    EXPECT_FALSE(check.start(kForm));
    EXPECT_FALSE(check.running());
    EXPECT_EQ(paths(), QStringList {});
    EXPECT_FALSE(counter()->KontingentKnown());
}

} // namespace
} // namespace fvtest::quota_check_test
