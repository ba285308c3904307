/*
 * Tests the saving and loading of text blocks, which are kept encrypted in one file in the data
 * folder's Fvs folder, or at a path configured in SystemData. Each test starts from cleared
 * TextBlocks and SystemData and fixed cipher keys. It writes a file either through SaveTextBlocks
 * or by encrypting chosen plain bytes, then calls LoadTextBlocks with a form and an index. It
 * checks the returned list, what stays in memory, the file's bytes and the boxes shown through the
 * scripted prompt. A file that decrypts to nothing, or to a count below 1 alone, holds no records;
 * other malformed content is kept beside under a new name and never overwritten.
 */
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace text_blocks_test {

using modFileOperations::LoadTextBlocks;
using modFileOperations::SaveTextBlocks;

namespace {

// SetUp sets this key, and plain() and the tests that encrypt plain bytes themselves use it too,
// so files written either way decrypt alike.
const QString kFileKey = QStringLiteral("TestFileKey-0123456789");

class TextBlocksTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(kFileKey, QStringLiteral("TestPasswordKey-0123456789abcdefghijklm"));
        ResetFVF();
        SystemData.Clear();
        TextBlocks.Clear();
        // The save and the load both read DataPath, so pointing it into the test environment and
        // creating its Fvs folder gives each test its own file.
        DataPath = path(QStringLiteral("data"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
    }
    // Every global SetUp set is cleared, so no blocks, path or keys reach the next test.
    void TearDown() override
    {
        TextBlocks.Clear();
        SystemData.Clear();
        DataPath.clear();
        ResetFVF();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }

    // The default location, used unless SystemData names another path; kept copies of damaged
    // files are looked for beside it.
    QString file() const { return DataPath + QStringLiteral("/Fvs/bst.fvb"); }

    // The save with (false, true, 0, 0) writes the blocks held, and memory is cleared afterwards,
    // so a following load must fill it from the file alone.
    void writeBlocks(const QList<QPair<QString, QString>>& blocks)
    {
        TextBlocks.Clear();
        // Add takes the value first and the name second; the name is the key that keys() returns.
        for (const auto& [name, value] : blocks)
            TextBlocks.Add(value, name);
        ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
        TextBlocks.Clear();
    }

    /// The decrypted bytes of the text-blocks file.
    QByteArray plain() const
    {
        const QString out = path(QStringLiteral("plain"));
        // A nonzero result means the decryption failed, and the returned marker is not empty, so a
        // check for an empty plain file cannot pass on an unreadable file.
        if (modCryptoSys::DecryptFile(file(), out, kFileKey) != 0)
            return QByteArray("<unreadable>");
        return readFile(out);
    }

    QStringList keys() const
    {
        QStringList k;
        // Keys are numbered from 1, so the loop runs up to and including count().
        for (qint32 p = 1; p <= TextBlocks.count(); ++p)
            k << TextBlocks.Key(p);
        return k;
    }

    /// The file of these bytes loads nothing, is kept beside under a new name,
    /// the user is told once, and the next save leaves the kept file alone.
    void expectKeptBesideAndNeverOverwritten(const QByteArray& bytes)
    {
        // A block held before the load shows that a failed load leaves memory as it was instead of
        // clearing it.
        TextBlocks.Add(QStringLiteral("bleibt|0|0"), QStringLiteral("Vorher"));
        EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
        EXPECT_EQ(keys(), QStringList{QStringLiteral("Vorher")});
        // The kept copy's name only starts with this prefix, so it is found by pattern, and
        // exactly one must exist.
        const QStringList kept = QDir(DataPath + QStringLiteral("/Fvs")).entryList({QStringLiteral("bst.fvb.beschaedigt-*")});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(DataPath + QStringLiteral("/Fvs/") + kept.first()), bytes);
        ASSERT_EQ(prompt.shown().size(), 1);
        EXPECT_TRUE(prompt.shown().first().text.contains(kept.first()));
        // The next save writes a new file and leaves the kept one alone.
        ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
        // The kept bytes are compared again after the save, which shows the save wrote only
        // bst.fvb.
        EXPECT_EQ(readFile(DataPath + QStringLiteral("/Fvs/") + kept.first()), bytes);
    }

    // Records each box shown during the test; the checks read its count, title and text.
    fvtest::ScriptedPrompt prompt;
};

struct FilterCase {
    qint32 F, I;
    QStringList listed;
};

class TextBlocksFilter : public TextBlocksTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TextBlocksFilter, ListsTheBlocksOfTheFormAndThoseForEveryForm)
{
    // A fits every case with 0|0; B and C share the second field 5 but differ in the third, 77
    // against 78.
    writeBlocks({{QStringLiteral("A"), QStringLiteral("Text A|0|0")},
                 {QStringLiteral("B"), QStringLiteral("Text B|5|77")},
                 {QStringLiteral("C"), QStringLiteral("Text C|5|78")}});
    // A filtered load still returns a value, and memory must keep all three blocks, not only those
    // listed.
    const auto listed = LoadTextBlocks(GetParam().F, GetParam().I);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, GetParam().listed);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// Traced: F=77, I=5 lists A and B but not C (third field 78); F=78 swaps B for C; I=6 matches
