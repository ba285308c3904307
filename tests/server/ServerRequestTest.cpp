/*
 * Exercises the request layer against a scripted local forms server, checking what reaches the
 * server, which answer the caller gets back, which prompt boxes appear and what is logged. Each
 * test scripts the server's next answer with scriptNext, queues prompt answers with
 * prompt->answer, sends through a Receiver or widget as requester, then inspects paths(), log,
 * prompt->shown(), debugOutput and globals such as modDefinitions::RequestActive. Parameterised
 * suites cover each request kind's page and query, each error keyword's box, and windows that go
 * away while their request waits. Timed tests set the time-out in SystemData item 31 and schedule
 * QTimer::singleShot work that runs while send is still waiting.
 */
#include "ServerFixture.h"

#include "datastore/ServerAddressWrite.h"
#include "platform/Prompt.h"
#include "server/RequestTransport.h"

#include "support/CasePrinter.h"
#include <QElapsedTimer>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

namespace fvtest::server_request_test {
namespace {

using platform::vbNo;
using platform::vbYes;

// Empty subclass so that TEST_F cases get a suite name of their own over the ServerTest fixture.
class ServerRequestTest : public ServerTest {};

TEST_F(ServerRequestTest, FirstRequest_FetchesNewsAndConfigurationFirst)
{
    // Clearing FirstRequestDone puts the layer on its first-run path, which fetches news and
    // configuration before the caller's own request.
    modDefinitions::FirstRequestDone = false;
    // The queued vbNo answers the one box this run shows, whose title is checked below.
    prompt->answer(vbNo); // the news offer
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());

    // Order matters: news page, then configuration file, then the caller's own status page.
    EXPECT_EQ(paths(), (QStringList { QStringLiteral("/news/1/formnews.htm"), QStringLiteral("/FerConf/fvconfig.dat"),
                                      QStringLiteral("/FV_Kunden_Status.jsp") }));
    // Each sent request leaves a code-100 log line carrying its kind in E, so the two first-run
    // fetches appear as 998 and 999 ahead of kind 3.
    QList<qint32> kinds;
    for (const LogLine& l : log) {
        if (l.code == 100)
            kinds << l.E;
    }
    EXPECT_EQ(kinds, (QList<qint32> { 998, 999, 3 }));
    // The caller gets its own request's answer, not the layer's first ones.
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer.body, QStringLiteral("100"));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("WICHTIGE FORMULARÄNDERUNGEN!"));
    // The configuration kept the addresses in use.
    EXPECT_EQ(SystemData.Item(20, true, QString()).toString(), server().httpsBase());
    EXPECT_TRUE(modDefinitions::FirstRequestDone);
    // Six zert flags alternating true and false, three pairs for the three requests of this run.
    EXPECT_EQ(surface->zert, (QList<bool> { true, false, true, false, true, false }));
}

// One request kind, the parameters the caller passes and the page and query the server must
// receive for them.
struct KindCase {
    qint32 kind;
    QString params;
    QString path;
    QString query; // what the server must see after the path
};

// Parameterised fixture; each KindCase below becomes its own test.
class KindAddressTest : public ServerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindAddressTest, ReachesItsPageWithItsToken)
{
    const KindCase& c = GetParam();
    Receiver r;
    // Declines any box a rejected answer might raise, so the wait never blocks on a prompt.
    prompt->answer(vbNo);
    const modHTTP::RequestAnswer answer = send(&r, c.kind, c.params);
    // A body only with an answer that passed its check.
    EXPECT_TRUE(answer.delivered || answer.body.isEmpty()) << answer.body.toStdString();
    // requestTo returns the server's record of the request made to that path, empty when the path
    // was never reached.
    const QJsonObject seen = requestTo(c.path);
    ASSERT_FALSE(seen.isEmpty()) << c.kind;
    EXPECT_EQ(seen.value(QStringLiteral("query")).toString(), c.query) << c.kind;
    // Only the kind's own page is contacted, no other request goes out alongside it.
    EXPECT_EQ(paths().size(), 1);
    // The xxx parameter must carry the requestToken that RequestKinds::info holds for this kind.
    const QString token = QString::fromLatin1(RequestKinds::info(c.kind)->requestToken);
    EXPECT_EQ(seen.value(QStringLiteral("params")).toObject().value(QStringLiteral("xxx")).toString(), token);
    // Only kind 2 names its parameter in the log.
    ASSERT_FALSE(log.isEmpty());
    // The first log entry is the code-100 send line; for kind 2 its text is the value after the
    // first '=', so "ID_Verlag=1" logs "1", and every other kind logs an empty text.
    EXPECT_EQ(log.first().code, 100);
    EXPECT_EQ(log.first().text, c.kind == 2 ? c.params.section(QLatin1Char('='), 1) : QString());
}

