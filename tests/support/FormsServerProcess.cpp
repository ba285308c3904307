/*
 * Runs the test forms server as a child process and talks to it. A set of openssl certificates is
 * built once per program and shared by every instance. The constructor writes the seed to a
 * private temp folder, starts the server with a certificate and key, and reads its ready line to
 * learn both ports. Afterwards the plain-HTTP control routes script answers, read recorded
 * requests and state, and reseed or reset the server, each through one blocking GET. Until the
 * ready line has been read, both ports stay 0.
 */
#include "support/FormsServerProcess.h"

#include "platform/RegistryStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#ifndef FV_TESTSERVER_PROGRAM
#error "FV_TESTSERVER_PROGRAM must name the ferrovant-testserver program"
#endif

namespace fvtest {

namespace {

// Runs openssl in folder so relative file names land there; true only for a normal exit with code
// 0 within 30 s, so a missing binary or a hang counts as failure.
bool openssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A CA and a server certificate for 127.0.0.1 and localhost, plus a second CA
// that signed nothing of ours: made by the build, else once per test program.
struct Material {
    // Holds the fallback folder; files made in it last as long as this object, which through
    // material() is until the program ends.
    QTemporaryDir dir;
    QString folder;
    bool ok = false;
    Material()
    {
        folder = QStringLiteral(FV_TEST_CA_DIR);
        // The build's folder is used when its server, other and expired certificates all exist;
        // otherwise everything is made afresh in the temporary folder.
        ok = QFile::exists(folder + QStringLiteral("/server.pem")) && QFile::exists(folder + QStringLiteral("/other.pem"))
            && QFile::exists(folder + QStringLiteral("/expired.pem"));
        if (ok)
            return;
        folder = dir.path();
        const QString f = dir.path();
        const QStringList ec { QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes") };
        QFile ext(f + QStringLiteral("/ext.cnf"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ext.close();
        // The steps run in order and stop at the first failure: both CAs are self-signed, then one
        // request for server.key is signed twice by the test CA, valid for 2 days and with -1 days
        // for the expired variant, so either certificate pairs with the same key.
        ok = openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                         + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                         QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=Ferrovant Test CA") },
                     f)
            && openssl(QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + ec
                           + QStringList { QStringLiteral("-keyout"), QStringLiteral("other.key"), QStringLiteral("-out"),
                                           QStringLiteral("other.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                           QStringLiteral("-subj"), QStringLiteral("/CN=Another CA") },
                       f)
            && openssl(QStringList { QStringLiteral("req") } + ec
                           + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                           QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                           QStringLiteral("/CN=127.0.0.1") },
                       f)
            && openssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                         QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf") },
                       f)
            && openssl({ QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                         QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("expired.pem"),
                         QStringLiteral("-days"), QStringLiteral("-1"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf") },
                       f);
    }
    QString path(const char* name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
};

Material& material()
{
    // Function-local static: the certificates are checked or made on the first call only, and
    // later calls and instances reuse them.
    static Material m;
    return m;
}

} // namespace

FormsServerProcess::FormsServerProcess(const QJsonObject& seed, const QString& filesFolder, Certificate certificate)
{
    // Without certificates the server cannot start, so the error is set and the ports stay 0,
    // making running() false.
    if (!material().ok) {
        m_error = QStringLiteral("openssl could not make the test certificates");
        return;
    }
    // The seed goes into this object's own temporary folder, removed together with the object.
    QFile seedFile(m_dir.path() + QStringLiteral("/seed.json"));
    seedFile.open(QIODevice::WriteOnly);
    seedFile.write(QJsonDocument(seed).toJson());
    seedFile.close();

    // Only Certificate::Expired picks the expired certificate; any other value serves the valid
    // one.
    QStringList args { QStringLiteral("--cert"),
                       material().path(certificate == Certificate::Expired ? "expired.pem" : "server.pem"),
                       QStringLiteral("--key"),
                       material().path("server.key"), QStringLiteral("--seed"), seedFile.fileName() };
    if (!filesFolder.isEmpty())
        args << QStringLiteral("--files") << filesFolder;
    // Server errors go straight to the test's stderr while stdout stays captured for the ready
    // line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(FV_TESTSERVER_PROGRAM), args);
    // Generous bounds: beside a busy build the machine may take seconds to
    // schedule the new process at all, and a server that never comes up is
    // still reported, only later.
    QDeadlineTimer deadline(60000);
    // One deadline covers both steps: time spent starting is taken from the wait for the ready
    // line.
    if (!m_process.waitForStarted(int(deadline.remainingTime()))) {
        m_error = QStringLiteral("ferrovant-testserver did not start");
        return;
    }
    QByteArray line;
    // Reads until the output holds a newline, the deadline passes, or no more output comes; the
    // wait is at least 1 ms, so a deadline reaching zero between the two checks never turns into a
    // zero wait.
    while (!line.contains('\n') && !deadline.hasExpired()
           && m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
        line += m_process.readAllStandardOutput();
    // Compiled once; the first match in the collected text counts, e.g. "ready https=41001
    // http=41002" gives ports 41001 and 41002.
    static const QRegularExpression ready(QStringLiteral("ready https=(\\d+) http=(\\d+)"));
    const QRegularExpressionMatch m = ready.match(QString::fromLatin1(line));
    if (!m.hasMatch()) {
        m_error = QStringLiteral("no ready line: ") + QString::fromLatin1(line);
        return;
    }
    m_httpsPort = m.captured(1).toInt();
    m_httpPort = m.captured(2).toInt();
}

FormsServerProcess::~FormsServerProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing stdin is the server's signal to end on its own; only if it still runs after 5 s
        // is it killed and collected.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill(); // by its id, the one we started
            m_process.waitForFinished(5000);
        }
    }
}

QString FormsServerProcess::httpsBase() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_httpsPort);
}

QString FormsServerProcess::httpBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort);
}

