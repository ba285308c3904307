#include "server/RequestTransport.h"

#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/SafeFile.h"
#include "server/Logging.h"
#include "server/modHTTP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace RequestTransport {

namespace {

QPointer<QNetworkReply> g_waiting;
bool g_cancelled = false;
QString g_lastCaFile;

QString extraCaFile()
{
    namespace Store = platform::RegistryStore;
    const std::optional<Store::Value> v
        = Store::value(Store::HKEY_LOCAL_MACHINE, ProgramSettings::ProductKey, ExtraCaValueName);
    return v ? v->text().trimmed() : QString();
}

QNetworkRequest requestFor(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(std::max(timeoutMs, 1));
    const QString caFile = extraCaFile();
    if (caFile != g_lastCaFile) {
        // Connections opened under the old trust must not be reused under the new one.
        manager().clearConnectionCache();
        g_lastCaFile = caFile;
    }
    if (!caFile.isEmpty() && url.scheme() == QLatin1String("https")) {
        // Parsed once per file and change, not per request.
        static QString cachedFile;
        static QDateTime cachedStamp;
        static QSslConfiguration cached;
        const QDateTime stamp = QFileInfo(caFile).lastModified();
        if (caFile != cachedFile || stamp != cachedStamp) {
            cached = QSslConfiguration::defaultConfiguration();
            cached.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
            cachedFile = caFile;
            cachedStamp = stamp;
        }
        request.setSslConfiguration(cached);
    }
    return request;
}

struct TlsVerdict {
    int error = 35937;
    int code = 12175;
};

TlsVerdict tlsVerdict(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            return { 35936, 12037 };
        case QSslError::HostNameMismatch:
            return { 35935, 12038 };
        case QSslError::CertificateUntrusted:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::CertificateSignatureFailed:
        case QSslError::InvalidCaCertificate:
            return { 35935, 12045 };
        default:
            break;
        }
    }
    return {};
}

// Waits for one reply in a local loop; the reply is deleted afterwards.
class Transfer {
public:
    Transfer(QNetworkReply* reply, qint64 maxBytes) : m_reply(reply), m_maxBytes(maxBytes)
    {
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [this](const QList<QSslError>& errors) { m_sslErrors += errors; });
        QObject::connect(reply, &QNetworkReply::finished, &m_loop, &QEventLoop::quit);
    }
    ~Transfer()
    {
        if (m_reply) {
            m_reply->disconnect();
            m_reply->abort();
            m_reply->deleteLater();
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void wait()
    {
        if (!m_reply->isFinished()) {
            const platform::RunGuard run;
            run.runUntilQuit(m_loop);
        }
    }
    bool oversized() const { return m_oversized; }
    void setOversized() { m_oversized = true; }
    QNetworkReply* reply() const { return m_reply; }
    const QList<QSslError>& sslErrors() const { return m_sslErrors; }
    qint64 maxBytes() const { return m_maxBytes; }

private:
    QPointer<QNetworkReply> m_reply;
    QEventLoop m_loop;
    QList<QSslError> m_sslErrors;
    qint64 m_maxBytes;
    bool m_oversized = false;
};

// The failure of a finished reply in the control's numbers; 0 for an answer.
void classify(const Transfer& t, bool cancelled, const QUrl& url, Result& r)
{
    QNetworkReply* reply = t.reply();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.httpStatus = status.isValid() ? status.toInt() : 0;
    if (t.oversized()) {
        r.error = 35918;
        r.responseCode = 12152;
        r.errorText = QStringLiteral("Antwort zu groß");
        return;
    }
    const QNetworkReply::NetworkError e = reply->error();
    // An HTTP error status still carries a page that the answer check reads.
    if (e == QNetworkReply::NoError || (r.httpStatus > 0 && e != QNetworkReply::RemoteHostClosedError
                                        && e != QNetworkReply::OperationCanceledError)) {
        r.error = 0;
        return;
    }
    r.errorText = withoutQuery(reply->errorString(), url);
    switch (e) {
    case QNetworkReply::OperationCanceledError:
        if (cancelled) {
            r.error = -1;
        } else {
            r.error = 35761;
            r.responseCode = 12002;
        }
        return;
    case QNetworkReply::TimeoutError:
        r.error = 35761;
        r.responseCode = 12002;
        return;
    case QNetworkReply::HostNotFoundError:
        r.error = 35930;
        r.responseCode = 12007;
        return;
    case QNetworkReply::ConnectionRefusedError:
        r.error = 35751;
        r.responseCode = 12029;
        return;
    case QNetworkReply::RemoteHostClosedError:
        r.error = 35796;
        r.responseCode = 12030;
        return;
    case QNetworkReply::SslHandshakeFailedError: {
        const TlsVerdict v = tlsVerdict(t.sslErrors());
        r.error = v.error;
        r.responseCode = v.code;
        return;
    }
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        r.error = 35918;
        r.responseCode = 12152;
        return;
    default:
        if (!t.sslErrors().isEmpty()) {
            const TlsVerdict v = tlsVerdict(t.sslErrors());
            r.error = v.error;
            r.responseCode = v.code;
            return;
        }
        r.error = 35750;
        r.responseCode = 12000;
        return;
    }
}

} // namespace

