#pragma once

#include "datastore/Downloader.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

/// The HTTP client that stands in for the system's Internet transfer and
/// download controls: one QNetworkAccessManager for the whole program,
/// certificates always checked, no redirect to a less safe scheme. Only the
/// settings value ExtraCaValueName (under the product key) may add trusted
/// CA certificates; it is empty in production and names the test CA in the
/// tests and the demo.
namespace RequestTransport {

/// Settings value (HKLM product key) holding the path of a PEM file with
/// extra CA certificates to trust.
inline const QString ExtraCaValueName = QStringLiteral("ExtraCaCertificates");

/// The program's one network access manager (created on first use).
QNetworkAccessManager& manager();
/// Ends the manager and the thread it does its transfers on; the next use
/// makes another. The run ends it before the application object goes
/// (`ProgramWiring::LibraryEnds`); a process that makes no run ends it as the
/// application object goes.
void releaseManager();

/// The outcome of one fetch, in the transfer control's numbers.
struct Result {
    /// 0 when an answer arrived (any HTTP status), else the run-time error:
    /// 35930 host not found, 35751 refused, 35761 time-out, 35796 remote
    /// close, 35935 untrusted certificate or wrong host, 35936 expired
    /// certificate, 35937 other TLS failure, 35918 malformed or oversized
    /// answer, 35750 anything else; -1 when cancelled by cancel().
    int error = 0;
    /// The control's response code for its state handler (12002 time-out,
    /// 12007 name not resolved, 12029 cannot connect, 12030 connection
    /// aborted, 12037/12038/12045/12175 certificate problems, 12152 invalid
    /// answer, 12000 other); 0 when the fetch did not fail.
    int responseCode = 0;
    /// HTTP status of the answer; 0 without an answer.
    int httpStatus = 0;
    QByteArray body;
    /// Qt's error text with the query of the address removed (it may carry a
    /// password); empty on success.
    QString errorText;
};

/// How many times its time-out a fetch may take as a whole.
inline constexpr int DeadlineFactor = 3;

/// Fetches the address and waits in a local event loop (other events run
/// meanwhile). The transfer ends after `timeoutMs` without progress, and the
/// whole fetch after `DeadlineFactor` times `timeoutMs`, however the answer
/// trickles in (both a time-out, 35761); an answer above `maxBytes` is
/// dropped as malformed (35918). Downloads keep the transfer time-out alone:
/// a large package may take long on a slow line.
Result fetch(const QUrl& url, int timeoutMs, qint64 maxBytes);

/// Starts the same fetch without waiting for it: no run holds the window
/// meanwhile, and `done` gets the result from the event loop once the
/// transfer has ended (the same time-outs, size limit and numbers as
/// `fetch`). The transfer is the receiver's child: gone with it, it is given
/// up and `done` is not called. It is not the fetch `cancel` and `busy`
/// speak of, so it neither blocks nor is cut by a request a window waits for.
void start(const QUrl& url, int timeoutMs, qint64 maxBytes, QObject* receiver, std::function<void(Result)> done);

/// Aborts the fetch that is waiting, if any; it returns with error -1.
void cancel();

/// True while a fetch waits for its transfer.
bool busy();

/// `text` with every occurrence of the address's query (raw and decoded) and
/// of the whole address replaced by the address without its query.
QString withoutQuery(const QString& text, const QUrl& url);

/// Whether an address may carry a download: https with a host. Form packages
/// and ad packs over plain http could be swapped by anyone on the path.
bool isSecureAddress(const QUrl& url);

/// The downloader of the forms server's files on the same manager. It
/// fetches only secure addresses (isSecureAddress); any other address is
/// refused before a connection is made.
class NetworkDownloader final : public Downloader {
public:
    QString formDownloadAddress(qint32 formId) override;
    bool download(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs,
                  const Check& check = {}) override;
    void start(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs, const Check& check,
               QObject* receiver, Done done) override;
    void cancel() override;

private:
    QObject* begin(const QString& url, const QString& targetFile, qint64 maxBytes, int timeoutMs, const Check& check,
                   QObject* receiver, Done done);

    // The transfer download() waits for; started ones run on their own.
    QPointer<QObject> m_running;
};

} // namespace RequestTransport
