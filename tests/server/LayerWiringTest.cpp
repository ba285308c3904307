/*
 * Tests how the server layer is wired. The cases check that the real log holds request lines but
 * no password, and that exceptions raised while an answer is checked or read become
 * "Internet-Fehler" prompts. They also check that a window role nobody registered is reported by
 * name while the request goes on, and cover the transport's size cap, error texts that drop the
 * query, and Windows-1252 decoding. Requests go through the fixture's send with a Receiver and
 * scripted server replies. Results are read from the fixture's prompt, its shown list, the log and
 * the recorded fault names.
 */
#include "ServerFixture.h"

#include "datastore/TransferSign.h"
#include "platform/RuntimeError.h"
#include "server/RequestTransport.h"
#include "server/modWebInternal.h"
#include "startup/ServerWiring.h"
#include "startup/modLog.h"
#include "support/CasePrinter.h"
#include "support/WiringFaultRecorder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <functional>
#include <stdexcept>

namespace fvtest::layer_wiring_test {
namespace {

class LayerWiringTest : public ServerTest {};

// Uses the real wiring and log file rather than the recorder, so what is checked is the text the
// log actually writes for a rejected login.
TEST_F(LayerWiringTest, RealLogGetsThreeRequestLinesAndNoPassword)
{
    // Wiring leaves a downloader and configuration roles registered; they are cleared at the end
    // of the test so later tests do not inherit them.
    ServerWiring::WireServerLayer();
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    // With FirstRequestDone reset, this send is handled as the first request, which is why
    // requests 998 and 999 appear in the log before 3.
    modDefinitions::FirstRequestDone = false;
    // Declines the prompt the rejected login raises, so the request ends as Rejected instead of
    // asking again.
    prompt->answer(platform::vbNo);
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver r;
    EXPECT_EQ(send(&r, 3, annaParams()).failure, modHTTP::RequestAnswer::Failure::Rejected);
    // The log file is Windows-1252 text with CRLF line ends, so it is decoded and split that way
    // before searching.
    QStringDecoder d("windows-1252");
    const QString logText = d.decode(readFile(modLog::LogFile()));
    const QStringList lines = logText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList requests;
    for (const QString& l : lines) {
        // Only "0100|" entries are request lines; field index 3 of each holds the request number
        // compared below.
        if (l.startsWith(QStringLiteral("0100|")))
            requests << l.section(QLatin1Char('|'), 3, 3); // code, time, A, E, text
    }
    EXPECT_EQ(requests, (QStringList { QStringLiteral("998"), QStringLiteral("999"), QStringLiteral("3") }));
    EXPECT_TRUE(logText.contains(QStringLiteral("0200|")));
    // The password must not reach the log, either as its value or through a field labelled
    // "Password".
    EXPECT_FALSE(logText.contains(FormsServerProcess::annaPassword()));
    EXPECT_FALSE(logText.contains(QStringLiteral("Password")));
    EXPECT_NE(Downloads::downloader(), nullptr);
    Downloads::setDownloader(nullptr);
    platform::registerRole<modFileOperationsPart2::ConfigurationSource>(nullptr);
    platform::registerRole<modFileOperationsPart2::ConfigurationShown>(nullptr);
}

/// A log writer that fails on the error keyword's entry.
class FailingErrorLog final : public ServerServicesRecorder {
public:
    using ServerServicesRecorder::ServerServicesRecorder;
    // Throws run-time error 5 only for the server-error entry and ignores every other entry, so
    // only the error keyword's path fails.
    void writeLog(qint32 code, qint32, qint32, qint32, qint32, const QString&, qint32, qint32, const QString&) override
    {
        if (code == ServerLayer::kLogServerError)
            throw platform::RuntimeError(5, QStringLiteral("Ungültiger Prozeduraufruf"), QStringLiteral("t"));
    }
};

TEST_F(LayerWiringTest, ExceptionWhileTheAnswerIsCheckedBecomesInternetFehler)
{
    // The error keyword's log entry is written while the answer is checked.
    FailingErrorLog failing(log, webPages, browsers, *surface);
    // Swaps the failing writer in as the services role for this test's scope only.
    const platform::RegisteredRoles<ServerServices::Services> failingLog(&failing);
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    // The first prompt is the login failure itself; the second comes from the thrown error, its
    // text followed by a blank line and "Fehler-Nummer: 5".
    ASSERT_EQ(prompt->shown().size(), 2);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Fehler bei der Anmeldung"));
    EXPECT_EQ(prompt->shown().at(1).title, QStringLiteral("Internet-Fehler"));
    EXPECT_EQ(prompt->shown().at(1).text, QStringLiteral("Ungültiger Prozeduraufruf\r\n\r\nFehler-Nummer: 5"));
    EXPECT_TRUE(answer.failed());
}

using fvtest::PrintTo;

// Declared ahead because the case struct's callback takes the fixture by reference.
class UnwiredWindowHook;

// One parameter of the unwired-hook suite; name feeds the case printer's test name.
struct UnwiredHookCase {
    const char* name;
    /// Unsets the hook and runs what reaches it.
    std::function<void(UnwiredWindowHook&, Receiver&)> run;
    // Fault names expected in the order they are reported, duplicates included.
    QStringList reported;
};

// The using-declarations make the fixture helpers public so the case lambdas, which are not
// members, can call them.
class UnwiredWindowHook : public ServerTest, public ::testing::WithParamInterface<UnwiredHookCase> {
public:
    using ServerTest::annaParams;
    using ServerTest::prompt;
    using ServerTest::send;
    using ServerTest::server;
};

// What the layer shows in the window goes through roles; one nobody registered
// is a wiring fault, reported by its name, and the request goes on without it.
TEST_P(UnwiredWindowHook, IsReportedByNameAndTheRequestGoesOn)
{
    // Fault names are collected only while this recorder lives and are read back through the
    // static names().
    const WiringFaultRecorder faults;
    Receiver r;
    GetParam().run(*this, r);
    EXPECT_EQ(WiringFaultRecorder::names(), GetParam().reported);
}

// Transfer sign is expected twice, so one customer-status request reaches the missing TransferSign
// role two times and is still accepted.
const UnwiredHookCase kUnwiredHooks[] = {
    {"transfer sign",
     [](UnwiredWindowHook& self, Receiver& r) {
         // The cast picks the pointer form of the scoped registration, so the role is empty only
         // inside this lambda.
         const platform::RegisteredRoles<TransferSign::Sign> none(static_cast<TransferSign::Sign*>(nullptr));
         EXPECT_TRUE(self.send(&r, 3, self.annaParams()).acceptedAs(RequestKind::CustomerStatus));
     },
     {QStringLiteral("TransferSign"), QStringLiteral("TransferSign")}},
    {"login ended",
     [](UnwiredWindowHook& self, Receiver& r) {
         // Registering nullptr removes the Window role; the scripted rejection still has to finish
         // as Rejected.
         platform::registerRole<ServerServices::Window>(nullptr);
         self.server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
         self.prompt->answer(platform::vbNo);
         EXPECT_EQ(self.send(&r, 3, self.annaParams()).failure, modHTTP::RequestAnswer::Failure::Rejected);
     },
     {QStringLiteral("ServerServices::Window")}},
    {"server status",
     [](UnwiredWindowHook& self, Receiver& r) {
         platform::registerRole<ServerServices::Window>(nullptr);
         // Trusting a different CA makes the connection fail, which leads to the server-status
         // display that needs the window.
         FormsServerProcess::trustCa(FormsServerProcess::otherCaFile());
         self.prompt->answer(platform::vbYes);
         EXPECT_TRUE(self.send(&r, 3, self.annaParams()).connectionFailed);
     },
     {QStringLiteral("ServerServices::Window")}},
    {"ads panel",
     [](UnwiredWindowHook& self, Receiver&) {
         platform::registerRole<ServerServices::Window>(nullptr);
         // Gives the ads file address a SystemData entry so the panel refresh below goes as far as
         // the window.
         SystemData.Add(self.server().httpsBase() + QStringLiteral("/files/ads/def.txt"), 302);
         modHTTP::RefreshAdsPanel(false);
     },
     {QStringLiteral("ServerServices::Window")}},
};

INSTANTIATE_TEST_SUITE_P(Hooks, UnwiredWindowHook, ::testing::ValuesIn(kUnwiredHooks), fvtest::CaseName {});

// text is the exact message expected both in the prompt and in LastInetErrorText.
struct ReadFailureCase {
    const char* name;
    std::function<void()> read;
    QString text;
};

class AnswerReadFailure : public ServerTest, public ::testing::WithParamInterface<ReadFailureCase> {};

// A window's reading of an answer that fails is an "Internet-Fehler" of its
// own number, and the answer no longer counts as taken.
TEST_P(AnswerReadFailure, BecomesInternetFehlerAndFailsTheAnswer)
{
    const ReadFailureCase& c = GetParam();
    Receiver r;
    // The answer must first be accepted so the test shows that a failed read takes that acceptance
    // back.
    modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    ASSERT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    // ReadAnswer returns false when the callback throws and turns the answer into a Transfer
    // failure.
    EXPECT_FALSE(modHTTP::ReadAnswer(answer, c.read));
    EXPECT_EQ(answer.failure, modHTTP::RequestAnswer::Failure::Transfer);
    EXPECT_FALSE(answer.acceptedAs(RequestKind::CustomerStatus));
    ASSERT_EQ(prompt->shown().size(), 1);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Internet-Fehler"));
    EXPECT_EQ(prompt->shown().at(0).text, c.text);
    EXPECT_EQ(modDefinitions::LastInetErrorText(), c.text);
}

// A RuntimeError keeps its own number (5); any other std exception is shown under number 51.
const ReadFailureCase kReadFailures[] = {
    {"run-time error keeps its number",
     [] { throw platform::RuntimeError(5, QStringLiteral("Ungültiger Prozeduraufruf"), QStringLiteral("t")); },
     QStringLiteral("Ungültiger Prozeduraufruf\r\n\r\nFehler-Nummer: 5")},
    {"other exception is 51", [] { throw std::runtime_error("kaputt"); }, QStringLiteral("kaputt\r\n\r\nFehler-Nummer: 51")},
};

INSTANTIATE_TEST_SUITE_P(Reads, AnswerReadFailure, ::testing::ValuesIn(kReadFailures), fvtest::CaseName{});

TEST_F(LayerWiringTest, AnswerReadWithoutErrorLeavesTheAnswer)
{
    Receiver r;
    modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    QString read;
    // A callback that does not throw makes ReadAnswer return true and leaves the answer accepted;
    // the scripted body here is "100".
    EXPECT_TRUE(modHTTP::ReadAnswer(answer, [&] { read = answer.body; }));
    EXPECT_EQ(read, QStringLiteral("100"));
    EXPECT_TRUE(answer.acceptedAs(RequestKind::CustomerStatus));
    EXPECT_TRUE(prompt->shown().isEmpty());
}

TEST_F(LayerWiringTest, AnswerAboveTheCapIsMalformed)
{
    // 100000 bytes is twice the 50000 cap passed to fetch.
    QFile f(filesFolder() + QStringLiteral("/cap.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, 'a'));
    f.close();
    const RequestTransport::Result r
        = RequestTransport::fetch(QUrl(server().httpsBase() + QStringLiteral("/files/cap.bin")), 5000, 50000);
    // Going over the cap yields error 35918 and drops the whole body, not a truncated part.
    EXPECT_EQ(r.error, 35918);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(LayerWiringTest, ErrorTextsLoseTheQuery)
{
    // The query carries an encoded password, so leaving it out of error texts keeps it off screen
    // and out of the log.
    const QUrl url(QStringLiteral("https://h.example/p.jsp?Username=a&Password=geheim%26x"));
    const QString text = RequestTransport::withoutQuery(
        QStringLiteral("Error transferring ") + url.toString() + QStringLiteral(" - server replied: x"), url);
    EXPECT_EQ(text, QStringLiteral("Error transferring https://h.example/p.jsp - server replied: x"));
}

TEST(DecodeAnswer, ReadsWindows1252)
{
    // 0x80 and 0x9F map to the Windows-1252 characters, 0xFC to ü, and the unassigned 0x81 passes
    // through as U+0081.
    EXPECT_EQ(ServerLayer::decodeAnswer(QByteArray("\x80 \x9f \xfc \x81 a", 9)), QStringLiteral("€ Ÿ ü \u0081 a"));
}

} // namespace
} // namespace fvtest::layer_wiring_test
