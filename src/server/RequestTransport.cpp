#include "server/RequestTransport.h"

#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RunObjects.h"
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
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RequestTransport {

namespace {

/// What the transport keeps between requests for the run.
struct TransportState {
    /// The extra CA file the last request was made under.
    QString lastCaFile;
    /// The TLS configuration parsed from `caFile` as it stood at `caStamp`:
    /// parsed once per file and change, not per request.
    QString caFile;
    QDateTime caStamp;
    QSslConfiguration caConfiguration;
    /// The fetch a caller waits for (a `Transfer`).
    QPointer<QObject> waiting;
    /// Made at the first request; ended before Qt goes (`releaseManager`).
    std::unique_ptr<QNetworkAccessManager> manager;
};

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
    TransportState& state = platform::runObject<TransportState>();
    const QString caFile = extraCaFile();
    if (caFile != state.lastCaFile) {
        // Connections opened under the old trust must not be reused under the new one.
        manager().clearConnectionCache();
        state.lastCaFile = caFile;
    }
    if (!caFile.isEmpty() && url.scheme() == QLatin1String("https")) {
        const QDateTime stamp = QFileInfo(caFile).lastModified();
        if (caFile != state.caFile || stamp != state.caStamp) {
            state.caConfiguration = QSslConfiguration::defaultConfiguration();
            state.caConfiguration.addCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
            state.caFile = caFile;
            state.caStamp = stamp;
        }
        request.setSslConfiguration(state.caConfiguration);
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

// The failure of a finished reply in the control's numbers; 0 for an answer.
void classify(QNetworkReply* reply, bool oversized, const QList<QSslError>& sslErrors, bool cancelled, const QUrl& url,
              Result& r)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.httpStatus = status.isValid() ? status.toInt() : 0;
    if (oversized) {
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
        const TlsVerdict v = tlsVerdict(sslErrors);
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
        if (!sslErrors.isEmpty()) {
            const TlsVerdict v = tlsVerdict(sslErrors);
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

// The manager does its transfers on a thread of its own, which a kept-alive
// connection wakes when the server closes it. Left to the process's end, that
// thread runs into the static clean-up of Qt and the TLS library: it is
// ended here, while the application object still exists.
void releaseManager()
{
    platform::runObject<TransportState>().manager.reset();
}

QNetworkAccessManager& manager()
{
    std::unique_ptr<QNetworkAccessManager>& made = platform::runObject<TransportState>().manager;
    if (!made) {
        static const bool releaseRegistered = [] {
            qAddPostRoutine(releaseManager);
            return true;
        }();
        Q_UNUSED(releaseRegistered);
        made = std::make_unique<QNetworkAccessManager>();
        made->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return *made;
}

namespace {

// One fetch of an answer: its reply, the size limit and the deadline. It ends
// once, when the reply has finished, and hands its result on (`handedOn`, from
// the event loop, never while it is made); gone before that, it gives the
// transfer up and hands nothing on. One made for an owner is the owner's child
// and goes once it has handed its result on.
class Transfer final : public QObject {
    Q_OBJECT
public:
    Transfer(const QUrl& url, int timeoutMs, qint64 maxBytes, QObject* owner = nullptr)
        : QObject(owner)
        , m_url(url)
        , m_maxBytes(maxBytes)
    {
        m_reply = manager().get(requestFor(url, timeoutMs));
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::sslErrors, this,
                [this](const QList<QSslError>& errors) { m_sslErrors += errors; });
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (received > m_maxBytes || total > m_maxBytes) {
                m_oversized = true;
                m_reply->abort();
            }
        });
        connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
        // A server that sends a byte now and then never lets the transfer
        // time-out run out: the deadline bounds the whole answer.
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_pastDeadline = true;
            m_reply->abort();
        });
        m_deadline.start(int(std::min<qint64>(qint64(std::max(timeoutMs, 1)) * DeadlineFactor, INT_MAX)));
        // A reply refused at once may have finished before it was watched.
        if (m_reply->isFinished())
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
    }
    ~Transfer() override
    {
        if (m_reply && !m_reply->isFinished()) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool ended() const { return m_finished; }
    /// Given up by its caller: it ends as cancelled (-1).
    void giveUp()
    {
        m_cancelled = true;
        m_reply->abort();
    }

Q_SIGNALS:
    /// The transfer ended: its result, once.
    void handedOn(const RequestTransport::Result& result);

private:
    void finish()
    {
        if (std::exchange(m_finished, true))
            return;
        m_deadline.stop();
        Result r;
        classify(m_reply, m_oversized, m_sslErrors, m_cancelled, m_url, r);
        if (m_pastDeadline && !m_cancelled) {
            r.error = 35761;
            r.responseCode = 12002;
        }
        if (r.error == 0)
            r.body = m_reply->readAll();
        Q_EMIT handedOn(r);
        if (parent())
            deleteLater();
    }

    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    qint64 m_maxBytes;
    QTimer m_deadline;
    QList<QSslError> m_sslErrors;
    bool m_oversized = false;
    bool m_pastDeadline = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

// The fetch a caller waits for.
Transfer* waiting()
{
    return static_cast<Transfer*>(platform::runObject<TransportState>().waiting.data());
}

} // namespace

Result fetch(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    std::optional<Result> result;
    QEventLoop loop;
    Transfer transfer(url, timeoutMs, maxBytes);
    QObject::connect(&transfer, &Transfer::handedOn, &loop, [&](const Result& r) {
        result = r;
        loop.quit();
    });
    platform::runObject<TransportState>().waiting = &transfer;
    if (!transfer.ended()) {
        const platform::RunGuard run;
        run.runUntilQuit(loop);
    }
    platform::runObject<TransportState>().waiting = nullptr;
    if (!result) {
        // The loop ended without the answer (the application quits): the
        // transfer goes with its object.
        result.emplace();
        result->error = 35750;
        result->responseCode = 12000;
    }
    return *result;
}

void start(const QUrl& url, int timeoutMs, qint64 maxBytes, QObject* receiver, std::function<void(Result)> done)
{
    if (!receiver)
        return;
    auto* transfer = new Transfer(url, timeoutMs, maxBytes, receiver);
    if (done)
        QObject::connect(transfer, &Transfer::handedOn, receiver, std::move(done));
}

void cancel()
{
    if (Transfer* transfer = waiting())
        transfer->giveUp();
}

bool busy()
{
    return waiting() != nullptr;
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
            if (!file.open(made.fd(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
                return false;
            made.release();
            return true;
        }
        Found found = made.found();
        // Looked at and removed in the one folder held open: a folder on the
        // way swapped meanwhile for a link leads nowhere else.
        QByteArray leaf;
        const platform::SafeFile::Handle folder = found == Found::File ? platform::SafeFile::openFolderOf(part, &leaf)
                                                                       : platform::SafeFile::Handle();
        struct stat st {};
        if (folder && ::fstatat(folder.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::unlinkat(folder.fd(), leaf.constData(), 0) == 0)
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

namespace {

// One download into its part file, driven by the reply's signals. It ends
// once: the part takes the target's name or goes, and the receiver is told
// (`told`, queued to the receiver, which may outlive the download). Owned by
// the manager, it goes with it at the program's end; gone before its end (its
// receiver went, the manager went), it leaves no part behind.
class PartDownload final : public QObject {
    Q_OBJECT
public:
    PartDownload(const QString& targetFile, qint64 maxBytes, Downloader::Check check, QObject* receiver,
                 Downloader::Done done)
        : QObject(&manager())
        , m_target(targetFile)
        , m_maxBytes(maxBytes)
        , m_check(std::move(check))
        , m_receiver(receiver)
    {
        if (receiver && done)
            connect(this, &PartDownload::told, receiver, std::move(done), Qt::QueuedConnection);
    }
    ~PartDownload() override { discard(); }
    PartDownload(const PartDownload&) = delete;
    PartDownload& operator=(const PartDownload&) = delete;

    QFile& file() { return m_file; }

    // The part file is open: the transfer starts.
    void begin(QNetworkReply* reply, std::function<void(qint64, qint64)> progress)
    {
        m_reply = reply;
        reply->setParent(this);
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, std::move(progress));
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this] { takeChunk(); });
        QObject::connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
        QObject::connect(m_receiver.data(), &QObject::destroyed, this, [this] {
            m_receiver = nullptr;
            giveUp();
        });
    }

    // No part file of ours was made: whatever stands at its place stays.
    void refuse()
    {
        m_ended = true;
        deliver(false);
        deleteLater();
    }

    void giveUp()
    {
        if (m_ended)
            return;
        discard();
        deliver(false);
        deleteLater();
    }

Q_SIGNALS:
    /// The download ended: whether its file arrived. Once.
    void told(bool arrived);

private:
    void takeChunk()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
            return; // an error page is not the file
        const QByteArray chunk = m_reply->readAll();
        m_written += chunk.size();
        if (m_written > m_maxBytes) {
            m_oversized = true;
            m_reply->abort();
            return;
        }
        if (m_file.write(chunk) != chunk.size()) {
            m_writeFailed = true;
            m_reply->abort();
        }
    }

    void finish()
    {
        if (m_ended)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int httpStatus = status.isValid() ? status.toInt() : 0;
        bool failed = m_writeFailed || m_oversized || m_reply->error() != QNetworkReply::NoError || httpStatus < 200
            || httpStatus > 299;
        if (!failed) {
            const QByteArray rest = m_reply->readAll();
            m_written += rest.size();
            failed = m_written > m_maxBytes || m_file.write(rest) != rest.size();
        }
        const bool closedWell = m_file.flush() && (m_file.close(), m_file.error() == QFileDevice::NoError);
        // Removing or renaming a name never follows a link: at worst a link put
        // there meanwhile is what goes or takes the target's name.
        QByteArray leaf;
        const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(m_target, &leaf);
        const QByteArray partLeaf = leaf + ".part";
        m_ended = true;
        const bool arrived = !failed && closedWell && (!m_check || m_check(m_target + QStringLiteral(".part")))
            && folder && ::renameat(folder.fd(), partLeaf.constData(), folder.fd(), leaf.constData()) == 0;
        if (!arrived && folder)
            ::unlinkat(folder.fd(), partLeaf.constData(), 0);
        deliver(arrived);
        deleteLater();
    }

    // The part goes; nothing is told (the end's own path tells).
    void discard()
    {
        if (m_ended)
            return;
        m_ended = true;
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
        }
        m_file.close();
        QByteArray leaf;
        const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(m_target, &leaf);
        if (folder)
            ::unlinkat(folder.fd(), (leaf + ".part").constData(), 0);
    }

    void deliver(bool arrived)
    {
        // A receiver on its way out is told nothing.
        if (std::exchange(m_told, true) || !m_receiver)
            return;
        Q_EMIT told(arrived);
    }

    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QString m_target;
    qint64 m_maxBytes;
    qint64 m_written = 0;
    Downloader::Check m_check;
    QPointer<QObject> m_receiver;
    bool m_told = false;
    bool m_writeFailed = false;
    bool m_oversized = false;
    bool m_ended = false;
};

} // namespace

void NetworkDownloader::start(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                              const Check& check, QObject* receiver, Done done)
{
    begin(url, targetFile, maxBytes, timeoutMs, check, receiver, std::move(done));
}

QObject* NetworkDownloader::begin(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                                  const Check& check, QObject* receiver, Done done)
{
    auto* part = new PartDownload(targetFile, maxBytes, check, receiver, std::move(done));
    const QUrl address(url, QUrl::StrictMode);
    if (!isSecureAddress(address) || targetFile.isEmpty() || !openPart(part->file(), targetFile + QStringLiteral(".part"))) {
        part->refuse();
        return nullptr;
    }
    part->begin(manager().get(requestFor(address, timeoutMs)),
                [this](qint64 received, qint64 total) { reportProgress(received, total); });
    return part;
}

bool NetworkDownloader::download(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                                 const Check& check)
{
    QEventLoop loop;
    std::optional<bool> arrived;
    m_running = begin(url, targetFile, maxBytes, timeoutMs, check, &loop, [&](bool ok) {
        arrived = ok;
        loop.quit();
    });
    const auto done = qScopeGuard([this] { m_running = nullptr; });
    if (!arrived) {
        const platform::RunGuard run;
        run.runUntilQuit(loop);
    }
    return arrived.value_or(false);
}

void NetworkDownloader::cancel()
{
    if (auto* part = static_cast<PartDownload*>(m_running.data()))
        part->giveUp();
}

} // namespace RequestTransport

#include "RequestTransport.moc"