QMap<int, QString> FormsServerProcess::configItems() const
{
    return {{12, httpsBase() + QStringLiteral("/FerConf/fvconfig.dat")},
            {20, httpsBase()},
            {400, httpsBase() + QStringLiteral("/news/_/formnews.htm")},
            {47, httpsBase() + QStringLiteral("/ServerStatus/index_window.htm")}};
}

QString FormsServerProcess::caFile()
{
    return material().path("ca.pem");
}

QString FormsServerProcess::otherCaFile()
{
    return material().path("other.pem");
}

// Writes to the machine-wide hive, creating the key first so the value has a key to go under; the
// value is the file path as text.
void FormsServerProcess::trustCa(const QString& file)
{
    namespace Store = platform::RegistryStore;
    const QString key = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager\\");
    Store::createKey(Store::HKEY_LOCAL_MACHINE, key);
    Store::setValue(Store::HKEY_LOCAL_MACHINE, key, QStringLiteral("ExtraCaCertificates"), Store::Value::fromText(file));
}

QByteArray FormsServerProcess::control(const QString& pathAndQuery)
{
    // A fresh manager per call and a local event loop running until the reply finishes make every
    // control call block; only the body comes back, with status and errors dropped.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(httpBase() + pathAndQuery)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal will not come again and exec would never
    // return.
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

void FormsServerProcess::scriptNext(const QString& kind, const QString& mode, const QString& value, int status,
                                    int delayMs)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("kind"), kind);
    q.addQueryItem(QStringLiteral("mode"), mode);
    // The value is percent-encoded before it enters the query, so characters such as "&", "#", "+"
    // or a blank cannot split it or cut the query short.
    q.addQueryItem(QStringLiteral("value"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    q.addQueryItem(QStringLiteral("status"), QString::number(status));
    q.addQueryItem(QStringLiteral("delay"), QString::number(delayMs));
    control(QStringLiteral("/control/next?") + q.query(QUrl::FullyEncoded));
}

void FormsServerProcess::scriptNth(const QString& kind, int nth, const QString& mode, const QString& value,
                                   bool apply, int status, int delayMs)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("kind"), kind);
    q.addQueryItem(QStringLiteral("mode"), mode);
    q.addQueryItem(QStringLiteral("value"), QString::fromLatin1(QUrl::toPercentEncoding(value)));
    q.addQueryItem(QStringLiteral("status"), QString::number(status));
    q.addQueryItem(QStringLiteral("delay"), QString::number(delayMs));
    // Same route as scriptNext, told apart by the extra nth and apply items; apply travels as 1 or
    // 0.
    q.addQueryItem(QStringLiteral("nth"), QString::number(nth));
    q.addQueryItem(QStringLiteral("apply"), apply ? QStringLiteral("1") : QStringLiteral("0"));
    control(QStringLiteral("/control/next?") + q.query(QUrl::FullyEncoded));
}

QJsonObject FormsServerProcess::state()
{
    // A body that is not a JSON object, such as the empty body of a failed request, yields an
    // empty object.
    return QJsonDocument::fromJson(control(QStringLiteral("/control/state"))).object();
}

void FormsServerProcess::reseed()
{
    control(QStringLiteral("/control/reseed"));
}

QJsonArray FormsServerProcess::requests()
{
    // Likewise an empty array when the body is not a JSON array.
    return QJsonDocument::fromJson(control(QStringLiteral("/control/requests"))).array();
}

