#pragma once

#include <QString>

/// Login passwords are stored only as salted hashes:
/// "pbkdf2-sha256$<iterations>$<salt>$<hash>" with PBKDF2-HMAC-SHA256, 16
/// random salt bytes and a 32-byte hash, salt and hash in Base64. Each hash
/// carries its own count, so hashes of an older count stay readable.
namespace PasswordHash {

/// Iterations of new hashes (current guidance for PBKDF2-HMAC-SHA256; hashes
/// of earlier runs were made with 100,000).
inline constexpr int Iterations = 600000;

/// A new hash of password with a fresh random salt.
QString hash(const QString& password);

/// True when stored has the hash form above (a well-formed count, salt and
/// hash); anything else is a clear password of an older file.
bool isHash(const QString& stored);

/// True when typed is the password whose hash stored holds; the hashes are
/// compared in constant time. False for a stored text not in hash form.
bool verify(const QString& typed, const QString& stored);

/// True when stored is a hash made with fewer iterations than new hashes get:
/// after a successful check it is replaced by a new hash of the password.
bool needsRehash(const QString& stored);

} // namespace PasswordHash
