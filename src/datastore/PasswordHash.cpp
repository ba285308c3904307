/*
 * Stores and checks login passwords as PBKDF2-HMAC-SHA256 hashes held in one "$"-separated text.
 * `hash` draws a random salt and derives with the current `Iterations`. `isHash`, `verify` and
 * `needsRehash` all go through `parse`, so a text that is not well formed is never verified and
 * never flagged for rehashing. `derive` is shared by hashing and checking, so the same password,
 * salt and count always give the same 32 bytes.
 */
#include "datastore/PasswordHash.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QStringList>

#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>

namespace PasswordHash {

namespace {

const QString kPrefix = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = SHA256_DIGEST_SIZE;
// A stored count above this is refused rather than spent: the file is outside input.
constexpr int kMaxIterations = 10000000;

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed& out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // The text must split into exactly four parts: prefix, count, salt and hash. An extra "$"
    // anywhere makes five parts and is refused.
    if (parts.size() != 4 || parts.at(0) != kPrefix)
        return false;
    bool ok = false;
    out.iterations = parts.at(1).toInt(&ok);
    if (!ok || out.iterations < 1 || out.iterations > kMaxIterations)
        return false;
    const auto decode = [](const QString& text, QByteArray& bytes) {
        // With abort on errors, a stray character fails the decode instead of being skipped, so a
        // damaged salt or hash is refused.
        const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        bytes = result.decoded;
        return bool(result);
    };
    // The exact size check means `verify` can read `kHashBytes` from the stored hash without going
    // out of range.
    return decode(parts.at(2), out.salt) && !out.salt.isEmpty() && decode(parts.at(3), out.hash)
           && out.hash.size() == kHashBytes;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    pbkdf2_hmac_sha256(static_cast<size_t>(secret.size()), reinterpret_cast<const uint8_t*>(secret.constData()),
                       static_cast<unsigned>(iterations), static_cast<size_t>(salt.size()),
                       reinterpret_cast<const uint8_t*>(salt.constData()), kHashBytes,
                       reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

} // namespace

QString hash(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return kPrefix + QLatin1Char('$') + QString::number(Iterations) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
           + QString::fromLatin1(derive(password, salt, Iterations).toBase64());
}

bool isHash(const QString& stored)
{
    Parsed parsed;
    return parse(stored, parsed);
}

bool verify(const QString& typed, const QString& stored)
{
    Parsed parsed;
    if (!parse(stored, parsed))
        return false;
    const QByteArray computed = derive(typed, parsed.salt, parsed.iterations);
    // The comparison always reads all 32 bytes, and a nonzero result means every byte matched.
    return memeql_sec(computed.constData(), parsed.hash.constData(), kHashBytes) != 0;
}

bool needsRehash(const QString& stored)
{
    Parsed parsed;
    // For example, a stored count of 100000 is below 600000, so it is reported. An equal or higher
    // count is not.
    return parse(stored, parsed) && parsed.iterations < Iterations;
}

} // namespace PasswordHash