// Kind 15 replaces the caller's parameters with ID_Verlag=1, kind 21 drops them and sends only the
// token with no leading '&', kinds given no parameters send "&xxx=...", and kinds 17 and 18 share
// one page and token. Each case is named from its kind and path.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindAddressTest,
    ::testing::Values(
        KindCase { 1, QStringLiteral("a=1"), QStringLiteral("/FV_UserRegistration_Kunde.jsp"), QStringLiteral("a=1&xxx=ga7ckpb") },
        KindCase { 2, QStringLiteral("ID_Verlag=1"), QStringLiteral("/FV_Verlag_Details.jsp"), QStringLiteral("ID_Verlag=1&xxx=gwuot60o305") },
        KindCase { 4, QStringLiteral("Username=anna"), QStringLiteral("/FV_Einkauf.jsp"), QStringLiteral("Username=anna&xxx=s45c6d4f3") },
        KindCase { 5, QStringLiteral("Username=anna"), QStringLiteral("/FV_Einkauf_Load.jsp"), QStringLiteral("Username=anna&xxx=j9b1yawy7aj") },
        KindCase { 6, QStringLiteral("Username=anna"), QStringLiteral("/FV_Kunden_Daten.jsp"), QStringLiteral("Username=anna&xxx=twovdl6gzvivguv3") },
        KindCase { 8, QStringLiteral("Username=anna&Leer=true"), QStringLiteral("/FV_Kunden_Dokumente.jsp"), QStringLiteral("Username=anna&Leer=true&xxx=h97h73kv30") },
        KindCase { 9, QStringLiteral("Username=anna"), QStringLiteral("/FV_Verlags_Kunden_Status.jsp"), QStringLiteral("Username=anna&xxx=h0kxj6l44") },
        KindCase { 10, QStringLiteral("Username=anna"), QStringLiteral("/FV_UserRegistration_VerlagsKunde.jsp"), QStringLiteral("Username=anna&xxx=m6hku24v") },
        KindCase { 11, QString(), QStringLiteral("/FV_Update.jsp"), QStringLiteral("&xxx=k2qlr0htorkqsj26") },
        KindCase { 13, QStringLiteral("ID_Kunde=5&ID_Verlag=1"), QStringLiteral("/FV_UserRegistration_VerlagsKunde_Special.jsp"), QStringLiteral("ID_Kunde=5&ID_Verlag=1&xxx=wtqnp5q5") },
        KindCase { 14, QStringLiteral("Date=x&ID_Verlag=1"), QStringLiteral("/FV_Dokumente.jsp"), QStringLiteral("Date=x&ID_Verlag=1&xxx=zcqdocwzv7suux09ya") },
        KindCase { 15, QStringLiteral("ignored=1"), QStringLiteral("/FV_Verlag_Liste.jsp"), QStringLiteral("ID_Verlag=1&xxx=x81wjm8wfid") },
        KindCase { 16, QString(), QStringLiteral("/FV_Kunden_User_Neu.jsp"), QStringLiteral("&xxx=ssugrj7apq2jzse7y") },
        KindCase { 17, QString(), QStringLiteral("/FV_Kunden_User_Modify.jsp"), QStringLiteral("&xxx=wbi7cx1f4vkx9d3d") },
        KindCase { 18, QString(), QStringLiteral("/FV_Kunden_User_Modify.jsp"), QStringLiteral("&xxx=wbi7cx1f4vkx9d3d") },
        KindCase { 20, QStringLiteral("Username=anna"), QStringLiteral("/FV_Einkauf_Save.jsp"), QStringLiteral("Username=anna&xxx=kx36pejtyv851r7lt") },
        KindCase { 21, QStringLiteral("ignored"), QStringLiteral("/FV_ServerTime.jsp"), QStringLiteral("xxx=yct6otbaljidumufrj7d") },
        KindCase { 30, QStringLiteral("Username=anna"), QStringLiteral("/FV_User_ChangePassword.jsp"), QStringLiteral("Username=anna&xxx=rqjf9u8i8nxgyked7kpr7l") },
        KindCase { 101, QStringLiteral("a=1&Username=anna"), QStringLiteral("/FV_User_ChangeData.jsp"), QStringLiteral("a=1&Username=anna&xxx=shtr8p5x5w1843") }),
    [](const auto& info) { return fvtest::nameFrom(info, "kind", info.param.kind, info.param.path); });

