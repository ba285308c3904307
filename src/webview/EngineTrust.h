#pragma once

#include <QList>
#include <QSslCertificate>

/// The page view's trust in the program's extra CA (the settings value
/// `ExtraCaCertificates`, set by the tests and the demo only).
///
/// The web engine checks certificates against its own store, which on Linux
/// is NSS in this process (the engine runs its network service in-process).
/// A CA the engine does not know makes it refuse the page and log the refusal
/// before any signal reaches the program, so the CA has to be in that store
/// before the first request. NSS keeps one store per process: the CAs are added
/// as temporary certificates (in memory, never written to the user's database)
/// trusted to issue server certificates only, and a CA that is no longer
/// configured loses that trust at the next call.
namespace EngineTrust {

/// Makes exactly `cas` the extra CAs the engine trusts for servers, before the
/// engine's first request: when NSS is not running yet it is opened the way the
/// engine opens it (the user's database "~/.pki/nssdb", else none), so that the
/// engine finds it ready and unchanged. An empty list withdraws what an earlier
/// call added and otherwise leaves NSS alone. False when a CA could not be added.
bool setExtraCas(const QList<QSslCertificate>& cas);

} // namespace EngineTrust