// neither B nor C, leaving A; F=0, I=-1, and F=-1 with I=-1 each list all three.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlocksFilter,
    ::testing::Values(FilterCase{77, 5, {QStringLiteral("A"), QStringLiteral("B")}},
                      FilterCase{-1, -1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
                      FilterCase{78, 5, {QStringLiteral("A"), QStringLiteral("C")}},
                      FilterCase{77, 6, {QStringLiteral("A")}},
                      FilterCase{0, 6, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
                      FilterCase{77, -1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}}),
    [](const auto& info) { return fvtest::nameFrom(info, "F", info.param.F, "I", info.param.I); });

TEST_F(TextBlocksTest, FieldsReadAsTheirLeadingNumber)
{
    // Fields read as their leading number: 5.4 reads as 5 and 77abc as 77. Empty fields read as 0,
    // and a block with no fields also fits.
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("x|5.4|77abc"), 77, 5));
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("x||"), 77, 5));
    EXPECT_TRUE(modFileOperations::TextBlockFits(QStringLiteral("nur Text"), 77, 5));
    // The second field 5 matches, but the empty third reads as 0, not 77, so this block does not
    // fit.
    EXPECT_FALSE(modFileOperations::TextBlockFits(QStringLiteral("x|5|"), 77, 5));
}

TEST_F(TextBlocksTest, AMissingFileOrOneWithoutBlocksLeavesTheList)
{
    // With no file yet, the load returns no value rather than an empty list, and shows no box.
    EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
    TextBlocks.Add(QStringLiteral("Text|0|0"), QStringLiteral("Nur"));
    ASSERT_TRUE(SaveTextBlocks(true, true, 0, 0)); // the only block deleted
    // The save still writes a file, which decrypts to no bytes; the next load takes that as an
    // empty store, not as damage.
    EXPECT_TRUE(plain().isEmpty());
    EXPECT_EQ(TextBlocks.count(), 0);
    EXPECT_FALSE(LoadTextBlocks(1, 1).has_value());
    EXPECT_EQ(TextBlocks.count(), 0);
    EXPECT_TRUE(prompt.shown().isEmpty());
}

// A file that holds no records leaves the blocks in memory as they are, and
// the list is filled from them as from a file's blocks.
struct NoRecordsCase {
    const char* name;
    QByteArray plainBytes;
};