// Kind 12 only builds a download address and returns it as the body; the server is never
// contacted.
TEST_F(ServerRequestTest, Kind12ReturnsItsAddressAndSendsNothing)
{
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 12, QStringLiteral("ID_Formular=12"));
    // The address is the https base, the page, the caller's parameters and then the kind's token,
    // in that order.
    EXPECT_EQ(answer.body, server().httpsBase() + QStringLiteral("/FV_Download.jsp?ID_Formular=12&xxx=kywvyvvgi5ooel7"));
    EXPECT_TRUE(paths().isEmpty());
    // Neither delivered nor failed: a built address is a result of its own, and no request stays
    // active afterwards.
    EXPECT_FALSE(answer.delivered);
    EXPECT_FALSE(answer.failed());
    EXPECT_FALSE(modDefinitions::RequestActive);
}

// Kinds 7, 19, 23 and 25 have no page: each returns an empty body, sends nothing, and still writes
// exactly one log line, four in all.
TEST_F(ServerRequestTest, KindsWithoutPageSendNothingAndLeaveNothingActive)
{
    Receiver r;
    for (qint32 kind : { 7, 19, 23, 25 })
        EXPECT_TRUE(send(&r, kind, QStringLiteral("x")).body.isEmpty());
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_FALSE(modDefinitions::RequestActive);
    EXPECT_EQ(log.size(), 4);
}

// EncodeValue lets the '|' and the space travel inside one parameter; the server must see them
// decoded, and the password from annaParams unchanged.
TEST_F(ServerRequestTest, CredentialsWithSpecialCharactersArriveIntact)
{
    Receiver r;
    const modHTTP::RequestAnswer answer
        = send(&r, 3, annaParams() + QStringLiteral("&Version=") + modHTTP::EncodeValue(QStringLiteral("1.0|x y")));
    EXPECT_TRUE(answer.delivered);
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer.body, QStringLiteral("100"));
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::None);
    const QJsonObject params = requestTo(QStringLiteral("/FV_Kunden_Status.jsp")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(params.value(QStringLiteral("Password")).toString(), FormsServerProcess::annaPassword());
    EXPECT_EQ(params.value(QStringLiteral("Version")).toString(), QStringLiteral("1.0|x y"));
}

// A plain http base is refused before any connection is made: a Transfer failure, no path reached,
// an empty body and one "Internet-Fehler" box with number 35937.
TEST_F(ServerRequestTest, PlainHttpBaseIsRefused)
{
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("http://127.0.0.1:%1").arg(server().httpPort()));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    EXPECT_FALSE(answer.delivered);
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_TRUE(answer.body.isEmpty());
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Internet-Fehler"));
    EXPECT_EQ(prompt->shown().at(0).text,
              QStringLiteral("Sicherheitsüberprüfung nicht erfolgreich\r\n\r\nFehler-Nummer: 35937"));
}

// keyword is what the server answers; title, icon and question describe the box expected; shown
// says whether any box appears at all.
struct KeywordCase {
    QString keyword;
    QString title;
    int icon;
    bool question;
    bool shown;
};

// An empty title shows the program's name.
class KeywordTest : public ServerTest, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(KeywordTest, ShowsItsMessageAndLogs)
{
    const KeywordCase& c = GetParam();
    // Makes the server answer the next kind-3 request with this error keyword instead of a status.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), c.keyword);
    prompt->answer(vbNo);
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_TRUE(answer.delivered);
    EXPECT_TRUE(answer.body.isEmpty());
    // A keyword answer arrives (delivered) yet counts as Rejected, with the keyword kept
    // lower-cased, so "WrongPassword" becomes "wrongpassword".
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Rejected);
    EXPECT_EQ(answer.errorKeyword, c.keyword.toLower());
    EXPECT_FALSE(answer.acceptedAs(RequestKind::CustomerStatus));
    // Every rejection logs the user out once, whichever keyword caused it.
    EXPECT_EQ(surface->logouts, 1);
    ASSERT_EQ(prompt->shown().size(), c.shown ? 1 : 0);
    // question is true exactly when the box has Yes and No buttons.
    if (c.shown) {
        const platform::PromptRequest& p = prompt->shown().at(0);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.icon(), c.icon);
        EXPECT_EQ(p.buttons() == platform::vbYesNo, c.question);
    }
    // Looks for a code-200 log line holding the lower-cased keyword and kind 3 in E.
    bool logged = false;
    for (const LogLine& l : log)
        logged = logged || (l.code == 200 && l.text == c.keyword.toLower() && l.E == 3);
    // The four server-status questions end without the log entry.
    EXPECT_EQ(logged, !c.question);
}