void FormsServerProcess::reset()
{
    control(QStringLiteral("/control/reset"));
}

QString FormsServerProcess::annaPassword()
{
    return QStringLiteral("p&w #1%2+ü");
}

QJsonObject FormsServerProcess::defaultSeed()
{
    // Builds the 20 customer fields: positions 5 and 6 hold surname and first name, the rest
    // placeholders, e.g. position 1 is "F1".
    auto customer = [](const QString& surname, const QString& first) {
        QJsonArray a;
        for (int i = 1; i <= 20; ++i)
            a.append(i == 5 ? surname : i == 6 ? first : QStringLiteral("F%1").arg(i));
        return a;
    };
    // One form row of 21 fields: id, publisher and number first, title "Formular " plus number
    // fifth, status sixteenth; the sixth field holds a literal backslash followed by n, not a line
    // break.
    auto form = [](int id, int publisher, const QString& number, int status) {
        return QJsonObject { { QStringLiteral("fields"),
                               QJsonArray { QString::number(id), QString::number(publisher), number, QStringLiteral("2"),
                                            QStringLiteral("Formular ") + number, QStringLiteral("Info\\nzwei"),
                                            QStringLiteral("12.50"), QStringLiteral("2008-01-01 00:00:00"), QString(),
                                            QString(), QStringLiteral("2008-01-01 00:00:00"), QString(), QStringLiteral("1"),
                                            QStringLiteral("Seite"), QStringLiteral("Neu  Mehr"), QString::number(status),
                                            QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                            QStringLiteral("0"), QStringLiteral("0") } } };
    };
    // Publisher 1's details; its id leads the array and matches the forms and purchase that refer
    // to publisher 1.
    QJsonArray publisherDetails { QStringLiteral("1"), QStringLiteral("Verlag Eins"), QStringLiteral("Straße 1"),
                                  QStringLiteral("10115 Berlin") };
    // The records refer to each other by value: the purchase names user anna and form 12 of
    // publisher 1, copying that form's number, price and title, and only anna has a publisher
    // status, for publisher 1.
    return QJsonObject {
        { QStringLiteral("users"),
          QJsonArray { QJsonObject { { QStringLiteral("id"), 501 }, { QStringLiteral("name"), QStringLiteral("anna") },
                                     { QStringLiteral("password"), annaPassword() }, { QStringLiteral("status"), 100 },
                                     { QStringLiteral("customer"), customer(QStringLiteral("Muster"), QStringLiteral("Anna")) } },
                       QJsonObject { { QStringLiteral("id"), 502 }, { QStringLiteral("name"), QStringLiteral("otto") },
                                     { QStringLiteral("password"), QStringLiteral("geheim") }, { QStringLiteral("status"), 50 },
                                     { QStringLiteral("customer"), customer(QStringLiteral("Otto"), QStringLiteral("Olaf")) } } } },
        { QStringLiteral("publishers"),
          QJsonArray { QJsonObject { { QStringLiteral("details"), publisherDetails } },
                       QJsonObject { { QStringLiteral("details"),
                                       QJsonArray { QStringLiteral("2"), QStringLiteral("Verlag Zwei"),
                                                    QStringLiteral("Weg 2"), QStringLiteral("20095 Hamburg") } } } } },
        { QStringLiteral("publisherStatus"),
          QJsonArray { QJsonObject { { QStringLiteral("user"), QStringLiteral("anna") }, { QStringLiteral("publisher"), 1 },
                                     { QStringLiteral("status"), 100 } } } },
        { QStringLiteral("forms"), QJsonArray { form(12, 1, QStringLiteral("A-1"), 100), form(13, 1, QStringLiteral("b-2"), 100),
                                                form(14, 2, QStringLiteral("C-3"), 50) } },
        { QStringLiteral("purchases"),
          QJsonArray { QJsonObject { { QStringLiteral("id"), 9 }, { QStringLiteral("user"), QStringLiteral("anna") },
                                     { QStringLiteral("form"), 12 }, { QStringLiteral("publisher"), 1 },
                                     { QStringLiteral("name"), QStringLiteral("A-1") }, { QStringLiteral("price"), QStringLiteral("12.50") },
                                     { QStringLiteral("designation"), QStringLiteral("Formular A-1") },
                                     { QStringLiteral("bought"), 4 }, { QStringLiteral("quota"), 1 },
                                     { QStringLiteral("date"), QStringLiteral("2008-02-01 10:00:00") } } } },
        { QStringLiteral("newsNumber"), 13 },
    };
}

} // namespace fvtest
