#include "datastore/modCryptoSys.h"

#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <nettle/des.h>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_read_range(void* address, long size);
#endif

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace modCryptoSys {
namespace {

constexpr int kBlock = DES_BLOCK_SIZE;
// Large enough that the cipher, not the system calls, sets the pace.
constexpr qint64 kChunk = 256 * 1024;
static_assert(kChunk % kBlock == 0);

bool makeKey(const QString& key, des_ctx& ctx)
{
    const QByteArray bytes = TextToBytes(key);
    if (bytes.size() < DES_KEY_SIZE)
        return false;
    // A weak key gives 0 here, yet the schedule is complete; the data files
    // must open whatever key text they were written with.
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(bytes.constData()));
    return true;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

QByteArray hexToBytes(const QString& hex)
{
    QByteArray bytes(hex.size() / 2, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(hexValue(hex.at(2 * i)) * 16 + hexValue(hex.at(2 * i + 1)));
    return bytes;
}

// Writes the finished chunks on a thread of its own while the caller's thread
// reads and ciphers the next one, and starts the write-back of each chunk at
// once, so the sync at the commit finds little left to do. The caller hands
// over one buffer at a time. A buffer handed over belongs to the writer until
// the next submit() or finish() returns: only then may the caller touch it.
class ChunkWriter {
public:
    // Without a thread (a file of one chunk, where there is nothing to overlap)
    // submit() writes at once. Without sync the write-back is left to the system.
    ChunkWriter(platform::AtomicFile& out, bool threaded, bool sync)
        : m_out(out)
        , m_sync(sync)
    {
        if (threaded)
            m_thread = std::thread([this] { run(); });
    }

    ~ChunkWriter() { finish(); }

    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    /// Queues length bytes at data; false when an earlier write failed.
    bool submit(const uint8_t* data, qint64 length)
    {
        if (!m_thread.joinable()) {
            m_failed = m_failed || (length > 0 && !writeAll(data, length));
            return !m_failed;
        }
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_pending == nullptr; });
        if (m_failed)
            return false;
        if (length > 0) {
            m_pending = data;
            m_length = length;
            m_work.notify_one();
        }
        return true;
    }

    /// Waits for every queued chunk; false when any write failed.
    bool finish()
    {
        if (!m_thread.joinable())
            return !m_failed;
        {
            std::unique_lock lock(m_mutex);
            m_idle.wait(lock, [this] { return m_pending == nullptr; });
            m_stop = true;
            m_work.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    void run()
    {
        for (;;) {
            const uint8_t* data = nullptr;
            qint64 length = 0;
            {
                std::unique_lock lock(m_mutex);
                m_work.wait(lock, [this] { return m_pending != nullptr || m_stop; });
                if (m_pending == nullptr)
                    return;
                data = m_pending;
                length = m_length;
            }
            const bool ok = m_failed || writeAll(data, length);
            {
                std::lock_guard lock(m_mutex);
                m_failed = !ok;
                m_pending = nullptr;
            }
            m_idle.notify_all();
        }
    }

    // The file is only ever used by one thread at a time: the caller's thread
    // writes to it again only after finish().
    bool writeAll(const uint8_t* data, qint64 length)
    {
        const bool written = m_out.write(reinterpret_cast<const char*>(data), length) == length;
#if defined(__SANITIZE_THREAD__)
        // The system reads the bytes until the write returns, out of the
        // sanitizer's sight: tell it, so that a buffer the caller touches
        // before the hand-over is back is reported.
        ::__tsan_read_range(const_cast<uint8_t*>(data), static_cast<long>(length));
#endif
        if (!written)
            return false;
        if (m_sync && m_out.handle() >= 0)
            ::sync_file_range(m_out.handle(), m_written, length, SYNC_FILE_RANGE_WRITE);
        m_written += length;
        return true;
    }

    platform::AtomicFile& m_out;
    const bool m_sync;
    qint64 m_written = 0;
    std::mutex m_mutex;
    std::condition_variable m_work, m_idle;
    const uint8_t* m_pending = nullptr;
    qint64 m_length = 0;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread; // last: started once the rest is ready
};

enum class Direction { Encrypt, Decrypt };

int runFile(const QString& source, const QString& target, const QString& key, Direction direction,
            platform::AtomicFile::Sync sync = platform::AtomicFile::Sync::Yes)
{
    des_ctx ctx;
    if (!makeKey(key, ctx))
        return KeyTooShort;
    QFile in;
    if (!platform::SafeFile::open(in, source, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return SourceUnreadable;
    if (in.handle() >= 0)
        ::posix_fadvise(in.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (direction == Direction::Decrypt && (in.size() == 0 || in.size() % kBlock != 0))
        return BadLength;
    platform::AtomicFile out(target, sync);
    if (!out.open())
        return TargetUnwritable;
    auto fail = [&out](int status) {
        out.cancel();
        return status;
    };
    // A full disk is told apart: the caller's message then says so.
    auto writeFailure = [&out] { return out.error() == platform::Err::DiskFull ? TargetDiskFull : TargetUnwritable; };

    // Two buffers: one is ciphered while the writer writes the other. Each
    // keeps one block in front for the decrypted block held back from the
    // chunk before, so that it goes out in one piece with the next one.
    // A chunk is no larger than the file needs (a data file is a few
    // kilobytes), and the buffers are not cleared: each byte is read in
    // before it is used, and a small file's run touches a few pages, not a
    // megabyte the system maps, clears and unmaps each time.
    const qint64 chunkSize = std::min<qint64>(kChunk, (in.size() / kBlock + 1) * kBlock);
    const auto storage = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(2 * (kBlock + chunkSize)));
    uint8_t* buffers[2] = {storage.get(), storage.get() + kBlock + chunkSize};
    int current = 0;
    qint64 have = 0; // bytes read but not yet ciphered: always less than one block between reads
    uint8_t held[kBlock]; // decryption: the last block, kept back until the end shows it carries the padding
    bool holding = false;
    {
        ChunkWriter writer(out, in.size() > kChunk, sync == platform::AtomicFile::Sync::Yes);
        for (;;) {
            uint8_t* const buf = buffers[current] + kBlock;
            const qint64 got = in.read(reinterpret_cast<char*>(buf + have), chunkSize - have);
            if (got < 0) {
                writer.finish();
                return fail(SourceUnreadable);
            }
            if (got == 0)
                break;
            have += got;
            const qint64 whole = have - have % kBlock;
            if (whole == 0)
                continue;
            uint8_t* const next = buffers[1 - current] + kBlock;
            const uint8_t* chunk = buf;
            qint64 length = whole;
            if (direction == Direction::Encrypt) {
                des_encrypt(&ctx, static_cast<size_t>(whole), buf, buf);
            } else {
                des_decrypt(&ctx, static_cast<size_t>(whole), buf, buf);
                length = whole - kBlock;
                if (holding) {
                    std::memcpy(buf - kBlock, held, kBlock);
                    chunk = buf - kBlock;
                    length += kBlock;
                }
                std::memcpy(held, buf + whole - kBlock, kBlock);
                holding = true;
            }
            // The other buffer may still be on its way to the file until submit()
            // returns; only then does the rest of a block move to its front. The
            // writer reads none of that rest, which lies past the chunk.
            if (!writer.submit(chunk, length)) {
                writer.finish();
                return fail(writeFailure());
            }
            std::memcpy(next, buf + whole, static_cast<size_t>(have - whole));
            have -= whole;
            current = 1 - current;
        }
        if (!writer.finish())
            return fail(writeFailure());
    }

    uint8_t* const buf = buffers[current] + kBlock;
    if (direction == Direction::Encrypt) {
        const uint8_t pad = static_cast<uint8_t>(kBlock - have);
        std::memset(buf + have, pad, pad);
        des_encrypt(&ctx, kBlock, buf, buf);
        if (out.write(reinterpret_cast<const char*>(buf), kBlock) != kBlock)
            return fail(writeFailure());
    } else {
        // The length may have changed since it was checked.
        if (have != 0 || !holding)
            return fail(BadLength);
        const uint8_t pad = held[kBlock - 1];
        bool padOk = pad >= 1 && pad <= kBlock;
        for (int i = kBlock - pad; padOk && i < kBlock; ++i)
            padOk = held[i] == pad;
        if (!padOk)
            return fail(BadPadding);
        const qint64 rest = kBlock - pad;
        if (rest > 0 && out.write(reinterpret_cast<const char*>(held), rest) != rest)
            return fail(writeFailure());
    }
    return out.commit() ? Ok : fail(writeFailure());
}

} // namespace

int EncryptFile(const QString& source, const QString& target, const QString& key)
{
    return runFile(source, target, key, Direction::Encrypt);
}

int DecryptFile(const QString& source, const QString& target, const QString& key)
{
    return runFile(source, target, key, Direction::Decrypt);
}

int DecryptToWorkFile(const QString& source, const QString& target, const QString& key)
{
    return runFile(source, target, key, Direction::Decrypt, platform::AtomicFile::Sync::No);
}

int EncryptHexString(const QString& plain, QString& out, const QString& key)
{
    out.clear();
    des_ctx ctx;
    if (!makeKey(key, ctx))
        return KeyTooShort;
    QByteArray bytes = TextToBytes(plain);
    const char pad = static_cast<char>(kBlock - bytes.size() % kBlock);
    bytes.append(pad, pad);
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    des_encrypt(&ctx, static_cast<size_t>(bytes.size()), data, data);
    out = QString::fromLatin1(bytes.toHex()).toUpper();
    return Ok;
}

int DecryptHexString(const QString& hex, QString& out, const QString& key)
{
    out.clear();
    if (hex.size() % (2 * kBlock) != 0 || !IsHexText(hex))
        return BadHexText;
    des_ctx ctx;
    if (!makeKey(key, ctx))
        return KeyTooShort;
    QByteArray bytes = hexToBytes(hex);
    if (bytes.isEmpty())
        return Ok;
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    des_decrypt(&ctx, static_cast<size_t>(bytes.size()), data, data);
    const int pad = static_cast<uint8_t>(bytes.back());
    if (pad <= kBlock)
        bytes.chop(pad);
    out = BytesToText(bytes);
    return Ok;
}

QString TextToHex(const QString& text)
{
    return QString::fromLatin1(TextToBytes(text).toHex()).toUpper();
}

QString HexToText(const QString& hex)
{
    if (!IsHexText(hex))
        return {};
    return BytesToText(hexToBytes(hex));
}

QByteArray TextToBytes(const QString& text)
{
    // ASCII and the upper half of Latin-1 are the same bytes in the code page.
    // Keys are such text, and every encrypted file's read converts its key:
    // the code page's converter, whose first load takes milliseconds, is then
    // not needed at all.
    const bool sameInLatin1 = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 || (c.unicode() >= 0xA0 && c.unicode() <= 0xFF);
    });
    if (sameInLatin1)
        return text.toLatin1();
    QStringEncoder encoder("windows-1252");
    QByteArray bytes = encoder.encode(text);
    // The encoder marks a character outside the code page with SUB (0x1A),
    // Windows with "?": one byte per code point either way.
    if (bytes.contains('\x1a')) {
        qsizetype at = 0;
        for (qsizetype i = 0; i < text.size() && at < bytes.size(); ++i, ++at) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (bytes.at(at) == '\x1a' && text.at(i) != QChar(0x1a))
                bytes[at] = '?';
            if (pair)
                ++i;
        }
    }
    return bytes;
}

int TextToBytes(const QString& text, QByteArray& bytes)
{
    bytes = TextToBytes(text);
    return static_cast<int>(bytes.size());
}

QString BytesToText(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

QString PadHex(const QString& hex, int blockSize)
{
    if (blockSize < 1)
        return hex;
    const qsizetype n = hex.size() / 2;
    const int p = static_cast<int>((n / blockSize + 1) * blockSize - n);
    QString result = hex;
    const QString digits = QStringLiteral("%1").arg(p, 2, 16, QLatin1Char('0')).toUpper();
    for (int i = 0; i < p; ++i)
        result += digits;
    return result;
}

QString UnpadHex(const QString& hex, int blockSize)
{
    if (hex.size() < 2)
        return hex;
    const int high = hexValue(hex.at(hex.size() - 2));
    const int low = hexValue(hex.at(hex.size() - 1));
    int v = (high < 0 || low < 0) ? 0 : high * 16 + low;
    if (v > blockSize)
        v = 0;
    return hex.left(std::max<qsizetype>(0, hex.size() - 2 * v));
}

bool IsHexText(const QString& text)
{
    for (const QChar c : text)
        if (hexValue(c) < 0)
            return false;
    return true;
}

int EncryptFileInPlace(const QString& fileName, const QString& key, const std::function<void()>& finished)
{
    const int status = EncryptFile(fileName, fileName, key);
    if (finished)
        finished();
    return status;
}

int DecryptFileInPlace(const QString& fileName, const QString& key, const std::function<void()>& finished)
{
    const int status = DecryptToWorkFile(fileName, fileName, key);
    if (finished)
        finished();
    return status;
}

} // namespace modCryptoSys