// Mixed case in "WrongPassword" checks that keywords match without regard to case; "0815" gets the
// same title and icon as "userlockedout", and "nologo" is rejected without any box.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordTest,
    ::testing::Values(
        KeywordCase { QStringLiteral("noconnection"), QStringLiteral("Fehler bei der Datenübertragung"), platform::vbQuestion, true, true },
        KeywordCase { QStringLiteral("dberror"), QStringLiteral("Fehler bei der Datenübertragung"), platform::vbQuestion, true, true },
        KeywordCase { QStringLiteral("WrongPassword"), QStringLiteral("Fehler bei der Anmeldung"), platform::vbExclamation, false, true },
        KeywordCase { QStringLiteral("userlockedout"), QStringLiteral("Ferrovant"), platform::vbCritical, false, true },
        KeywordCase { QStringLiteral("documentstatuserror"), QStringLiteral("Fehler beim Kauf"), platform::vbInformation, false, true },
        KeywordCase { QStringLiteral("syntax"), QStringLiteral("Serverfehler"), platform::vbCritical, false, true },
        KeywordCase { QStringLiteral("0815"), QStringLiteral("Ferrovant"), platform::vbCritical, false, true },
        KeywordCase { QStringLiteral("nologo"), QString(), 0, false, false }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.keyword); });

// "wrongdata" raises the server-status question; answering Yes must open exactly the page held in
// configuration item 47.
TEST_F(ServerRequestTest, ServerStatusQuestionYesOpensTheStatusPage)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongdata"));
    prompt->answer(vbYes);
    Receiver r;
    send(&r, 3, annaParams());
    EXPECT_EQ(webPages, QStringList { server().configItems().value(47) });
    EXPECT_TRUE(prompt->shown().at(0).text.endsWith(QStringLiteral("Möchten Sie sicherheitshalber den Serverstatus abfragen?")));
}

// With three attempts left, each "wrongpassword" rejection counts one down: the texts say 2, then
// 1, and the third box is critical and tells the user to wait before the next login.
TEST_F(ServerRequestTest, LoginAttemptsCountDownInTheMessages)
{
    modDefinitions::LoginAttempts = 3;
    for (int i = 0; i < 3; ++i) {
        server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
        Receiver r;
        send(&r, 3, annaParams());
    }
    const QStringList texts = prompt->texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts.at(0).endsWith(QStringLiteral("Sie haben noch 2 Versuche frei, um sich anzumelden.")));
    EXPECT_TRUE(texts.at(1).endsWith(QStringLiteral("Sie haben noch 1 Versuche frei, um sich anzumelden.")));
    EXPECT_TRUE(texts.at(2).endsWith(QStringLiteral("bevor Sie sich erneut anmelden.")));
    EXPECT_EQ(prompt->shown().at(2).icon(), platform::vbCritical);
}

// "noEntry" for kind 9 and a raw "DocumentStatusError" for kind 4 are handed over as ordinary
// bodies with no box, unlike the keyword answers above.
TEST_F(ServerRequestTest, NoEntryAndDocumentStatusErrorAreDelivered)
{
    Receiver r;
    const modHTTP::RequestAnswer status = send(&r, 9, annaParams() + QStringLiteral("&ID_Verlag=77"));
    EXPECT_TRUE(status.delivered);
    EXPECT_EQ(status.body, QStringLiteral("noEntry"));
    server().scriptNext(QStringLiteral("4"), QStringLiteral("raw"), QStringLiteral("DocumentStatusError"));
    const modHTTP::RequestAnswer purchase = send(&r, 4, annaParams());
    EXPECT_TRUE(purchase.delivered);
    EXPECT_EQ(purchase.body, QStringLiteral("DocumentStatusError"));
    EXPECT_TRUE(prompt->shown().isEmpty());
}

// An HTML error page with status 500 arrives but is not accepted: empty body, a failed answer and
// one box opening with "Unbekannter Fehler.".
TEST_F(ServerRequestTest, ErrorPageOfStatus500IsAnUnknownAnswer)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("status"),
                        QStringLiteral("<html><body><h1>HTTP Status 500 - Fehler</h1></body></html>"), 500);
    prompt->answer(vbNo);
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_TRUE(answer.delivered);
    EXPECT_TRUE(answer.body.isEmpty());
    EXPECT_TRUE(answer.failed());
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_TRUE(prompt->shown().at(0).text.startsWith(QStringLiteral("Unbekannter Fehler.")));
}

