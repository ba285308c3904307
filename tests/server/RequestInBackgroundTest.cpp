// A request the program sends by itself (modHTTP::SendInBackground): nothing
// waits for it, its answer is checked as every answer is, shows nothing, and
// reaches its caller only from the event loop and once no run holds the window.
#include "ServerFixture.h"

#include "datastore/ServerAddressWrite.h"
#include "platform/EventPump.h"
#include "support/CasePrinter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace fvtest::request_in_background_test {
namespace {

using Failure = modHTTP::RequestAnswer::Failure;

class RequestInBackgroundTest : public ServerTest {
protected:
    /// Sends kind 3 for anna in the background; the answer lands in `answer`.
    bool sendInBackground(QObject* receiver)
    {
        return modHTTP::SendInBackground(receiver, RequestKind::CustomerStatus, valuesOf(annaParams()),
                                         [this](const modHTTP::RequestAnswer& a) {
                                             answer = a;
                                             ++answers;
                                         });
    }

    /// Lets events run until the answer came, at most `ms`.
    void waitForAnswer(int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (answers == 0 && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    bool logged(qint32 code, const QString& text) const
    {
        for (const LogLine& l : log)
            if (l.code == code && l.text == text && l.E == 3)
                return true;
        return false;
    }

    std::optional<modHTTP::RequestAnswer> answer;
    int answers = 0;
};

struct AnswerCase {
    const char* name;
    /// The server's script for the request ("" for its own answer).
    const char* mode;
    const char* value;
    int status;
    int delayMs;
    Failure failure;
    bool delivered;
    /// The error keyword of a refusal: a page that is none of the server's words has none.
    const char* keyword;
    /// The answer ends the login, as a refusal of a waiting request does.
    bool loggedOut;
};

class BackgroundAnswer : public RequestInBackgroundTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BackgroundAnswer, IsCheckedAsEveryAnswerAndShowsNothing)
{
    const AnswerCase& c = GetParam();
    // A second's time-out: the delayed answer comes too late.
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    if (*c.mode)
        server().scriptNext(QStringLiteral("3"), QString::fromLatin1(c.mode), QString::fromUtf8(c.value), c.status,
                            c.delayMs);
    const quint64 before = modHTTP::RequestsSent();
    Receiver r;
    ASSERT_TRUE(sendInBackground(&r));
    EXPECT_EQ(modHTTP::RequestsSent(), before + 1);
    EXPECT_EQ(answers, 0) << "the answer came before the caller went on";
    waitForAnswer();

    ASSERT_EQ(answers, 1);
    EXPECT_EQ(answer->failure, c.failure);
    EXPECT_EQ(answer->delivered, c.delivered);
    EXPECT_EQ(surface->logouts, c.loggedOut ? 1 : 0);
    EXPECT_EQ(prompt->texts(), QStringList {});
    EXPECT_EQ(paths(), QStringList {QStringLiteral("/FV_Kunden_Status.jsp")});
    switch (c.failure) {
    case Failure::None:
        EXPECT_TRUE(answer->acceptedAs(RequestKind::CustomerStatus));
        EXPECT_EQ(answer->body, QStringLiteral("100"));
        break;
    case Failure::Rejected:
        EXPECT_EQ(answer->errorKeyword.toStdString(), c.keyword);
        EXPECT_TRUE(logged(200, answer->errorKeyword)) << "a refusal is logged as every refusal is";
        break;
    default:
        EXPECT_TRUE(answer->connectionFailed);
        EXPECT_TRUE(modDefinitions::LastInetErrorText().contains(QStringLiteral("Fehler-Nummer: 35761")));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BackgroundAnswer,
    ::testing::Values(AnswerCase {"Accepted", "", "", 200, 0, Failure::None, true, "", false},
                      AnswerCase {"RefusedWithAServerWord", "keyword", "WrongPassword", 200, 0, Failure::Rejected, true,
                                  "wrongpassword", true},
                      AnswerCase {"AnErrorPageIsNoServerWord", "status",
                                  "<html><body><h1>HTTP Status 500 - Fehler</h1></body></html>", 500, 0,
                                  Failure::Rejected, true, "", false},
                      AnswerCase {"NoAnswerInTime", "delay", "", 200, 2500, Failure::Transfer, false, "", false}),
    fvtest::CaseName {});

// An answer that comes while a step holds the window waits for its end: the
// step's window and what it shows are never changed under it.
TEST_F(RequestInBackgroundTest, AnAnswerThatComesDuringARunWaitsForItsEnd)
{
    Receiver r;
    ASSERT_TRUE(sendInBackground(&r));
    {
        const platform::RunGuard run;
        QElapsedTimer t;
        t.start();
        // The answer is there long before the second is over.
        while (t.elapsed() < 1000)
            run.waitForEvents(20);
        EXPECT_EQ(answers, 0) << "the answer reached its caller inside the run";
    }
    waitForAnswer();
    ASSERT_EQ(answers, 1);
    EXPECT_TRUE(answer->acceptedAs(RequestKind::CustomerStatus));
}

TEST_F(RequestInBackgroundTest, ReceiverGoneBeforeTheAnswerCallsNothing)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 300);
    auto* r = new Receiver;
    ASSERT_TRUE(sendInBackground(r));
    delete r;
    waitForAnswer(1500);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(prompt->texts(), QStringList {});
}

// The request of a window may go while one of the program's own is out: it
// is not refused, and each keeps its own answer.
TEST_F(RequestInBackgroundTest, ARequestAWindowWaitsForGoesMeanwhile)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 500);
    Receiver own, window;
    ASSERT_TRUE(sendInBackground(&own));
    const modHTTP::RequestAnswer waited
        = modHTTP::Send(&window, RequestKind::CustomerData, valuesOf(annaParams()));
    EXPECT_NE(waited.failure, Failure::Refused);
    EXPECT_TRUE(waited.acceptedAs(RequestKind::CustomerData));
    waitForAnswer();
    ASSERT_EQ(answers, 1);
    EXPECT_TRUE(answer->acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer->body, QStringLiteral("100"));
    EXPECT_EQ(prompt->texts(), QStringList {});
}

// Names and passwords travel in the query: never over plain http.
TEST_F(RequestInBackgroundTest, NothingGoesToAServerThatIsNotHttps)
{
    modFileOperationsPart2::ServerAddressWrite::set(server().httpBase());
    const quint64 before = modHTTP::RequestsSent();
    Receiver r;
    EXPECT_FALSE(sendInBackground(&r));
    waitForAnswer(300);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(modHTTP::RequestsSent(), before);
    EXPECT_EQ(paths(), QStringList {});
    EXPECT_EQ(prompt->texts(), QStringList {});
}

} // namespace
} // namespace fvtest::request_in_background_test
