/*
 * Encrypts and decrypts bytes held in memory with DES, block by block, using a key taken from the
 * key text. Encrypt pads the data to whole blocks with bytes that each hold the pad length, and
 * decrypt checks that padding and strips it.
 */
#include "adspanel/AdPack.h"

#include "datastore/modCryptoSys.h"

#include <nettle/des.h>

namespace AdPack {
namespace {

bool makeKey(const QString& key, des_ctx& ctx)
{
    const QByteArray bytes = modCryptoSys::TextToBytes(key);
    // des_set_key reads exactly DES_KEY_SIZE bytes, so a longer key text uses only its start and a
    // shorter one refuses the call.
    if (bytes.size() < DES_KEY_SIZE)
        return false;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(bytes.constData()));
    return true;
}

} // namespace

QByteArray encrypt(const QByteArray& plain, const QString& key)
{
    des_ctx ctx;
    if (!makeKey(key, ctx))
        return {};
    QByteArray out = plain;
    // Always 1 to 8 bytes: 13 bytes get 3 bytes of 0x03, and 16 bytes get a whole block of 0x08,
    // so des_encrypt always gets whole blocks.
    const int pad = DES_BLOCK_SIZE - static_cast<int>(plain.size() % DES_BLOCK_SIZE);
    out.append(pad, static_cast<char>(pad));
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    des_encrypt(&ctx, static_cast<size_t>(out.size()), data, data);
    return out;
}

std::optional<QByteArray> decrypt(const QByteArray& cipher, const QString& key)
{
    des_ctx ctx;
    if (!makeKey(key, ctx) || cipher.isEmpty() || cipher.size() % DES_BLOCK_SIZE != 0)
        return std::nullopt;
    QByteArray out = cipher;
    auto* data = reinterpret_cast<uint8_t*>(out.data());
    des_decrypt(&ctx, static_cast<size_t>(out.size()), data, data);
    // Every one of the last pad bytes must hold pad; a wrong key or damaged data almost always
    // fails this check.
    const int pad = static_cast<uint8_t>(out.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE)
        return std::nullopt;
    for (qsizetype i = out.size() - pad; i < out.size(); ++i)
        if (static_cast<uint8_t>(out.at(i)) != pad)
            return std::nullopt;
    out.chop(pad);
    return out;
}

} // namespace AdPack