TEST_F(ServerRequestTest, AnswerTricklingInByteByByte_EndsAtTheDeadlineWithTheTimeOutBox)
{
    // A byte a second never lets the two-second transfer time-out run out;
    // the answer would take half a minute.
    SystemData.Add(QVariant::fromValue(qint16(2)), 31);
    // Thirty bytes, one every 1000 ms, each arrival restarting the transfer time-out.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("trickle"), QString(30, QLatin1Char('x')), 200, 1000);
    Receiver r;
    QElapsedTimer t;
    t.start();
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    // The overall deadline grows with the time-out: 2000 ms times DeadlineFactor.
    const qint64 deadline = 2000LL * RequestTransport::DeadlineFactor;
    // The deadline is a coarse timer: it may come up to a twentieth early.
    EXPECT_GE(t.elapsed(), deadline * 19 / 20 - 100);
    EXPECT_LT(t.elapsed(), deadline + 3000);
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    // Running into the deadline counts as a connection failure and clears RequestActive.
    EXPECT_TRUE(answer.connectionFailed);
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Keine Antwort"));
    EXPECT_TRUE(prompt->shown().at(0).text.contains(QStringLiteral("Fehler-Nummer: 35761")));
    EXPECT_FALSE(modDefinitions::RequestActive);
}

// A one-second time-out against a server that waits 2.5 s before answering.
TEST_F(ServerRequestTest, TimeOut_ShowsOneBoxAndLeavesTheRequesterToItsCaller)
{
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 2500);
    // Heap requester watched by a QPointer, so that a deletion by the layer would be noticed.
    auto* r = new Receiver;
    QPointer<Receiver> watch(r);
    const modHTTP::RequestAnswer answer = send(r, 3, annaParams());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    // One failure, one box: the time-out's own, which names the fetch's error.
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Keine Antwort"));
    EXPECT_EQ(prompt->shown().at(0).icon(), platform::vbExclamation);
    EXPECT_TRUE(prompt->shown().at(0).text.contains(QStringLiteral("Fehler-Nummer: 35761")));
    EXPECT_EQ(modDefinitions::LastInetErrorText(),
              QStringLiteral("Die Zeit für diese Abfrage ist abgelaufen\r\n\r\nFehler-Nummer: 35761"));
    EXPECT_FALSE(modDefinitions::RequestActive);
    EXPECT_FALSE(answer.delivered);
    EXPECT_TRUE(answer.connectionFailed);
    // The layer leaves the window to its caller, the main window or any other.
    flushDeletes();
    ASSERT_TRUE(watch);
    EXPECT_FALSE(r->closed);
    delete r;
}

// A rejection by keyword sets Rejected but leaves connectionFailed false; only transfer problems
// set that flag.
TEST_F(ServerRequestTest, ARefusalByTheServerIsNoConnectionFailure)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Rejected);
    EXPECT_FALSE(answer.connectionFailed);
}

// A window closed by the user while its request waits: what goes wrong
// afterwards is written to the log, never shown over whatever the user does now.
struct LateCase {
    // Used by fvtest::CaseName for the case's test name.
    const char* name;
    bool shown;       ///< the window is on screen when the request goes out
    bool firstRun;    ///< the run's first request: news and configuration go first
    bool deleteIt;    ///< deleted instead of hidden
    bool boxExpected; ///< the time-out is shown
};

