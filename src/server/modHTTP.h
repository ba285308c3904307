#pragma once

#include "server/RequestKinds.h"
#include "server/ServerState.h"
#include "server/UrlEncoding.h"

#include <QObject>
#include <QString>
#include <QVariant>

/// The one way to talk to the forms server.
namespace modHTTP {

/// Sends one request of `Kind` with the sender's parameter part (inserted as
/// given: values go through QueryValue first) and delivers the answer to
/// Requester's DoResult before it returns. The first request of a run first
/// fetches the form news (998) and the configuration (999). Returns the
/// download address for kind 12 (nothing is sent) and "" for every other kind.
///
/// Kinds 1 to 30 and 101 go only to an https server base; otherwise nothing is
/// sent and "Internet-Fehler" reports 35937 (kind 12 then returns ""). A request started while another
/// one waits for its transfer (from an event of the wait) is refused: nothing
/// is sent and the error flag is set for its caller. A requester whose
/// transfer fails is closed and deleted later (never the main window): hold
/// requesters by QPointer, on the heap.
QString ServerRequest(QObject* Requester, qint32& Kind, const QString& Params);

/// For kind 12 the download address (server base, "/FV_Download.jsp?",
/// Params, "&xxx=" and the kind's token); an invalid QVariant for other kinds
/// and when the server base is not https (a form package is never fetched
/// over plain http).
QVariant GetDownloadUrl(qint16 Kind, QString& Params);

/// Downloads the address into the file through the registered downloader (on
/// the request layer's network access: certificates checked, 64 MiB at most,
/// the web time-out of item 31). 0 on success, else a non-zero error number
/// (the target is then unchanged): 35937 for an address that is not https
/// (nothing is fetched), 35750 for a failed download.
qint32 DownloadUrlToFile(const QString& Url, const QString& FileName);

/// Cancels a waiting transfer and clears the request-active flag.
void StopTransfer();

/// Shows the message of an error keyword (login keywords use up an attempt),
/// then keeps it as the last error keyword and writes log event 200; see
/// ServerErrorKeyword for the texts.
void ShowServerError(const QString& Keyword);

/// Opens an information page in the browser: configuration item PageNumber
/// when set, else the built-in page of that number on the product's web site.
void OpenInfoPage(qint32 PageNumber);

/// The built-in address of an information page (empty for 407, 408 and 499
/// without their item).
QString InfoPageAddress(qint32 PageNumber);

/// Asks the main window's ads panel to fetch the ad definition and packs,
/// after a successful request of this run.
void RefreshAdsPanel();

/// Registers the layer's network downloader and the configuration store's
/// hook that asks the server for its configuration again. Called once at start.
void InstallServices();

} // namespace modHTTP