// gtest prints a parameter through a PrintTo overload declared beside its type, so failures show
// the case name instead of raw bytes.
void PrintTo(const NoRecordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextBlocksWithoutRecords : public TextBlocksTest, public ::testing::WithParamInterface<NoRecordsCase> {};

TEST_P(TextBlocksWithoutRecords, ListsTheBlocksStillHeld)
{
    // Encrypting with the file key directly lets the test place contents that SaveTextBlocks would
    // never write.
    const QString p = writeFile(QStringLiteral("work/p"), GetParam().plainBytes);
    ASSERT_EQ(modCryptoSys::EncryptFile(p, file(), kFileKey), 0);
    const QByteArray bytes = readFile(file());
    // Only M fits form 77, index 5, but both blocks must still be held after the load.
    TextBlocks.Add(QStringLiteral("im Speicher|5|77"), QStringLiteral("M"));
    TextBlocks.Add(QStringLiteral("anderes Formular|5|78"), QStringLiteral("N"));

    const auto listed = LoadTextBlocks(77, 5);

    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, QStringList{QStringLiteral("M")});
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("M"), QStringLiteral("N")}));
    // Unchanged bytes and no bst.fvb.* beside the file show that a store without records is
    // neither rewritten nor kept as damaged.
    EXPECT_EQ(readFile(file()), bytes);
    EXPECT_TRUE(QDir(DataPath + QStringLiteral("/Fvs")).entryList({QStringLiteral("bst.fvb.*")}).isEmpty());
    EXPECT_TRUE(prompt.shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TextBlocksWithoutRecords,
                         ::testing::Values(NoRecordsCase{"NoBytes", QByteArray()},
                                           NoRecordsCase{"CountZeroAlone", QByteArray("\x00\x00\x00\x00", 4)},
                                           NoRecordsCase{"NegativeCountAlone", QByteArray("\xfe\xff\xff\xff", 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextBlocksTest, AnEmptyListUnderMatchingBlocksKeepsTheBlocksOfOtherForms)
{
    writeBlocks({{QStringLiteral("B"), QStringLiteral("Text B|5|77")}, {QStringLiteral("C"), QStringLiteral("Text C|5|78")}});
    ASSERT_TRUE(LoadTextBlocks(77, 5));
    // After a load for form 77, index 5 and removing B, the save with (true, false, 77, 5) must
    // still write back C of form 78, as the unfiltered load below shows.
    TextBlocks.Remove(QStringLiteral("B"), true);
    ASSERT_TRUE(SaveTextBlocks(true, false, 77, 5));
    TextBlocks.Clear();
    const auto listed = LoadTextBlocks(-1, -1);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, QStringList{QStringLiteral("C")});
}

TEST_F(TextBlocksTest, TheConfiguredPathIsUsed)
{
    const QString other = path(QStringLiteral("elsewhere/bausteine.fvb"));
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    // SystemData entry 34 holds the file's path; the save must write there and leave the default
    // path unwritten.
    SystemData.Add(other, 34);
    TextBlocks.Add(QStringLiteral("x|0|0"), QStringLiteral("X"));
    ASSERT_TRUE(SaveTextBlocks(false, true, 0, 0));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(file()));
}

// Only one of the two byte fields is used: fileBytes when it is not empty, otherwise plainBytes
// after encryption.
struct DamagedCase {
    const char* name;
    QByteArray fileBytes; // written as they are (not a valid encryption)
    QByteArray plainBytes; // encrypted properly when fileBytes is empty
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextBlocksDamaged : public TextBlocksTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(TextBlocksDamaged, IsKeptBesideAndNeverOverwritten)
{
    QByteArray bytes = GetParam().fileBytes;
    // When plainBytes are used, bytes is read back from the encrypted file, so the kept copy is
    // compared with what was on disk.
    if (bytes.isEmpty()) {
        const QString p = writeFile(QStringLiteral("work/p"), GetParam().plainBytes);
        ASSERT_EQ(modCryptoSys::EncryptFile(p, file(), kFileKey), 0);
        bytes = readFile(file());
    } else {
        fvtest::writeBytes(file(), bytes);
    }
    expectKeptBesideAndNeverOverwritten(bytes);
}

// A valid collection of one block ("A" = "x|0|0") followed by what a row adds.
QByteArray oneBlock()
{
    // The length is passed because the literal holds zero bytes, which would otherwise end it
    // early.
    return QByteArray("\x01\x00\x00\x00\x01\x00" "A" "\x08\x00\x05\x00" "x|0|0", 16);
}

// mid(4) drops the first four bytes, the count, so oneBlock's records follow a count below 1;
// unlike a count alone, that is damage, and so is a byte after the last record.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBlocksDamaged,
    ::testing::Values(DamagedCase{"NotAMultipleOfEight", QByteArray("0123456789"), {}},
                      DamagedCase{"BadPadding", QByteArray(16, '\x07'), {}},
                      DamagedCase{"MalformedCollection", {}, QByteArray("\x05\x00\x00\x00garbage", 11)},
                      DamagedCase{"CountZeroThenRecords", {}, QByteArray(4, '\0') + oneBlock().mid(4)},
                      DamagedCase{"NegativeCountThenRecords", {}, QByteArray("\x9c\xff\xff\xff", 4) + oneBlock().mid(4)},
                      DamagedCase{"BytesAfterTheLastRecord", {}, oneBlock() + QByteArray("\0", 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// One flipped bit in the first cipher block of a real file turns the count
// into any number; a count below 1 must not read as "no blocks".
TEST_F(TextBlocksTest, AFlippedByteInTheFirstCipherBlockIsDamageNotAnEmptyFile)
{
    writeBlocks({{QStringLiteral("A"), QStringLiteral("Text A|0|0")}, {QStringLiteral("B"), QStringLiteral("Text B|5|77")}});
    const QByteArray good = readFile(file());
    ASSERT_GT(good.size(), 16) << "the padding must lie behind the first block";
    QByteArray flipped;
    // Each of the 64 bits of the first 8 bytes is flipped in turn, and each candidate is written
    // and decrypted. The first candidate whose leading four bytes read as a little-endian count
    // below 1 is taken, which ends the loop.
    for (int bit = 0; bit < 64 && flipped.isEmpty(); ++bit) {
        QByteArray candidate = good;
        candidate[bit / 8] = char(candidate[bit / 8] ^ (1 << (bit % 8)));
        fvtest::writeBytes(file(), candidate);
        const QByteArray p = plain();
        if (p.size() >= 4 && qFromLittleEndian<qint32>(p.constData()) < 1)
            flipped = candidate;
    }
    // If no single bit yields such a count, the case cannot be built, so the test fails here
    // instead of passing without checking anything.
    ASSERT_FALSE(flipped.isEmpty()) << "no bit of the first block gives a count below 1";
    fvtest::writeBytes(file(), flipped);
    // Such a file must be kept beside like any other damage, not loaded as a store without
    // records.
    expectKeptBesideAndNeverOverwritten(flipped);
}

// A failed save keeps the old file and the blocks held, and its box names
// the file and why: the disk of the blocks' folder full, the folder closed to
// writes, or the temp folder where the plain blocks are written first.
enum class BlocksFault { DiskFull,
                         FolderReadOnly,
                         TempFolderFull };

struct BlocksFaultCase {
    const char* name;
    BlocksFault fault;
    const char* cause;
};

class FailedBlocksSave : public TextBlocksTest, public ::testing::WithParamInterface<BlocksFaultCase> {};

TEST_P(FailedBlocksSave, KeepsTheOldFileAndTheBlocksAndNamesFileAndCause)
{
    const BlocksFaultCase& c = GetParam();
    writeBlocks({{QStringLiteral("A"), QStringLiteral("Text A|0|0")}});
    const QByteArray before = readFile(file());
    ASSERT_TRUE(LoadTextBlocks(0, 0));
    TextBlocks.Add(QStringLiteral("neu|0|0"), QStringLiteral("N"));
    bool saved = true;
    {
        using Mode = platform::ScopedWriteFailure::Mode;
        // The failure ends with this block, so the checks below read files normally; the first two
        // arguments pick between refused opens and a full disk.
        const platform::ScopedWriteFailure fault(
            c.fault == BlocksFault::FolderReadOnly ? 0 : 4,
            c.fault == BlocksFault::FolderReadOnly ? Mode::RefuseOpen : Mode::DiskFull,
            c.fault == BlocksFault::TempFolderFull ? platform::Folders::tempFolder() : DataPath + QStringLiteral("/Fvs"));
        saved = SaveTextBlocks(false, true, 0, 0);
    }
    EXPECT_FALSE(saved);
    // The failed save must leave the old file's bytes as they were and memory holding both A and
    // the new N.
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(keys(), (QStringList{QStringLiteral("A"), QStringLiteral("N")}));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Zugriffsfehler"));
    const QString text = prompt.shown().first().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Das Speichern der Textbausteine war nicht möglich"))) << text.toStdString();
    // The box shows the path with native separators, so that is the form compared.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(file()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
}

// Each fault's cause text must appear in the box, and it is matched as UTF-8 because the causes
// hold umlauts.
INSTANTIATE_TEST_SUITE_P(Faults, FailedBlocksSave,
                         ::testing::Values(BlocksFaultCase {"DiskFull", BlocksFault::DiskFull, "Datenträger ist voll"},
                                           BlocksFaultCase {"FolderReadOnly", BlocksFault::FolderReadOnly,
                                                            "schreibgeschützt"},
                                           BlocksFaultCase {"TempFolderFull", BlocksFault::TempFolderFull,
                                                            "Ordner für temporäre Dateien"}),
                         fvtest::CaseName {});

} // namespace

} // namespace text_blocks_test