class LateFailureTest : public ServerTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateFailureTest, BelongsToItsWindowOrGoesToTheLog)
{
    const LateCase& c = GetParam();
    // One-second time-out; the first-run flag is set from the case.
    SystemData.Add(QVariant::fromValue(qint16(1)), 31);
    modDefinitions::FirstRequestDone = !c.firstRun;
    // The configuration (first run) or the request itself hangs past the time-out.
    server().scriptNext(c.firstRun ? QStringLiteral("999") : QStringLiteral("3"), QStringLiteral("delay"), QString(), 200,
                        2500);
    // Answers the news box of a first run; the later filter drops that box from the titles.
    prompt->answer(vbNo); // the form news offer of a first run
    // A plain widget is the requester; watch tracks whether the timer below deleted it.
    auto* window = new QWidget;
    QPointer<QWidget> watch(window);
    if (c.shown)
        window->show();
    // After 300 ms, while the request still waits, the window is deleted or hidden; the lambda
    // captures c and window by reference, which outlive the send.
    QTimer::singleShot(300, [&] {
        if (c.deleteIt)
            delete window;
        else
            window->hide();
    });
    const modHTTP::RequestAnswer answer = send(window, 3, annaParams());
    EXPECT_TRUE(answer.failed());
    // Titles other than the news offer, so only failure boxes are compared.
    QStringList titles;
    for (const platform::PromptRequest& p : prompt->shown()) {
        if (p.title != QStringLiteral("WICHTIGE FORMULARÄNDERUNGEN!"))
            titles << p.title;
    }
    if (c.boxExpected) {
        EXPECT_EQ(titles, QStringList {QStringLiteral("Keine Antwort")});
    } else {
        EXPECT_TRUE(titles.isEmpty()) << titles.join(QStringLiteral(" | ")).toStdString();
        // Without a box the failure must reach the debug output with its "after its window was
        // closed" note.
        EXPECT_TRUE(debugOutput.join(QLatin1Char('\n')).contains(QStringLiteral("after its window was closed")))
            << debugOutput.join(QLatin1Char('\n')).toStdString();
    }
    // A first run whose window went meanwhile does not send its own request any more.
    if (c.firstRun && !c.boxExpected) {
        EXPECT_FALSE(paths().contains(QStringLiteral("/FV_Kunden_Status.jsp")));
        EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Cancelled);
    }
    // Deletes the window if the timer left it; watch is null after a deletion, and deleting null
    // does nothing.
    delete watch.data();
}

// Only the window that was never shown still gets the time-out box; a shown window closed or
// deleted during the wait sends its failure to the log.
INSTANTIATE_TEST_SUITE_P(Windows, LateFailureTest,
                         ::testing::ValuesIn(std::vector<LateCase> {
                             {"ClosedDuringTheWait", true, false, false, false},
                             {"DeletedDuringTheWait", true, false, true, false},
                             {"ClosedWhileTheConfigurationWaits", true, true, false, false},
                             {"NeverShownAsTheAutomaticUpdate", false, false, false, true},
                         }),
                         fvtest::CaseName {});

// First run against a refused port: SystemData is cleared and refilled so that the configuration
// (item 12) and news (item 400) addresses, as well as the https base, point at port 1, with a
// five-second time-out.
TEST_F(ServerRequestTest, FirstRequestWithTheServerUnreachable_ShowsOneBoxAndSendsNothingMore)
{
    modDefinitions::FirstRequestDone = false;
    const QString refused = QStringLiteral("http://127.0.0.1:1");
    SystemData.Clear();
    SystemData.Add(refused + QStringLiteral("/FerConf/fvconfig.dat"), 12);
    SystemData.Add(refused + QStringLiteral("/news/_/formnews.htm"), 400);
    SystemData.Add(QVariant::fromValue(qint16(5)), 31);
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_TRUE(answer.connectionFailed);
    EXPECT_FALSE(answer.delivered);
    // One unreachable server, one box, not one for each of the layer's first requests and the user's own.
    EXPECT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(modDefinitions::RequestActive);
}

// A refused port reports 35751 in a single box whose text is compared whole, with no connection
// question.
TEST_F(ServerRequestTest, RefusedPort_Reports35751WithoutConnectionQuestion)
{
    modFileOperationsPart2::ServerAddressWrite::set(QStringLiteral("https://127.0.0.1:1"));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    EXPECT_TRUE(answer.connectionFailed);
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).text,
              QStringLiteral("Verbindung zum Webserver ist blockiert konnte nicht hergestellt werden\r\n\r\nFehler-Nummer: 35751"));
}

TEST_F(ServerRequestTest, CertificateOfAnotherCa_Reports35935)
{
    // Trusting a different CA makes the server's certificate fail the check, so the request never
    // reaches a page.
    FormsServerProcess::trustCa(FormsServerProcess::otherCaFile());
    // Yes to the connection-error question opens the status page, counted in surface->statusPages.
    prompt->answer(vbYes); // the connection-error question
    Receiver r;
    send(&r, 3, annaParams());
    // The question is the failure's one box; the fetch's text is kept for the next time-out's box.
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Verbindungsfehler (12045)"));
    EXPECT_EQ(surface->statusPages, 1);
    EXPECT_EQ(modDefinitions::LastInetErrorText(), QStringLiteral("Ungültiges Zertifikat\r\n\r\nFehler-Nummer: 35935"));
    EXPECT_TRUE(paths().isEmpty());
}