namespace {

QNetworkAccessManager* g_manager = nullptr;

// The manager does its transfers on a thread of its own, which a kept-alive
// connection wakes when the server closes it. Left to the process's end, that
// thread runs into the static clean-up of Qt and the TLS library: it is
// ended here, while the application object still exists.
void releaseManager()
{
    delete std::exchange(g_manager, nullptr);
}

} // namespace

QNetworkAccessManager& manager()
{
    if (!g_manager) {
        static const bool releaseRegistered = [] {
            qAddPostRoutine(releaseManager);
            return true;
        }();
        Q_UNUSED(releaseRegistered);
        g_manager = new QNetworkAccessManager();
        g_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *g_manager;
}

Result fetch(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    Result r;
    g_cancelled = false;
    Transfer t(manager().get(requestFor(url, timeoutMs)), maxBytes);
    g_waiting = t.reply();
    QObject::connect(t.reply(), &QNetworkReply::downloadProgress, t.reply(), [&t](qint64 received, qint64 total) {
        if (received > t.maxBytes() || total > t.maxBytes()) {
            t.setOversized();
            t.reply()->abort();
        }
    });
    // A server that sends a byte now and then never lets the transfer
    // time-out run out: the deadline bounds the whole answer.
    QTimer deadline;
    deadline.setSingleShot(true);
    bool pastDeadline = false;
    QObject::connect(&deadline, &QTimer::timeout, t.reply(), [&t, &pastDeadline] {
        pastDeadline = true;
        t.reply()->abort();
    });
    deadline.start(int(std::min<qint64>(qint64(std::max(timeoutMs, 1)) * DeadlineFactor, INT_MAX)));
    t.wait();
    deadline.stop();
    g_waiting = nullptr;
    classify(t, g_cancelled, url, r);
    if (pastDeadline && !g_cancelled) {
        r.error = 35761;
        r.responseCode = 12002;
    }
    if (r.error == 0)
        r.body = t.reply()->readAll();
    g_cancelled = false;
    return r;
}

void cancel()
{
    if (g_waiting) {
        g_cancelled = true;
        g_waiting->abort();
    }
}

bool busy()
{
    return !g_waiting.isNull();
}

QString withoutQuery(const QString& text, const QUrl& url)
{
    QString out = text;
    const QUrl bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    for (const QString& whole : { url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded()) }) {
        if (!whole.isEmpty())
            out.replace(whole, bare.toString());
    }
    for (const QString& query : { url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded), url.query() }) {
        if (!query.isEmpty())
            out.replace(query, QString());
    }
    return out;
}

