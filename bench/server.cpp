// The request layer against the test forms server process.
// (a) 1,000 kind-21 requests through modHTTP::ServerRequest against 1,000 plain
//     GETs of the same address on the same network access; goal at most 1.5x.
// (b) a 5,000-record kind-14 answer (about 1 MB): transfer, answer check, reader
//     and sort against the plain transfer of the same bytes; goal at most 2x,
//     peak resident memory growth at most 32 MiB.
#include "datastore/ProgramState.h"
#include "datastore/ServerAddressWrite.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/RunObjects.h"
#include "server/RequestTransport.h"
#include "server/ServerRecords.h"
#include "server/modHTTP.h"
#include "server/modWeb.h"
#include "server/modWebInternal.h"
#include "support/FormsServerProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Returns the number after `field` in /proc/self/status, in kB, or -1 when the file cannot be
// opened or the field is missing. The prefix is cut by its own length, colon included, so both
// "VmRSS:" and "VmHWM:" work.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes the kernel reset VmHWM to the current resident size, so a later
// peak belongs to what ran after the reset. If the file cannot be opened, VmHWM keeps the peak
// since the process began.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void pointAt(const fvtest::FormsServerProcess& server)
{
    SystemData.Clear();
    const QMap<int, QString> items = server.configItems();
    for (auto it = items.begin(); it != items.end(); ++it)
        SystemData.Add(it.value(), it.key());
    SystemData.Add(QVariant::fromValue(qint16(30)), 31);
    modFileOperationsPart2::ServerAddressWrite::set(server.httpsBase());
    modDefinitions::FirstRequestDone = true;
}