TEST_F(ServerRequestTest, ExpiredCertificate_Reports35936)
{
    // A second server process with an expired certificate; the ASSERT stops the test if it failed
    // to start, printing its error.
    const FormsServerProcess expired(FormsServerProcess::defaultSeed(), QString(),
                                     FormsServerProcess::Certificate::Expired);
    ASSERT_TRUE(expired.running()) << expired.error().toStdString();
    modFileOperationsPart2::ServerAddressWrite::set(expired.httpsBase());
    Receiver r;
    send(&r, 3, annaParams());
    ASSERT_EQ(prompt->shown().size(), 1); // a certificate date is reported by the fetch alone
    EXPECT_EQ(prompt->shown().at(0).text, QStringLiteral("Abgelaufenes Zertifikat\r\n\r\nFehler-Nummer: 35936"));
}

TEST_F(ServerRequestTest, CutConnection_Reports35796)
{
    // "drop" makes the server cut the connection of the next kind-3 request; vbNo declines the
    // resulting connection question.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("drop"));
    prompt->answer(vbNo);
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_TRUE(answer.connectionFailed);
    ASSERT_EQ(prompt->shown().size(), 1) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Verbindungsfehler (12030)"));
    EXPECT_TRUE(modDefinitions::LastInetErrorText().endsWith(QStringLiteral("Fehler-Nummer: 35796")))
        << modDefinitions::LastInetErrorText().toStdString();
}

// Two requests in a row: the second, with bad credentials, is rejected while the first answer,
// already returned, stays unchanged.
TEST_F(ServerRequestTest, EachRequestKeepsItsOwnAnswer)
{
    Receiver r;
    const modHTTP::RequestAnswer outer = send(&r, 3, annaParams());
    prompt->answer(vbNo);
    // The next request, sent with the first answer in hand, is refused.
    const modHTTP::RequestAnswer inner
        = modHTTP::Send(&r, RequestKind::CustomerData, valuesOf(QStringLiteral("Username=nobody&Password=x")));
    EXPECT_EQ(inner.failure, modHTTP::RequestAnswer::Failure::Rejected);
    EXPECT_TRUE(outer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(outer.body, QStringLiteral("100"));
    EXPECT_EQ(paths(), (QStringList { QStringLiteral("/FV_Kunden_Status.jsp"), QStringLiteral("/FV_Kunden_Daten.jsp") }));
}

// The parameter tells whether the second request comes from a window (true) or from no window
// (false).
class RequestWhileAnotherWaits : public ServerRequestTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RequestWhileAnotherWaits, IsRefusedAndAWindowsCommandSaysSoInOneLine)
{
    const bool fromAWindow = GetParam();
    // The first request waits 400 ms at the server; at 100 ms a second Send runs while it is still
    // active and must be refused.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 400);
    Receiver first, second;
    modHTTP::RequestAnswer refused;
    QTimer::singleShot(100, [&] {
        refused = modHTTP::Send(fromAWindow ? &second : nullptr, RequestKind::CustomerData, valuesOf(annaParams()));
    });
    const modHTTP::RequestAnswer answer = send(&first, 3, annaParams());
    EXPECT_EQ(refused.failure, modHTTP::RequestAnswer::Failure::Refused);
    EXPECT_FALSE(refused.delivered);
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer.body, QStringLiteral("100"));
    // The refused request never reaches the server: only the first page is in paths().
    EXPECT_EQ(paths(), QStringList { QStringLiteral("/FV_Kunden_Status.jsp") });
    // A command of a window is told why nothing happens; a request of no
    // window (a timer's) goes again by itself and shows nothing.
    EXPECT_EQ(prompt->texts(), fromAWindow ? QStringList {modHTTP::RequestWaitsText()} : QStringList {});
}