namespace {

// The file a download streams into is new and the program's own: a leftover
// of an earlier run of this user goes first; a link, a pipe, a folder or
// another user's file in its place is left alone and the download refused.
bool openPart(QFile& file, const QString& part)
{
    using platform::SafeFile::Found;
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::SafeFile::Handle made = platform::SafeFile::createNew(part);
        if (made) {
            file.setFileName(part);
            if (!file.open(made.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
                return false;
            made.release();
            return true;
        }
        Found found = made.found();
        struct stat st {};
        if (found == Found::File && platform::SafeFile::statEntry(part, &st)) {
            if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::unlink(QFile::encodeName(part).constData()) == 0)
                continue;
            found = S_ISREG(st.st_mode) ? Found::NotOwn : Found::NotAFile;
        }
        if (found == Found::NotAFile || found == Found::NotOwn)
            qCWarning(lcServer).noquote() << "Download abgelehnt: an der Stelle der Teildatei steht"
                                          << platform::SafeFile::describe(found) << "-" << part;
        else
            qCWarning(lcServer).noquote() << "Download abgelehnt: Teildatei nicht angelegt -" << part
                                          << ::strerror(made.error());
        return false;
    }
    return false;
}

} // namespace

bool isSecureAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString NetworkDownloader::formDownloadAddress(qint32 formId)
{
    return modHTTP::DownloadUrl(modHTTP::RequestValues().add(QStringLiteral("ID_Formular"), formId));
}

bool NetworkDownloader::download(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                                 const Check& check)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!isSecureAddress(address) || targetFile.isEmpty())
        return false;
    const QString part = targetFile + QStringLiteral(".part");
    QFile file;
    if (!openPart(file, part))
        return false;

    bool writeFailed = false;
    {
        Transfer t(manager().get(requestFor(address, timeoutMs)), maxBytes);
        m_running = t.reply();
        const auto done = qScopeGuard([this] { m_running = nullptr; });
        qint64 written = 0;
        QObject::connect(t.reply(), &QNetworkReply::downloadProgress, t.reply(),
                         [this](qint64 received, qint64 total) { reportProgress(received, total); });
        QObject::connect(t.reply(), &QNetworkReply::readyRead, t.reply(), [&] {
            const QVariant status = t.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
                return; // an error page is not the file
            const QByteArray chunk = t.reply()->readAll();
            written += chunk.size();
            if (written > maxBytes) {
                t.setOversized();
                t.reply()->abort();
                return;
            }
            if (file.write(chunk) != chunk.size()) {
                writeFailed = true;
                t.reply()->abort();
            }
        });
        t.wait();
        Result r;
        classify(t, false, address, r);
        const bool complete = !writeFailed && r.error == 0 && r.httpStatus >= 200 && r.httpStatus <= 299
            && t.reply()->error() == QNetworkReply::NoError;
        if (complete) {
            const QByteArray rest = t.reply()->readAll();
            written += rest.size();
            if (written > maxBytes || file.write(rest) != rest.size())
                writeFailed = true;
        } else {
            writeFailed = true;
        }
    }
    const bool closedWell = file.flush() && (file.close(), file.error() == QFileDevice::NoError);
    // Removing or renaming a name never follows a link: at worst a link put
    // there meanwhile is what goes or takes the target's name.
    QByteArray leaf;
    const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(targetFile, &leaf);
    const QByteArray partLeaf = leaf + ".part";
    if (writeFailed || !closedWell || (check && !check(part)) || !folder
        || ::renameat(folder.fd(), partLeaf.constData(), folder.fd(), leaf.constData()) != 0) {
        if (folder)
            ::unlinkat(folder.fd(), partLeaf.constData(), 0);
        return false;
    }
    return true;
}

void NetworkDownloader::cancel()
{
    // An aborted reply is an incomplete one: its part file goes.
    if (m_running)
        m_running->abort();
}

} // namespace RequestTransport
