#pragma once

#include "server/AnswerCheck.h"

#include <QString>

/// Sending, waiting and checking, below modHTTP::Send.
namespace modWeb {

/// Sends the address (protocol 5 HTTPS, 4 HTTP) and returns when the answer
/// was checked and delivered, or the failure reported.
void InetSendAndWait(const QString& Url, qint32 Protocol);

/// Checks the answer text of the current request and delivers it; the token
/// when accepted, "" when rejected.
QString ProcessServerAnswer();

/// Offers the form news when the page carries a news number above the one
/// stored for the issuer ("NewsCode"). A declined offer empties Html.
void CheckFormNews(QString& Html);

/// The "Internet-Fehler" box of a transfer error number, for a request its
/// sender refused before sending (35937: an address that is not https), or for
/// an answer its caller could not read (`responseInfo` names what failed when
/// the number has no text of its own).
void ShowInternetError(int number, const QString& responseInfo = QString());

} // namespace modWeb

/// The hidden transfer window's two members.
namespace frmInet {

/// The fetch itself; see modWeb::InetSendAndWait.
void InetStartDownload(const QString& Url, qint32 Protocol);

/// The transfer control's state change: state 11 is an error with the
/// control's response code. True when it told the user (a time-out, or a
/// connection error with the server-status question; so the fetch does not
/// tell the same failure again).
bool Inet1_StateChanged(qint16 State, qint32 ResponseCode, const QString& ResponseInfo);

} // namespace frmInet
