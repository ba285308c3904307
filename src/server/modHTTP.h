#pragma once

#include "server/RequestKinds.h"
#include "server/ServerState.h"
#include "server/UrlEncoding.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

/// The one way to talk to the forms server.
namespace modHTTP {

/// What one request came back with.
struct RequestAnswer {
    enum class Failure {
        None,
        /// Not sent: another request waits for its transfer (a requester
        /// window is told so in one line, RequestWaitsText).
        Refused,
        /// No answer: the transfer failed, the address was refused, the
        /// answer did not pass its check (the user was told).
        Transfer,
        /// Given up by StopTransfer (no message).
        Cancelled,
        /// The server answered with an error keyword (the user was told).
        Rejected,
    };
    Failure failure = Failure::None;
    /// The checked answer's token (the error keyword for a rejected one).
    QString token;
    /// The answer's data for the caller: the data part of an accepted
    /// answer, "" for a rejected one, "noEntry" (kind 9), "DocumentStatusError"
    /// (kind 4); the download address for kind 12.
    QString body;
    /// An answer passed its check (accepted or rejected): `body` is what the
    /// caller reads.
    bool delivered = false;
    /// The server's error keyword, lower case, for a rejected answer.
    QString errorKeyword;
    /// The connection itself failed while the request ran (no answer in
    /// time, refused, cut, an untrusted certificate, a malformed answer): a
    /// window whose errand needed that answer closes itself
    /// (`RequestWindow::closeAfterConnectionFailure`).
    bool connectionFailed = false;

    bool failed() const { return failure != Failure::None; }
    /// Not failed, and the answer carried the kind's answer token.
    bool acceptedAs(RequestKind kind) const
    {
        return !failed() && !token.isEmpty() && token == GetExpectedAnswerToken(kind);
    }
};

/// Sends one request of `Kind` with its named values (encoded here, in the
/// order given) and returns its typed answer; the caller reads the body of a
/// delivered answer itself. The first request of a run first fetches the form
/// news (998) and the configuration (999). Kind 12 sends nothing: its download
/// address comes back as the body.
///
/// Kinds 1 to 30 and 101 go only to an https server base; otherwise nothing is
/// sent and "Internet-Fehler" reports 35937. A request started while another
/// one waits for its transfer (from an event of the wait) is refused: nothing
/// is sent. Requester is the window the request is for (null for none); the
/// layer never closes or deletes it. A failure that comes after that window
/// was closed (it was on screen when the request was sent) is written to the
/// log instead of shown, and a request still to go out for it is not sent.
/// Each failure is shown once: a time-out or a broken connection by its own
/// box, every other transfer error as "Internet-Fehler".
RequestAnswer Send(QObject* Requester, RequestKind Kind, const RequestValues& Values = {});

/// Sends one request of `Kind` for a step the program takes by itself,
/// without waiting for it: no run holds the window meanwhile, so the user
/// goes on with the shown form. `Done` gets the typed answer once it has come
/// and no run holds the window, never from inside another step. Nothing is
/// shown: a failed transfer or the server's refusal is written to the log and
/// comes back in the answer (a refusal that ends the login ends it as any
/// request's does). The run's first requests (form news, configuration) are
/// left to the first request that waits, and the transfer sign stays as it
/// is. Nothing is called once `Receiver` is gone. False, with nothing sent and
/// `Done` not called, for a kind without a page of its own and when the
/// server base is not https where the kind needs it.
bool SendInBackground(QObject* Receiver, RequestKind Kind, const RequestValues& Values,
                      std::function<void(const RequestAnswer&)> Done);

/// How many requests have gone to the server in this run: an answer read
/// before a later request went out may not tell what that request changed.
quint64 RequestsSent();

/// While one lives, a failed transfer (no connection, no answer in time, a
/// cut or unreadable answer) is written to the log instead of shown: for a
/// check its caller makes right after showing that failure for an earlier
/// request. A refusal by the server is still shown.
class QuietTransferFailures {
public:
    QuietTransferFailures();
    ~QuietTransferFailures();
    QuietTransferFailures(const QuietTransferFailures&) = delete;
    QuietTransferFailures& operator=(const QuietTransferFailures&) = delete;
};

/// Runs the caller's reading of a delivered answer. An error while reading is
/// shown as "Internet-Fehler" with its number, as one while the layer checked
/// the answer is (a run-time error's own number, else 35750; 51 for any other
/// exception), and `Answer` then counts as failed: false. Windows read their
/// answers through it, so no such error leaves the window's slot.
bool ReadAnswer(RequestAnswer& Answer, const std::function<void()>& Read);

/// The logged-in user's name and password, as most kinds want them first.
RequestValues LoginValues();

/// The download address of kind 12 for these values (server base,
/// "/FV_Download.jsp?", the values, "&xxx=" and the kind's token); "" when
/// the server base is not https (a form package is never fetched over plain
/// http).
QString DownloadUrl(const RequestValues& Values);

/// Downloads the address into the file through the registered downloader (on
/// the request layer's network access: certificates checked, 64 MiB at most,
/// the web time-out of item 31). 0 on success, else a non-zero error number
/// (the target is then unchanged): 35937 for an address that is not https
/// (nothing is fetched), 35750 for a failed download.
qint32 DownloadUrlToFile(const QString& Url, const QString& FileName);

/// Gives up the transfer of `Owner`'s request: only the window a waiting
/// request is for may cancel it (a menu or another window never cuts a
/// delivery under way). While another window's request waits nothing
/// changes and the result is false; otherwise the request-active flag is
/// cleared (and a waiting transfer of `Owner` cancelled): true.
bool StopTransfer(const QObject* Owner);

/// The one line a window's request gets when another request still waits
/// for its transfer: the request was not sent.
QString RequestWaitsText();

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
/// after a successful request of this run: nothing when the caller's last
/// request failed.
void RefreshAdsPanel(bool LastRequestFailed);

/// Registers the layer's network downloader and, as the configuration store's
/// `ConfigurationSource`, what asks the server for its configuration again. Called once at start.
void InstallServices();

} // namespace modHTTP