INSTANTIATE_TEST_SUITE_P(Requester, RequestWhileAnotherWaits, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Window" : "NoWindow"); });

TEST_F(ServerRequestTest, OnlyTheWindowOfAWaitingRequestCanStopIt)
{
    // The owner's request waits 400 ms; at 100 ms a null requester and a foreign window try to
    // stop it, and both calls return false.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 400);
    Receiver owner, other;
    bool otherStopped = true;
    bool noneStopped = true;
    QTimer::singleShot(100, [&] {
        // A menu (no window) and another window ask to stop it: it goes on.
        noneStopped = modHTTP::StopTransfer(nullptr);
        otherStopped = modHTTP::StopTransfer(&other);
    });
    const modHTTP::RequestAnswer answer = send(&owner, 3, annaParams());
    EXPECT_FALSE(noneStopped);
    EXPECT_FALSE(otherStopped);
    // The request finishes normally with no box, as if nobody had asked.
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer.body, QStringLiteral("100"));
    EXPECT_TRUE(prompt->shown().isEmpty()) << prompt->texts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(ServerRequestTest, RequesterDestroyedMidRequestLeavesTheAnswer)
{
    // The requester is deleted 50 ms into a 300 ms wait; the answer still comes back in full,
    // since send returns it by value.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 300);
    auto* r = new Receiver;
    QTimer::singleShot(50, [r] { delete r; });
    const modHTTP::RequestAnswer answer = send(r, 3, annaParams());
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_EQ(answer.body, QStringLiteral("100"));
}

// Stopping from the owning window at 100 ms ends the request as Cancelled, not delivered, with no
// box and nothing left active.
TEST_F(ServerRequestTest, StopTransferOfItsOwnWindowGivesUpSilently)
{
    server().scriptNext(QStringLiteral("3"), QStringLiteral("delay"), QString(), 200, 500);
    Receiver r;
    QTimer::singleShot(100, [&r] { modHTTP::StopTransfer(&r); });
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Cancelled);
    EXPECT_FALSE(answer.delivered);
    EXPECT_TRUE(prompt->shown().isEmpty());
    EXPECT_FALSE(modDefinitions::RequestActive);
}

// Runs three failing paths, a rejection, a cut connection and an untrusted certificate, then
// searches every prompt text, debug line, the last error text and each log text for the password,
// its encoded form or a "Password=" key.
TEST_F(ServerRequestTest, NoPasswordInMessagesLogOrDebugOutput)
{
    const QString password = FormsServerProcess::annaPassword();
    const QString encoded = modHTTP::EncodeValue(password);
    // Failures of every path that writes or shows something.
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver a;
    send(&a, 3, annaParams());
    server().scriptNext(QStringLiteral("3"), QStringLiteral("drop"));
    // Heap requesters whose possible deferred deletion is run by flushDeletes before the texts are
    // gathered.
    auto* b = new Receiver;
    send(b, 3, annaParams());
    FormsServerProcess::trustCa(FormsServerProcess::otherCaFile());
    auto* c = new Receiver;
    send(c, 3, annaParams());
    flushDeletes();
    ASSERT_GE(prompt->shown().size(), 3);
    QStringList everything = prompt->texts() + debugOutput;
    everything << modDefinitions::LastInetErrorText();
    for (const LogLine& l : log)
        everything << l.text;
    for (const QString& s : everything) {
        EXPECT_FALSE(s.contains(password)) << s.toStdString();
        EXPECT_FALSE(s.contains(encoded)) << s.toStdString();
        EXPECT_FALSE(s.contains(QStringLiteral("Password="))) << s.toStdString();
    }
}

// Buys 3 with kind 4 and uses the returned purchase id: loading 2 with kind 5 answers "1" (3 minus
// 2), saving 1 with kind 20 answers "2" (1 plus 1), and loading 5 more is answered with the
// "umsatzanzahlerror" keyword and an empty body.
TEST_F(ServerRequestTest, PurchasesChangeTheQuota)
{
    Receiver r;
    const modHTTP::RequestAnswer bought
        = send(&r, 4, annaParams() + QStringLiteral("&ID_Formular=13&Anzahl=3&Kunden_Key=k&ID_Verlag=1"));
    ASSERT_TRUE(bought.delivered);
    const QString purchase = bought.body;
    EXPECT_EQ(send(&r, 5, annaParams() + QStringLiteral("&ID_Umsatz=") + purchase + QStringLiteral("&LoadAnzahl=2&Kunden_Key=k")).body,
              QStringLiteral("1"));
    EXPECT_EQ(send(&r, 20, annaParams() + QStringLiteral("&ID_Umsatz=") + purchase + QStringLiteral("&SaveAnzahl=1&Kunden_Key=k")).body,
              QStringLiteral("2"));
    // Declines the box the over-quota keyword raises.
    prompt->answer(vbNo);
    const modHTTP::RequestAnswer tooMany
        = send(&r, 5, annaParams() + QStringLiteral("&ID_Umsatz=") + purchase + QStringLiteral("&LoadAnzahl=5&Kunden_Key=k"));
    EXPECT_TRUE(tooMany.delivered);
    EXPECT_EQ(tooMany.body, QString());
    EXPECT_EQ(tooMany.errorKeyword, QStringLiteral("umsatzanzahlerror"));
}

} // namespace
} // namespace fvtest::server_request_test
