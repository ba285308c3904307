#include "ServerFixture.h"

#include "platform/RuntimeError.h"
#include "server/RequestTransport.h"
#include "server/modWebInternal.h"
#include "startup/ServerWiring.h"
#include "startup/modLog.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace fvtest {
namespace {

class LayerWiringTest : public ServerTest {};

TEST_F(LayerWiringTest, RealLogGetsThreeRequestLinesAndNoPassword)
{
    ServerWiring::WireServerLayer();
    QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
    modDefinitions::FirstRequestDone = false;
    prompt->answer(platform::vbNo);
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver r;
    EXPECT_EQ(send(&r, 3, annaParams()).failure, modHTTP::RequestAnswer::Failure::Rejected);
    QStringDecoder d("windows-1252");
    const QString logText = d.decode(readFile(modLog::LogFile()));
    const QStringList lines = logText.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList requests;
    for (const QString& l : lines) {
        if (l.startsWith(QStringLiteral("0100|")))
            requests << l.section(QLatin1Char('|'), 3, 3); // code, time, A, E, text
    }
    EXPECT_EQ(requests, (QStringList { QStringLiteral("998"), QStringLiteral("999"), QStringLiteral("3") }));
    EXPECT_TRUE(logText.contains(QStringLiteral("0200|")));
    EXPECT_FALSE(logText.contains(FormsServerProcess::annaPassword()));
    EXPECT_FALSE(logText.contains(QStringLiteral("Password")));
    EXPECT_NE(Downloads::downloader(), nullptr);
    Downloads::setDownloader(nullptr);
    modFileOperationsPart2::hooks() = {};
}

TEST_F(LayerWiringTest, ExceptionWhileTheAnswerIsCheckedBecomesInternetFehler)
{
    // The error keyword's log entry is written while the answer is checked.
    ServerServices::hooks().writeLog = [](qint32 code, qint32, qint32, qint32, qint32, const QString&, qint32, qint32,
                                          const QString&) {
        if (code == ServerLayer::kLogServerError)
            throw platform::RuntimeError(5, QStringLiteral("Ungültiger Prozeduraufruf"), QStringLiteral("t"));
    };
    server().scriptNext(QStringLiteral("3"), QStringLiteral("keyword"), QStringLiteral("wrongpassword"));
    Receiver r;
    const modHTTP::RequestAnswer answer = send(&r, 3, annaParams());
    ASSERT_EQ(prompt->shown().size(), 2);
    EXPECT_EQ(prompt->shown().at(0).title, QStringLiteral("Fehler bei der Anmeldung"));
    EXPECT_EQ(prompt->shown().at(1).title, QStringLiteral("Internet-Fehler"));
    EXPECT_EQ(prompt->shown().at(1).text, QStringLiteral("Ungültiger Prozeduraufruf\r\n\r\nFehler-Nummer: 5"));
    EXPECT_TRUE(answer.failed());
}

TEST_F(LayerWiringTest, AnswerAboveTheCapIsMalformed)
{
    QFile f(filesFolder() + QStringLiteral("/cap.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100000, 'a'));
    f.close();
    const RequestTransport::Result r
        = RequestTransport::fetch(QUrl(server().httpsBase() + QStringLiteral("/files/cap.bin")), 5000, 50000);
    EXPECT_EQ(r.error, 35918);
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(LayerWiringTest, ErrorTextsLoseTheQuery)
{
    const QUrl url(QStringLiteral("https://h.example/p.jsp?Username=a&Password=geheim%26x"));
    const QString text = RequestTransport::withoutQuery(
        QStringLiteral("Error transferring ") + url.toString() + QStringLiteral(" - server replied: x"), url);
    EXPECT_EQ(text, QStringLiteral("Error transferring https://h.example/p.jsp - server replied: x"));
}

TEST(DecodeAnswer, ReadsWindows1252)
{
    EXPECT_EQ(ServerLayer::decodeAnswer(QByteArray("\x80 \x9f \xfc \x81 a", 9)), QStringLiteral("€ Ÿ ü \u0081 a"));
}

} // namespace
} // namespace fvtest
