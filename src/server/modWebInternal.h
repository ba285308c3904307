#pragma once

#include "server/RequestTransport.h"
#include "server/modHTTP.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

/// What modHTTP and modWeb share inside the request layer.
namespace ServerLayer {

/// One running request's own values (the layer's own first requests run inside another's call).
struct Frame {
    qint32 kind = 0;
    QPointer<QObject> requester;
    /// The requester was a window on screen when its caller sent the request.
    bool requesterShown = false;
    bool error = false;
    /// What the request's caller gets back.
    modHTTP::RequestAnswer answer;
};

/// The innermost running request; null when none runs.
Frame* current();
/// Ends the running transfer (its answer was read, or its owner gave it up)
/// and clears the request-active flag.
void endTransfer();
/// Sets the error flag of the running request.
void setError(bool value);
/// Fails the running request for that reason (the first reason stays).
void fail(modHTTP::RequestAnswer::Failure why);
/// Makes `f`'s kind the last one.
void restore(const Frame& f);
/// The kind of the request that ran last (for an error keyword shown outside a request).
qint32& lastKind();

/// Whether the window the running request is for was on screen when its
/// caller sent it and has been closed or deleted since: what goes wrong then
/// is written to the log, never shown (the user has left that window).
bool requesterGone();

/// Writes why a message of the running request is not shown (its window is gone).
void logDropped(const QString& what);

/// Whether a failed transfer of the running request goes to the log instead
/// of a box: its window is gone, or its caller has just shown the same
/// failure (`modHTTP::QuietTransferFailures`).
bool transferFailureUnshown();

/// Pushes a request's frame; when it goes, its kind is the last one.
class FrameScope {
public:
    FrameScope(qint32 kind, QObject* requester, bool requesterShown);
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
};

/// The log's codes for the layer's own events (the log writer above names them too).
inline constexpr qint32 kLogServerCall = 100;
inline constexpr qint32 kLogServerError = 200;

void writeLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F);

/// Answers above this size are dropped as malformed.
inline constexpr qint64 kMaxAnswerBytes = 16LL * 1024 * 1024;

/// An answer body as text (the server writes Windows-1252).
QString decodeAnswer(const QByteArray& body);

/// The answer to a request of `kind` nobody waited for, checked as every
/// answer is and shown nowhere: a failed transfer is the last Internet error
/// and a line in the log; the server's refusal is logged, and ends the login
/// as a refusal of a waiting request does.
modHTTP::RequestAnswer readQuietly(qint32 kind, const RequestTransport::Result& result);

} // namespace ServerLayer
