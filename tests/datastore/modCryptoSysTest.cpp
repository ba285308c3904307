/*
 * Checks DES-ECB encryption in modCryptoSys and the Encrypt and Decrypt members of clsFVF that
 * build on it, comparing the output with a reference computed directly with nettle. Texts become
 * bytes through Windows-1252 (TextToBytes). They are padded with 1 to 8 bytes, each holding the
 * pad count, and encrypted with the first eight key bytes. Text results are written as upper-case
 * hex. File tests work in an fvtest::EnvironmentTest scratch root and count the folder's entries
 * afterwards to catch leftover work files. Write failures come from a file-size rlimit or from
 * platform::ScopedWriteFailure at a chosen byte, and the FVFCipher fixture resets the shared FVF()
 * before each test.
 */
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"

#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <nettle/des.h>

#include <sys/resource.h>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>

namespace mod_crypto_sys_test {

namespace {

using namespace modCryptoSys;

// Test keys of our own: two texts that agree in their first eight characters.
const QString kKey = QStringLiteral("Pr8fSchl\u00fcssel-1234567");
const QString kSameFirstEight = QStringLiteral("Pr8fSchlANDERS");
// kOtherKey differs from kKey from the first character; its first three characters also serve as a
// key that is too short.
const QString kOtherKey = QStringLiteral("GanzAnders99");

// A key text whose Windows-1252 bytes are the given 16 hex digits.
QString keyFromHex(const char* hex)
{
    // BytesToText maps each byte back through Windows-1252, so TextToBytes on the result gives the
    // same eight bytes as the DES key.
    return BytesToText(QByteArray::fromHex(hex));
}

// DES-ECB of bytes padded by the data-file rule, straight from nettle: the
// layout every stored file and text must keep.
QByteArray referenceEncrypt(const QByteArray& plain, const QString& key, bool pad = true)
{
    QByteArray bytes = plain;
    if (pad) {
        // The pad count is 8 minus the remainder: 5 bytes get three 0x03 bytes, and 8 bytes get a
        // whole block of eight 0x08. The length always becomes a multiple of 8.
        const char p = static_cast<char>(8 - bytes.size() % 8);
        bytes.append(p, p);
    }
    // Only the first eight Windows-1252 bytes of the key count, which matches the eight bytes
    // des_set_key reads.
    const QByteArray keyBytes = TextToBytes(key).left(8);
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(keyBytes.constData()));
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    // des_encrypt works in place, one 8-byte block at a time. The length must be a multiple of 8,
    // so callers that pass pad=false must supply whole blocks.
    des_encrypt(&ctx, static_cast<size_t>(bytes.size()), data, data);
    return bytes;
}

QByteArray patterned(qsizetype size)
{
    // Byte i is (i*131+7) mod 256. Because 131 is odd, the first 256 bytes take every value
    // exactly once, and the pattern never runs constant.
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

// --- DES known answers -------------------------------------------------------

struct KnownAnswer {
    // All three fields are hex: an 8-byte key, one plain block and the expected first cipher
    // block.
    const char* key;
    const char* plain;
    const char* cipher;
};

class DesKnownAnswer : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<KnownAnswer> {};

// Eight plain bytes are padded to two blocks, which gives 32 hex digits. The first 16 digits must
// equal the listed block, both for EncryptHexString and for EncryptFile, and the hex must decrypt
// back to the plain text.
TEST_P(DesKnownAnswer, FirstBlockOfTextAndFileEncryptionIsTheStandardValue)
{
    const KnownAnswer& c = GetParam();
    const QString key = keyFromHex(c.key);
    const QString plain = BytesToText(QByteArray::fromHex(c.plain));

    QString hex;
    ASSERT_EQ(EncryptHexString(plain, hex, key), Ok);
    ASSERT_EQ(hex.size(), 32);
    EXPECT_EQ(hex.left(16), QString::fromLatin1(c.cipher));

    const QString source = writeFile(QStringLiteral("kat.bin"), QByteArray::fromHex(c.plain));
    const QString target = path(QStringLiteral("kat.enc"));
    ASSERT_EQ(EncryptFile(source, target, key), Ok);
    EXPECT_EQ(readFile(target).left(8).toHex().toUpper(), QByteArray(c.cipher));

    QString back;
    ASSERT_EQ(DecryptHexString(hex, back, key), Ok);
    EXPECT_EQ(back, plain);
}

// Weak keys (all zero, all one) are among them: they must be used, not refused.
INSTANTIATE_TEST_SUITE_P(Standard, DesKnownAnswer,
                         ::testing::Values(KnownAnswer{"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
                                           KnownAnswer{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
                                           KnownAnswer{"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
                                           KnownAnswer{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
                                           KnownAnswer{"3000000000000000", "1000000000000001", "958E6E627A05557B"},
                                           KnownAnswer{"1111111111111111", "1111111111111111", "F40379AB9E0EC533"},
                                           KnownAnswer{"0123456789ABCDEF", "1111111111111111", "17668DFC7292532D"}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.key, info.param.plain); });

TEST(DesKey, WeakKeyIsUsedAndEncryptsBackToThePlainBlock)
{
    // With a weak key, encryption is its own inverse: only a real key schedule shows that.
    const QString weak = keyFromHex("0101010101010101");
    const QString plain = QStringLiteral("Block-8!");
    QString once, twice;
    ASSERT_EQ(EncryptHexString(plain, once, weak), Ok);
    // HexToText turns the first cipher block back into an 8-character text, so the same key can
    // encrypt it again.
    ASSERT_EQ(EncryptHexString(HexToText(once.left(16)), twice, weak), Ok);
    // Only the first block is compared; the second holds the encrypted padding, not the plain
    // text.
    EXPECT_EQ(twice.left(16), TextToHex(plain));
}

// --- texts --------------------------------------------------------------------

struct TextCase {
    const char* name;
    QString plain;
    // digits is two per byte after padding: 7 characters make 8 bytes and 16 digits, 8 characters
    // make 16 bytes and 32 digits.
    int digits;
};

class EncryptStringCase : public ::testing::TestWithParam<TextCase> {};

// The hex must equal the nettle reference and be upper case. It must decrypt back whether read in
// upper or lower case, and key characters after the eighth must not change it.
TEST_P(EncryptStringCase, GivesPaddedUpperCaseHexThatDecryptsBack)
{
    const TextCase& c = GetParam();
    clsFVF fvf;
    const QString hex = fvf.EncryptString(c.plain, kKey);
    EXPECT_EQ(hex.size(), c.digits);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(hex, QString::fromLatin1(referenceEncrypt(TextToBytes(c.plain), kKey).toHex().toUpper()));
    EXPECT_EQ(fvf.DecryptString(hex, kKey), c.plain);
    EXPECT_EQ(fvf.DecryptString(hex.toLower(), kKey), c.plain);
    // Only the first eight key characters count.
    EXPECT_EQ(fvf.EncryptString(c.plain, kSameFirstEight), hex);
}

// The text with umlauts and the euro sign has 22 characters, one Windows-1252 byte each, so it
// pads to 24 bytes and 48 digits. All 256 byte values pad with a full extra block to 264 bytes,
// which gives 528 digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncryptStringCase,
    ::testing::Values(TextCase{"Empty", QString(), 16}, TextCase{"SevenChars", QStringLiteral("1234567"), 16},
                      TextCase{"EightChars", QStringLiteral("12345678"), 32},
                      TextCase{"NineChars", QStringLiteral("123456789"), 32},
                      TextCase{"UmlautsAndEuro", QStringLiteral("\u00c4rger \u00fcber 5 \u20ac, Stra\u00dfe"), 48},
                      TextCase{"EveryByteValue", BytesToText(patterned(256)), 528}),
    [](const auto& info) { return std::string(info.param.name); });

// A check mark and an emoji outside the BMP are not in Windows-1252, and each becomes one '?'. The
// emoji's surrogate pair does not turn into two question marks.
TEST(EncryptString, CharacterOutsideTheCodePageBecomesQuestionMark)
{
    clsFVF fvf;
    EXPECT_EQ(fvf.DecryptString(fvf.EncryptString(QStringLiteral("a\u2713b\U0001F600c"), kKey), kKey),
              QStringLiteral("a?b?c"));
}

TEST(DecryptString, DifferentKeyDoesNotGiveThePlainText)
{
    clsFVF fvf;
    const QString hex = fvf.EncryptString(QStringLiteral("Geheimnis"), kKey);
    // Only inequality is checked; nothing is asserted about what a wrong key produces.
    EXPECT_NE(fvf.DecryptString(hex, kOtherKey), QStringLiteral("Geheimnis"));
}

struct BadHexCase {
    const char* name;
    QString hex;
};

class DecryptStringRefuses : public ::testing::TestWithParam<BadHexCase> {};

// DecryptString turns every failure into an empty text. DecryptHexString instead returns a status
// other than Ok and clears the output it was given, which held 'vorher'. The empty row is left out
// of that second check.
TEST_P(DecryptStringRefuses, MalformedInputGivesEmptyText)
{
    clsFVF fvf;
    EXPECT_EQ(fvf.DecryptString(GetParam().hex, kKey), QString());
    QString out = QStringLiteral("vorher");
    if (!GetParam().hex.isEmpty()) {
        EXPECT_NE(DecryptHexString(GetParam().hex, out, kKey), Ok);
        EXPECT_EQ(out, QString());
    }
}

// Valid hex has a length that is a multiple of 16 and holds only hex digits, so blanks are refused
// as well.
INSTANTIATE_TEST_SUITE_P(Inputs, DecryptStringRefuses,
                         ::testing::Values(BadHexCase{"Empty", QString()},
                                           BadHexCase{"FifteenDigits", QStringLiteral("0123456789ABCDE")},
                                           BadHexCase{"SeventeenDigits", QStringLiteral("0123456789ABCDEF0")},
                                           BadHexCase{"NonHexCharacter", QStringLiteral("0123456789ABCDEG")},
                                           BadHexCase{"Blanks", QStringLiteral("0123456789ABCD  ")}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LastByteCase {
    const char* name;
    QByteArray block; // the decrypted bytes
    QByteArray expected;
};

class DecryptStringPadding : public ::testing::TestWithParam<LastByteCase> {};

// referenceEncrypt with pad=false encrypts these bytes exactly, so only the unpadding of
// DecryptHexString is tested. A last byte from 1 to 8 removes that many bytes unchecked:
// 'ABCDEx\x07\x03' loses three bytes. Any other last value keeps the whole block.
TEST_P(DecryptStringPadding, LastByteAloneDecidesWhatIsRemoved)
{
    const LastByteCase& c = GetParam();
    const QString hex = QString::fromLatin1(referenceEncrypt(c.block, kKey, false).toHex());
    QString out;
    ASSERT_EQ(DecryptHexString(hex, out, kKey), Ok);
    EXPECT_EQ(out, BytesToText(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DecryptStringPadding,
    ::testing::Values(LastByteCase{"AboveEightKeepsAll", QByteArray("ABCDEFG\x09"), QByteArray("ABCDEFG\x09")},
                      LastByteCase{"ZeroKeepsAll", QByteArray("ABCDEFG\0", 8), QByteArray("ABCDEFG\0", 8)},
                      LastByteCase{"ThreeRemovesThreeUnchecked", QByteArray("ABCDEx\x07\x03"), QByteArray("ABCDE")},
                      LastByteCase{"EightRemovesBlock", QByteArray("ABCDEFGH\x08\x08\x08\x08\x08\x08\x08\x08"),
                                   QByteArray("ABCDEFGH")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- hexadecimal helpers ------------------------------------------------------

TEST(HexHelpers, TextToHexAndBackUseWindows1252AndLeadingZeros)
{
    // The three characters map to the single bytes C4, 80 and 0A. HexToText accepts lower case,
    // gives an empty text for a non-hex digit, and drops an odd trailing digit, so '414' becomes
    // 'A'.
    EXPECT_EQ(TextToHex(QStringLiteral("\u00c4\u20ac\n")), QStringLiteral("C4800A"));
    EXPECT_EQ(HexToText(QStringLiteral("c4800a")), QStringLiteral("\u00c4\u20ac\n"));
    EXPECT_EQ(HexToText(QStringLiteral("41x2")), QString());
    EXPECT_EQ(HexToText(QStringLiteral("414")), QStringLiteral("A"));
    QByteArray bytes;
    // This overload fills the array and returns the number of bytes written.
    EXPECT_EQ(TextToBytes(QStringLiteral("Gr\u00fc\u00df"), bytes), 4);
    EXPECT_EQ(bytes, QByteArray("Gr\xfc\xdf"));
    // An empty text counts as hex.
    EXPECT_TRUE(IsHexText(QString()));
    EXPECT_TRUE(IsHexText(QStringLiteral("09afAF")));
    EXPECT_FALSE(IsHexText(QStringLiteral("0g")));
    EXPECT_FALSE(IsHexText(QStringLiteral("0 ")));
}

// Each character alone gives the code page's byte, as its converter writes
// it, with "?" for what the code page lacks; ASCII and Latin-1 keys are
// converted without the converter.
TEST(HexHelpers, TextToBytesGivesTheCodePagesByteForEveryCharacter)
{
    QStringEncoder codePage("windows-1252");
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        // Lone surrogate code units are skipped, since they are not characters on their own.
        if (QChar::isSurrogate(c))
            continue;
        const QString one(QChar(static_cast<char16_t>(c)));
        QByteArray expected = codePage.encode(one);
        // The converter writes 0x1A for characters it cannot map, where TextToBytes writes '?'.
        // The expectation is changed to match, except for U+001A itself, whose real byte is 0x1A.
        if (c != 0x1A && expected == QByteArray(1, '\x1a'))
            expected = "?";
        // Stops at the first wrong character and names its code point in hex.
        ASSERT_EQ(TextToBytes(one), expected) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(TextToBytes(QStringLiteral("A\u00e4\u20ac\U0001F600\u00ff")), QByteArray("A\xe4\x80?\xff"));
    EXPECT_EQ(TextToBytes(QStringLiteral("BenchFileKey-012345678 \u00a0\u00df")),
              QByteArray("BenchFileKey-012345678 \xa0\xdf"));
}

struct PadCase {
    QString hex;
    QString padded;
};

class PadHexCase : public ::testing::TestWithParam<PadCase> {};

// PadHex appends n copies of byte n, where n is 8 minus (bytes mod 8). So 1 byte gets seven 07s, 7
// bytes get one 01, and 8 bytes get a whole block of 08s. UnpadHex must undo each case.
TEST_P(PadHexCase, AppendsOneToEightBytesAndUnpadRemovesThem)
{
    EXPECT_EQ(PadHex(GetParam().hex, 8), GetParam().padded);
    EXPECT_EQ(UnpadHex(GetParam().padded, 8), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PadHexCase,
                         ::testing::Values(PadCase{QString(), QStringLiteral("0808080808080808")},
                                           PadCase{QStringLiteral("41"), QStringLiteral("4107070707070707")},
                                           PadCase{QStringLiteral("41424344454647"), QStringLiteral("4142434445464701")},
                                           PadCase{QStringLiteral("4142434445464748"),
                                                   QStringLiteral("41424344454647480808080808080808")}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.hex); });

TEST(HexHelpers, UnpadKeepsTextWhoseLastValueIsAboveTheBlockSize)
{
    // A last value above the block size leaves the hex unchanged.
    EXPECT_EQ(UnpadHex(QStringLiteral("4142434445464709"), 8), QStringLiteral("4142434445464709"));
    EXPECT_EQ(UnpadHex(QStringLiteral("41424344454647FF"), 8), QStringLiteral("41424344454647FF"));
    // '0404' holds two bytes but asks for four to be removed, and the result is an empty text.
    EXPECT_EQ(UnpadHex(QStringLiteral("0404"), 8), QString());
}

// --- files --------------------------------------------------------------------

struct FileCase {
    const char* name;
    QByteArray plain;
};

class FileRoundTrip : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<FileCase> {};

// The encrypted size is the plain size rounded down to a multiple of 8, plus one block: 5003 bytes
// become 5008, and 8 bytes become 16. The file must match the nettle reference byte for byte, and
// decrypting it must restore the plain bytes. The out folder must then hold only the two results.
TEST_P(FileRoundTrip, EncryptedLayoutIsPaddedDesAndDecryptsToTheSameBytes)
{
    const QByteArray& plain = GetParam().plain;
    const QString source = writeFile(QStringLiteral("plain.dat"), plain);
    const QString encrypted = path(QStringLiteral("out/enc.dat"));
    const QString decrypted = path(QStringLiteral("out/dec.dat"));
    // The folder is made first, because a missing target folder makes EncryptFile return
    // TargetUnwritable.
    QDir().mkpath(path(QStringLiteral("out")));

    ASSERT_EQ(EncryptFile(source, encrypted, kKey), Ok);
    const QByteArray cipher = readFile(encrypted);
    EXPECT_EQ(cipher.size(), (plain.size() / 8 + 1) * 8);
    EXPECT_TRUE(cipher == referenceEncrypt(plain, kKey));

    ASSERT_EQ(DecryptFile(encrypted, decrypted, kKey), Ok);
    EXPECT_TRUE(readFile(decrypted) == plain);
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files).size(), 2) << "no stray temp files";
}

// The sizes sit just below, exactly at and across the 256 KiB that the case names call a read
// chunk. They test that padding is added only once, at the very end.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FileRoundTrip,
    ::testing::Values(FileCase {"Empty", QByteArray()}, FileCase {"OneByte", QByteArray("x")},
                      FileCase {"SevenBytes", QByteArray("1234567")}, FileCase {"EightBytes", QByteArray("12345678")},
                      FileCase {"NineBytes", QByteArray("123456789")}, FileCase {"FiveThousandThree", patterned(5003)},
                      FileCase {"OneReadChunkLessOneByte", patterned(256 * 1024 - 1)},
                      FileCase {"OneReadChunk", patterned(256 * 1024)},
                      FileCase {"AcrossReadChunks", patterned(3 * 256 * 1024 + 5)},
                      FileCase {"UmlautText", TextToBytes(QStringLiteral("K\u00e4se, \u00d6l, M\u00fcller \u20ac"))}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadFileCase {
    const char* name;
    QByteArray content;
    int status;
};

class DecryptFileRefuses : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<BadFileCase> {};

// Each bad file is decrypted twice. Decrypted to a new name, that name must not appear. Decrypted
// over an existing file, the file must keep its content. Afterwards the root must hold only
// bad.enc and existing.dat.
TEST_P(DecryptFileRefuses, ReturnsStatusAndLeavesTargetAlone)
{
    const BadFileCase& c = GetParam();
    const QString source = writeFile(QStringLiteral("bad.enc"), c.content);

    const QString fresh = path(QStringLiteral("fresh.dat"));
    EXPECT_EQ(DecryptFile(source, fresh, kKey), c.status);
    EXPECT_FALSE(QFileInfo::exists(fresh));

    const QString existing = writeFile(QStringLiteral("existing.dat"), "vorher");
    EXPECT_EQ(DecryptFile(source, existing, kKey), c.status);
    EXPECT_EQ(readFile(existing), QByteArray("vorher"));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 2) << "no stray temp files";
}

// Files are checked more strictly than DecryptHexString. A length that is not a positive multiple
// of 8 gives BadLength. A last byte of 0 or above 8, or padding bytes that differ from one
// another, give BadPadding, even after 70000 bytes of good blocks.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DecryptFileRefuses,
    ::testing::Values(
        BadFileCase{"EmptyFile", QByteArray(), BadLength}, BadFileCase{"SevenBytes", QByteArray("1234567"), BadLength},
        BadFileCase{"NineBytes", QByteArray("123456789"), BadLength},
        BadFileCase{"LastByteZero", referenceEncrypt(QByteArray("ABCDEFG\0", 8), kKey, false), BadPadding},
        BadFileCase{"LastByteNine", referenceEncrypt(QByteArray("ABCDEFG\x09"), kKey, false), BadPadding},
        BadFileCase{"PaddingBytesDisagree", referenceEncrypt(QByteArray("ABCDEx\x02\x03"), kKey, false), BadPadding},
        BadFileCase{"BadPaddingAfterManyBlocks",
                    referenceEncrypt(patterned(70000) + QByteArray("ABCDEFG\x09"), kKey, false), BadPadding}),
    [](const auto& info) { return std::string(info.param.name); });

class CipherFiles : public fvtest::EnvironmentTest {};

// A missing source, or a folder given as the source, is SourceUnreadable; the four-character key
// 'kurz' is KeyTooShort; a missing target folder is TargetUnwritable. None of them leaves a target
// file.
TEST_F(CipherFiles, MissingSourceOrShortKeyOrMissingFolderWritesNoTarget)
{
    const QString target = path(QStringLiteral("target.dat"));
    EXPECT_EQ(EncryptFile(path(QStringLiteral("missing.dat")), target, kKey), SourceUnreadable);
    EXPECT_EQ(DecryptFile(path(QStringLiteral("missing.dat")), target, kKey), SourceUnreadable);
    const QString source = writeFile(QStringLiteral("plain.dat"), "Inhalt");
    EXPECT_EQ(EncryptFile(source, target, QStringLiteral("kurz")), KeyTooShort);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(EncryptFile(source, path(QStringLiteral("no/such/folder/t.dat")), kKey), TargetUnwritable);
    EXPECT_EQ(EncryptFile(root(), target, kKey), SourceUnreadable);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Writes beyond a file-size limit fail like a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored, so a write past RLIMIT_FSIZE fails with an error instead of killing
        // the test process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft limit back.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse order: the limit first, then the signal handler.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(CipherFiles, FailedWriteReportsStatusAndLeavesNoTarget)
{
    // A whole number of blocks: the decryption then ends without a write of its own.
    const QByteArray plain = patterned(2 * 1024 * 1024);
    const QString source = writeFile(QStringLiteral("plain.dat"), plain);
    const QString encrypted = writeFile(QStringLiteral("enc.dat"), referenceEncrypt(plain, kKey));
    const QString target = path(QStringLiteral("target.dat"));
    {
        // 512 KiB lets both writes start, then fail partway through the 2 MiB output.
        FileSizeLimit limit(512 * 1024);
        // Hitting the size limit must give TargetUnwritable in both directions, and neither run
        // may leave a target behind.
        EXPECT_EQ(EncryptFile(source, target, kKey), TargetUnwritable);
        EXPECT_EQ(DecryptFile(encrypted, target, kKey), TargetUnwritable);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 2) << "no stray temp files";
}

TEST_F(CipherFiles, InPlaceRoundTripGivesBackTheFile)
{
    const QByteArray plain = patterned(5003);
    const QString file = writeFile(QStringLiteral("data.dat"), plain);
    // The file itself is replaced by its encryption and then by its decryption, and no work file
    // is left beside it.
    ASSERT_EQ(EncryptFileInPlace(file, kKey), Ok);
    EXPECT_TRUE(readFile(file) == referenceEncrypt(plain, kKey));
    ASSERT_EQ(DecryptFileInPlace(file, kKey), Ok);
    EXPECT_TRUE(readFile(file) == plain);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 1);
}

// A failed in-place decryption, from bad padding or a three-character key, leaves the file byte
// for byte. In-place encryption of a missing file does not create it.
TEST_F(CipherFiles, InPlaceFailureLeavesOriginalAndNoStrayFiles)
{
    const QByteArray broken = referenceEncrypt(QByteArray("ABCDEFG\x09"), kKey, false);
    const QString file = writeFile(QStringLiteral("data.dat"), broken);
    EXPECT_EQ(DecryptFileInPlace(file, kKey), BadPadding);
    EXPECT_EQ(readFile(file), broken);
    EXPECT_EQ(DecryptFileInPlace(file, kOtherKey.left(3)), KeyTooShort);
    EXPECT_EQ(readFile(file), broken);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files).size(), 1);

    const QString missing = path(QStringLiteral("missing.dat"));
    EXPECT_EQ(EncryptFileInPlace(missing, kKey), SourceUnreadable);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CipherFiles, InPlaceKeepsFilePermissions)
{
    // Only owner read and write are set before the encryption, so any other bit found afterwards
    // was added by the replacement.
    const QString file = writeFile(QStringLiteral("data.dat"), "Inhalt");
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(EncryptFileInPlace(file, kKey), Ok);
    // The comparison covers just these owner, group and other bits.
    const QFileDevice::Permissions visible = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(file) & visible, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// --- the members of the utility class -----------------------------------------

class FVFCipher : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        // ResetFVF gives each test a fresh shared FVF(), so its temp-file count starts at zero.
        EnvironmentTest::SetUp();
        ResetFVF();
    }
};

// Encrypt overwrites a target that is registered as a temp file and takes it off the list. The
// ciphertext must match the reference, and Decrypt must restore the text.
TEST_F(FVFCipher, EncryptReplacesRegisteredTargetAndUnregistersIt)
{
    const QString source = writeFile(QStringLiteral("plain.dat"), "Inhalt");
    const QString target = FVF().CreateTempFileAuto();
    ASSERT_FALSE(target.isEmpty());
    ASSERT_EQ(FVF().TempFileListCount(), 1);
    ASSERT_EQ(FVF().Encrypt(source, target, kKey), Ok);
    EXPECT_EQ(FVF().TempFileListCount(), 0);
    EXPECT_TRUE(readFile(target) == referenceEncrypt("Inhalt", kKey));
    const QString back = path(QStringLiteral("back.dat"));
    ASSERT_EQ(FVF().Decrypt(target, back, kKey), Ok);
    EXPECT_EQ(readFile(back), QByteArray("Inhalt"));
}

// The old target stays until the new one is complete: a failure (or a kill)
// half-way must not lose it, as deleting it first did.
struct EncryptFailureCase {
    const char* name;
    bool sourceMissing;
    qint64 failAtByte; // -1: the disk does not fill
    int status;
};

// Lets gtest print a case by its name in messages instead of as raw bytes.
void PrintTo(const EncryptFailureCase& c, std::ostream* os) { *os << c.name; }

class FVFEncryptFailure : public FVFCipher, public ::testing::WithParamInterface<EncryptFailureCase> {};

// The target holds 'alter Inhalt' and is registered. On each failure it must keep that content and
// its entry, and the folder must gain no files, hidden ones included.
TEST_P(FVFEncryptFailure, ReportsStatusAndKeepsTheOldTargetRegistered)
{
    const EncryptFailureCase& c = GetParam();
    const QString source = c.sourceMissing ? path(QStringLiteral("missing.dat"))
                                           : writeFile(QStringLiteral("plain.dat"), patterned(70001));
    const QString target = FVF().CreateTempFileAuto();
    ASSERT_FALSE(target.isEmpty());
    fvtest::writeBytes(target, "alter Inhalt");
    const QStringList files = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    {
        // The optional creates the write failure only for the disk-full rows. The inner scope ends
        // it before the checks read any files.
        std::optional<platform::ScopedWriteFailure> full;
        if (c.failAtByte >= 0)
            full.emplace(c.failAtByte);
        EXPECT_EQ(FVF().Encrypt(source, target, kKey), c.status);
    }
    EXPECT_EQ(readFile(target), QByteArray("alter Inhalt"));
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), files);
    EXPECT_EQ(FVF().TempFileListCount(), 1);
}

// The write fails at byte 0, in the middle, or at byte 70000. The 70001-byte source encrypts to
// 70008 bytes, so byte 70000 lies in the last, padded block.
INSTANTIATE_TEST_SUITE_P(Cases, FVFEncryptFailure,
                         ::testing::Values(EncryptFailureCase{"SourceMissing", true, -1, SourceUnreadable},
                                           EncryptFailureCase{"DiskFullAtOnce", false, 0, TargetDiskFull},
                                           EncryptFailureCase{"DiskFullInTheMiddle", false, 40000, TargetDiskFull},
                                           EncryptFailureCase{"DiskFullAtThePadding", false, 70000, TargetDiskFull}),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain copy is a work file that is not forced to the disk, but a disk
// that fills while it is written is still told: never a copy reported whole
// that is not, and nothing left beside it.
class FVFDecryptDiskFull : public FVFCipher, public ::testing::WithParamInterface<qint64> {};

// Decrypting to a new file must report TargetDiskFull wherever the write fails. It may leave
// neither the target nor a hidden work file. A second call without the failure must then write the
// whole copy.
TEST_P(FVFDecryptDiskFull, ReportsTheFullDiskAndLeavesNoCopy)
{
    const QByteArray plain = patterned(70001);
    const QString source = writeFile(QStringLiteral("data.enc"), referenceEncrypt(plain, kKey));
    const QString target = path(QStringLiteral("plain.dat"));
    const QStringList files = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    {
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_EQ(FVF().Decrypt(source, target, kKey), TargetDiskFull);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden), files);
    // The same disk with room: the whole copy.
    ASSERT_EQ(FVF().Decrypt(source, target, kKey), Ok);
    EXPECT_EQ(readFile(target), plain);
}

INSTANTIATE_TEST_SUITE_P(FullAt, FVFDecryptDiskFull, ::testing::Values(qint64(0), qint64(40000), qint64(70000)),
                         [](const auto& info) {
                             return info.param == 0    ? std::string("TheFirstByte")
                                 : info.param == 70000 ? std::string("TheLastByte")
                                                       : std::string("TheMiddle");
                         });

// Decrypted in place (the issuer's pictures): the plain result replaces the
// file without a sync, and a disk that fills on the way leaves the encrypted
// file byte for byte.
class InPlaceDecryptDiskFull : public FVFCipher, public ::testing::WithParamInterface<qint64> {};

// DecryptFileInPlace gets the same three failure points. The encrypted file must survive byte for
// byte and the root must gain no files. A later call without the failure decrypts the file in
// place.
TEST_P(InPlaceDecryptDiskFull, ReportsTheFullDiskAndKeepsTheEncryptedFile)
{
    const QByteArray plain = patterned(70001);
    const QByteArray encrypted = referenceEncrypt(plain, kKey);
    const QString file = writeFile(QStringLiteral("pictures.tmp"), encrypted);
    const QStringList files = QDir(root()).entryList(QDir::Files | QDir::Hidden);
    {
        platform::ScopedWriteFailure full(GetParam());
        EXPECT_EQ(modCryptoSys::DecryptFileInPlace(file, kKey), TargetDiskFull);
    }
    EXPECT_TRUE(readFile(file) == encrypted);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), files);
    ASSERT_EQ(modCryptoSys::DecryptFileInPlace(file, kKey), Ok);
    EXPECT_TRUE(readFile(file) == plain);
    EXPECT_EQ(QDir(root()).entryList(QDir::Files | QDir::Hidden), files);
}

INSTANTIATE_TEST_SUITE_P(FullAt, InPlaceDecryptDiskFull, ::testing::Values(qint64(0), qint64(40000), qint64(70000)),
                         [](const auto& info) {
                             return info.param == 0    ? std::string("TheFirstByte")
                                 : info.param == 70000 ? std::string("TheLastByte")
                                                       : std::string("TheMiddle");
                         });

// A failed Decrypt leaves no old target: after the BadLength from a 7-byte source, 'old.dat' is
// gone.
TEST_F(FVFCipher, FailedDecryptHasDeletedTheOldTargetAndReportsStatus)
{
    const QString source = writeFile(QStringLiteral("bad.enc"), "1234567");
    const QString target = writeFile(QStringLiteral("old.dat"), "alt");
    EXPECT_EQ(FVF().Decrypt(source, target, kKey), BadLength);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(FVFCipher, AnInstanceOfItsOwnKeepsItsOwnTempList)
{
    // Not the shared instance: its members act on itself.
    clsFVF own;
    const QString source = writeFile(QStringLiteral("bad.enc"), "1234567");
    const QString target = own.CreateTempFileAuto();
    ASSERT_FALSE(target.isEmpty());
    const QString shared = FVF().CreateTempFileAuto();
    // Even though it fails, the Decrypt on 'own' drops the target that 'own' registered. The
    // shared instance keeps its file and its entry.
    EXPECT_EQ(own.Decrypt(source, target, kKey), BadLength);
    EXPECT_EQ(own.TempFileListCount(), 0);
    EXPECT_EQ(FVF().TempFileListCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(shared));
}

// Source and target may be the same path; the file is then replaced by its own encryption.
TEST_F(FVFCipher, SameSourceAndTargetIsEncryptedNotDeleted)
{
    const QString file = writeFile(QStringLiteral("data.dat"), "Inhalt");
    ASSERT_EQ(FVF().Encrypt(file, file, kKey), Ok);
    EXPECT_TRUE(readFile(file) == referenceEncrypt("Inhalt", kKey));
}

// EncryptionFinished and DecryptionFinished are each emitted once per call, whether it succeeds or
// fails. The missing source and the decryption of a plain 6-byte file both count.
TEST_F(FVFCipher, EventsAreRaisedWhateverTheStatus)
{
    int encrypted = 0, decrypted = 0;
    QObject::connect(&FVF(), &clsFVF::EncryptionFinished, [&] { ++encrypted; });
    QObject::connect(&FVF(), &clsFVF::DecryptionFinished, [&] { ++decrypted; });
    const QString source = writeFile(QStringLiteral("plain.dat"), "Inhalt");
    FVF().Encrypt(source, path(QStringLiteral("a.enc")), kKey);
    FVF().Encrypt(path(QStringLiteral("missing")), path(QStringLiteral("b.enc")), kKey);
    FVF().Decrypt(source, path(QStringLiteral("c.dat")), kKey);
    // One successful and one failed Encrypt give 2; the one failed Decrypt gives 1.
    EXPECT_EQ(encrypted, 2);
    EXPECT_EQ(decrypted, 1);
}

} // namespace

} // namespace mod_crypto_sys_test
