// The file cipher hands chunks to a writer thread. These cases put the end of
// a file on every side of a chunk and of a block, many times over, because a
// buffer reused too early shows only when the writer is slow at that moment.
// They also run in test_cipher_tsan, built with ThreadSanitizer.
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"

#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <nettle/des.h>

#include <gtest/gtest.h>

namespace cipher_chunk_test {

namespace {

using namespace modCryptoSys;

const QString kKey = QStringLiteral("Blockgrenze-42");
constexpr qint64 kChunk = 256 * 1024;

QByteArray patterned(qint64 size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    return bytes;
}

// The data-file layout straight from nettle, independent of the streaming code.
QByteArray referenceEncrypt(QByteArray bytes)
{
    const char p = static_cast<char>(8 - bytes.size() % 8);
    bytes.append(p, p);
    const QByteArray keyBytes = TextToBytes(kKey).left(8);
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(keyBytes.constData()));
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    des_encrypt(&ctx, static_cast<size_t>(bytes.size()), data, data);
    return bytes;
}

qint64 firstDifference(const QByteArray& a, const QByteArray& b)
{
    const qint64 n = std::min(a.size(), b.size());
    for (qint64 i = 0; i < n; ++i)
        if (a.at(i) != b.at(i))
            return i;
    return a.size() == b.size() ? -1 : n;
}

class CipherChunkBoundary : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(CipherChunkBoundary, EncryptionIsTheStandardOneAndDecryptionGivesBackEveryByte)
{
    const qint64 size = GetParam();
    // Large files take longer per run; together each size still gets enough
    // runs for a timing fault to show.
    const int runs = size > 4 * kChunk ? 3 : 6;
    const QString plainFile = path(QStringLiteral("plain.dat"));
    const QString encFile = path(QStringLiteral("enc.dat"));
    const QString backFile = path(QStringLiteral("back.dat"));
    for (int run = 0; run < runs; ++run) {
        const QByteArray plain = patterned(size, run);
        fvtest::writeBytes(plainFile, plain);
        ASSERT_EQ(EncryptFile(plainFile, encFile, kKey), Ok);
        const QByteArray expected = referenceEncrypt(plain);
        const QByteArray encrypted = readFile(encFile);
        ASSERT_EQ(firstDifference(encrypted, expected), -1) << "size " << size << ", run " << run;
        ASSERT_EQ(DecryptFile(encFile, backFile, kKey), Ok);
        ASSERT_EQ(firstDifference(readFile(backFile), plain), -1) << "size " << size << ", run " << run;
    }
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 3) << "no stray temp files";
}

// Every end of a file relative to the 8-byte block, at one, two and four chunks,
// and the 1 MiB + 13 file that was measured wrong most often.
std::vector<qint64> boundarySizes()
{
    std::vector<qint64> sizes{1, 7, 8, 9, kChunk / 2 + 3};
    for (const qint64 base : {kChunk, 2 * kChunk, 4 * kChunk})
        for (const qint64 offset : {-9, -8, -7, -1, 0, 1, 5, 7, 8, 9, 15, 17})
            sizes.push_back(base + offset);
    sizes.push_back(4 * kChunk + 13);
    sizes.push_back(7 * kChunk + 3);
    return sizes;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CipherChunkBoundary, ::testing::ValuesIn(boundarySizes()),
                         [](const auto& info) { return "Bytes" + std::to_string(info.param); });

// A full disk in the middle of the threaded writing: reported, nothing left behind.
class CipherChunkFullDisk : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<qint64> {};

TEST_P(CipherChunkFullDisk, FailureIsReportedAndTheOldTargetStays)
{
    const QByteArray plain = patterned(3 * kChunk + 5, 1);
    const QString plainFile = writeFile(QStringLiteral("plain.dat"), plain);
    const QString encFile = writeFile(QStringLiteral("enc.dat"), "vorher");
    {
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_EQ(EncryptFile(plainFile, encFile, kKey), TargetDiskFull);
    }
    EXPECT_EQ(readFile(encFile), QByteArray("vorher"));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 2) << "no stray temp files";
}

INSTANTIATE_TEST_SUITE_P(AtByte, CipherChunkFullDisk,
                         ::testing::Values(0, kChunk - 1, kChunk, 2 * kChunk + 1, 3 * kChunk + 7),
                         [](const auto& info) { return "Byte" + std::to_string(info.param); });

} // namespace

} // namespace cipher_chunk_test
