#pragma once

#include <QString>

#include <optional>

namespace platform {

/// Seam for secrets kept outside the program's files (the desktop keyring).
/// Production uses KeyringCredentials; the shared test main installs an
/// in-memory stand-in, so no test touches a real keyring.
class Credentials {
public:
    virtual ~Credentials() = default;
    /// The secret stored under service and key; none when there is no entry or
    /// no keyring.
    virtual std::optional<QString> read(const QString& service, const QString& key) = 0;
    /// Stores the secret; false when there is no keyring or it refused.
    virtual bool write(const QString& service, const QString& key, const QString& secret) = 0;
    /// Removes the entry; true when it is gone afterwards (also when there was none).
    virtual bool remove(const QString& service, const QString& key) = 0;
};

/// The desktop keyring through QtKeychain (Secret Service, KWallet). Never
/// falls back to the library's plain-file store: without a keyring (no
/// Secret Service, no session bus) every read answers none and every write
/// fails. Calls block while pending events run.
class KeyringCredentials final : public Credentials {
public:
    std::optional<QString> read(const QString& service, const QString& key) override;
    bool write(const QString& service, const QString& key, const QString& secret) override;
    bool remove(const QString& service, const QString& key) override;
};

/// The installed credentials; a KeyringCredentials when none is installed.
Credentials& credentials();
/// Installs credentials (nullptr restores the keyring) and returns the ones
/// installed before. The caller keeps ownership.
Credentials* setCredentials(Credentials* credentials);

} // namespace platform