// Plain GETs on the layer's network access manager: no settings read, no
// time-out, no size watch; the reply read whole.
double plainGets(const QUrl& url, int n, qint64* bytes = nullptr)
{
    // The test server's CA is added to this request's own configuration so the plain GET can
    // verify its certificate. Switching off HTTP/2 makes these GETs use HTTP/1.1.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(fvtest::FormsServerProcess::caFile()));
    QNetworkRequest request(url);
    request.setSslConfiguration(ssl);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        QNetworkReply* reply = RequestTransport::manager().get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished has already emitted finished, so entering the loop
        // then would leave it with nothing to end it.
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            std::fprintf(stderr, "plain GET failed: %d\n", int(reply->error()));
        // Only the last reply's size is kept; part (b) reads it to report the answer's length.
        if (bytes)
            *bytes = body.size();
        delete reply;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// Extends the default seed with `forms` records of 21 text fields each. The form number is
// scattered as in the reader bench: i = 1 of 5,000 gives "F-02919". The information field holds a
// backslash and an n as two characters, not a line break, and insert replaces any forms list
// already in the seed.
QJsonObject bigSeed(int forms)
{
    QJsonObject seed = fvtest::FormsServerProcess::defaultSeed();
    QJsonArray list;
    for (int i = 0; i < forms; ++i) {
        const QString n = QString::number(i);
        list.append(QJsonObject { { QStringLiteral("fields"),
                                    QJsonArray { QString::number(1000 + i), QStringLiteral("1"),
                                                 QStringLiteral("F-%1").arg((i * 7919) % forms, 5, 10, QLatin1Char('0')),
                                                 QStringLiteral("3"), QStringLiteral("Formular Nummer ") + n + QStringLiteral(" für Anträge"),
                                                 QStringLiteral("Information\\nzum Formular ") + n, QStringLiteral("12.50"),
                                                 QStringLiteral("2008-01-01 00:00:00"), QString(), QStringLiteral("2009-02-03 04:05:06"),
                                                 QStringLiteral("2008-01-01 00:00:00"), QStringLiteral("2010-01-01"), QStringLiteral("1"),
                                                 QStringLiteral("info/seite") + n + QStringLiteral(".htm"),
                                                 QStringLiteral("Neu  in Version 3"), QStringLiteral("100"), QStringLiteral("0"),
                                                 QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0") } } });
    }
    seed.insert(QStringLiteral("forms"), list);
    return seed;
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the layer reads any settings, so its settings and data files land in the
    // temporary folder, which is removed when `home` goes out of scope.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    fvtest::FormsServerProcess::trustCa(fvtest::FormsServerProcess::caFile());
    IssuerNumber = 1;

    // (a) small requests
    {
        fvtest::FormsServerProcess server;
        if (!server.running()) {
            std::fprintf(stderr, "test server: %s\n", qPrintable(server.error()));
            return 1;
        }
        pointAt(server);
        const QUrl url(server.httpsBase() + QStringLiteral("/FV_ServerTime.jsp?xxx=yct6otbaljidumufrj7d"));
        constexpr int n = 1000;
        // Twenty untimed GETs set up the connection before any block is measured.
        plainGets(url, 20); // warm the connection and TLS session
        QObject r;
        bool lastFailed = false;
        double best = 1e18, bestPlain = 1e18;
        // The machine is shared: alternate both ways in blocks of 100 and keep
        // the best block of each, scaled to 1000.
        for (int round = 0; round < 30; ++round) {
            // Each block has 100 requests and is scaled by 10, so a 42 ms block counts as 420 ms
            // for 1,000. Each side keeps its own minimum, so the two minima can come from
            // different rounds.
            const double plain = plainGets(url, n / 10) * 10;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n / 10; ++i)
                lastFailed = modHTTP::Send(&r, RequestKind::ServerTime).failed();
            const double layered = double(t.nsecsElapsed()) / 1e6 * 10;
            best = std::min(best, layered);
            bestPlain = std::min(bestPlain, plain);
        }
        {
            QElapsedTimer t;
            t.start();
            // Timed once rather than in blocks: 1,000 fetches with 30000 and a size limit of 16 <<
            // 20 = 16,777,216 bytes.
            for (int i = 0; i < n; ++i)
                RequestTransport::fetch(url, 30000, 16LL << 20);
            std::printf("    of which the transport (settings, time-out, size watch): %.1f ms for %d fetches\n",
                        double(t.nsecsElapsed()) / 1e6, n);
        }
        std::printf("(a) 1000 kind-21 requests: modHTTP::Send %.1f ms, plain GET %.1f ms, ratio %.2f (goal <= 1.5)\n",
                    best, bestPlain, best / bestPlain);
        if (lastFailed)
            std::printf("    (the last request failed)\n");
    }

    // (b) the large forms list
    {
        fvtest::FormsServerProcess server(bigSeed(5000));
        if (!server.running()) {
            std::fprintf(stderr, "test server: %s\n", qPrintable(server.error()));
            return 1;
        }
        pointAt(server);
        // Built once: the same values feed the plain address below and every Send.
        const modHTTP::RequestValues values = modHTTP::RequestValues()
                                                  .add(QStringLiteral("Date"), QStringLiteral("2008-01-01 00:00:00"))
                                                  .add(QStringLiteral("ID_Verlag"), 1);
        const QString params = values.query();
        const QUrl url(RequestKinds::pageAddress(14, server.httpsBase(), params, 1));
        qint64 bytes = 0;
        // Two untimed GETs warm the connection and record the answer's byte count for the report.
        plainGets(url, 2, &bytes);
        double best = 1e18, bestPlain = 1e18;
        long growth = 0;
        qsizetype records = 0;
        for (int round = 0; round < 15; ++round) {
            bestPlain = std::min(bestPlain, plainGets(url, 1));
            QObject r;
            QList<ServerFormRecord> list;
            // Growth is the peak after the request minus the resident size before it: VmRSS is
            // read, VmHWM is reset to the current size, and VmHWM is read again afterwards. The
            // largest growth over the 15 rounds is reported.
            const long before = statusKiB("VmRSS:");
            resetPeak();
            QElapsedTimer t;
            t.start();
            const modHTTP::RequestAnswer answer = modHTTP::Send(&r, RequestKind::Documents, values);
            // An undelivered answer leaves the round timing the request alone and the list empty.
            if (answer.delivered)
                ServerRecords::SplitFormDataToArray(answer.body, list);
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
            growth = std::max(growth, statusKiB("VmHWM:") - before);
            // records keeps the count from the last round only.
            records = list.size();
        }
        {
            // Where the time goes: check and reader on the same bytes, without the transfer.
            const RequestTransport::Result raw = RequestTransport::fetch(url, 30000, 64LL << 20);
            QElapsedTimer t;
            t.start();
            const QString text = ServerLayer::decodeAnswer(raw.body);
            const modWeb::AnswerVerdict v = modWeb::CheckAnswer(
                modWeb::NormaliseAnswerStart(text, modHTTP::GetExpectedAnswerToken(14), modHTTP::GetExpectedAnswerToken(8)),
                14, modHTTP::GetExpectedAnswerToken(14));
            const double check = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            QList<ServerFormRecord> list;
            ServerRecords::SplitFormDataToArray(v.data, list);
            const double reader = double(t.nsecsElapsed()) / 1e6;
            std::printf("    decode and check %.1f ms, reader and sort %.1f ms\n", check, reader);
        }
        // The ratio divides the best layered round by the best plain transfer, and growth is
        // converted from KiB to MiB. No goal is tested here, and main returns 0.
        std::printf("(b) kind-14 answer of %lld bytes, %lld records: request+check+reader+sort %.1f ms, plain transfer "
                    "%.1f ms, ratio %.2f (goal <= 2); peak RSS growth %.1f MiB (goal <= 32)\n",
                    qint64(bytes), qint64(records), best, bestPlain, best / bestPlain, double(growth) / 1024.0);
    }
    return 0;
}
