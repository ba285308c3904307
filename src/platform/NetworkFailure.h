#pragma once

#include <QString>

namespace platform {

/// Why a page or an answer did not come, as far as the user can act on it.
enum class NetworkFailure {
    Other,        ///< anything else (the server broke off, a certificate, a page error)
    NoConnection, ///< this computer has no network connection
    HostNotFound, ///< the server's name does not resolve
    TimedOut,     ///< the server did not answer in time
    Refused,      ///< the server's computer refused the connection
    Unreachable,  ///< the server's address cannot be reached, though this computer is connected
};

/// The cause behind one of the browser engine's network error numbers
/// (Chromium's "net" error list: -105 name not resolved, -106 disconnected, ...).
NetworkFailure failureOfEngineError(int code);

/// The cause as the user can act on it: no network connection is needed
/// to reach a server on this computer, so an engine that reports none for
/// such a server met one that is not running.
NetworkFailure judgedFailure(NetworkFailure failure, const QString& host);

/// The German sentence that names the cause and what the user can do; `host`
/// is the server's name as the address gives it (no path, no query).
QString failureText(NetworkFailure failure, const QString& host);

} // namespace platform
