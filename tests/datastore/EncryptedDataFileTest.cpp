/*
 * Tests the encrypted-file layer: a write followed by a read gives back the plain bytes and leaves
 * no temp or work file. A read fails when bytes are left over, the reader runs past the end, the
 * file is missing, the key is wrong or the length is bad. A store read again is decrypted again
 * only when its bytes or the key changed. keepDamaged moves a damaged file aside under a name
 * built from the fixed clock, adding a number for a second file of the same second, and refuses
 * links, pipes and a linked folder. Every read parses through the callback that take builds.
 */
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "platform/AtomicFile.h"
#include "platform/Folders.h"
#include "platform/RuntimeError.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"

#include <QFileInfo>

#include <optional>

#include <gtest/gtest.h>

namespace encrypted_data_file_test {

namespace {

using fvtest::DataStoreTest;
namespace E = EncryptedDataFile;

class EncryptedDataFileTest : public DataStoreTest {
protected:
    // Every test works on this one file in the Fvs folder that DataStoreTest creates.
    static QString target() { return fvs(QStringLiteral("daten.bin")); }
    // Reads the whole content as bytes of a known length.
    static E::Parse take(qint64 length, QByteArray& out)
    {
        // The callback reads length bytes into out and returns the reader's error; out is captured
        // by reference so the caller sees what was read.
        return [length, &out](QByteArrayView, BinaryRecord::Reader& reader) {
            out = reader.readBytes(length);
            return reader.error();
        };
    }
};

TEST_F(EncryptedDataFileTest, WriteThenRead_GivesThePlainBytesAndLeavesNoWorkFile)
{
    // The writer callback returns 0 when all six bytes were written and 57 when fewer were.
    ASSERT_EQ(E::write(target(), [](QIODevice& d) { return d.write("Inhalt") == 6 ? 0 : 57; }, fvtest::kStoreFileKey),
              0);
    EXPECT_EQ(decrypted(target()), QByteArray("Inhalt"));
    QByteArray read;
    EXPECT_EQ(E::read(target(), take(6, read), fvtest::kStoreFileKey), 0);
    EXPECT_EQ(read, QByteArray("Inhalt"));
    // No temp file stays registered or in the run folder, no data work file is named, and
    // daten.bin is the only file in Fvs.
    EXPECT_EQ(FVF().TempFileListCount(), 0);
    EXPECT_TRUE(QDir(FVF().RunTempFolder()).isEmpty());
    EXPECT_EQ(DataWorkFile(), QString());
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("daten.bin")});
}

// take is how many of the six plain bytes the parser reads; error is the status the read must
// return.
struct ReadCase {
    const char* name;
    qint64 take;
    int error;
};

class EncryptedReadTest : public EncryptedDataFileTest, public ::testing::WithParamInterface<ReadCase> {};

// Taking 6 of 6 bytes passes. Taking 5 leaves one byte unused, which counts as an invalid format.
// Taking 7 runs the reader past the end, and that error comes through.
TEST_P(EncryptedReadTest, CountsOnlyWhenEveryByteIsUsed)
{
    writeEncrypted(target(), QByteArray("Inhalt"));
    QByteArray read;
    EXPECT_EQ(E::read(target(), take(GetParam().take, read), fvtest::kStoreFileKey), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Table, EncryptedReadTest,
                         ::testing::Values(ReadCase{"Whole", 6, 0},
                                           ReadCase{"BytesLeftOver", 5, FileErrors::InvalidFileFormat},
                                           ReadCase{"ReaderRunsPastTheEnd", 7, platform::Err::InputPastEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing file gives FileNotFound. A file encrypted with another key and 13 raw bytes that were
// never encrypted both give InvalidFileFormat.
TEST_F(EncryptedDataFileTest, Read_MissingFileWrongKeyAndBadLength)
{
    QByteArray read;
    EXPECT_EQ(E::read(target(), take(0, read), fvtest::kStoreFileKey), platform::Err::FileNotFound);
    writeEncrypted(target(), QByteArray("Inhalt"), QStringLiteral("AndererSchluessel-0815"));
    EXPECT_EQ(E::read(target(), take(6, read), fvtest::kStoreFileKey), FileErrors::InvalidFileFormat);
    fvtest::writeBytes(target(), QByteArray(13, 'x'));
    EXPECT_EQ(E::read(target(), take(6, read), fvtest::kStoreFileKey), FileErrors::InvalidFileFormat);
}

// A store read again is decrypted again only when its bytes or the key are
// not the ones of the last read: with no work file to be had, only the
// unchanged case still reads.
struct ReadAgainCase {
    const char* name;
    QByteArray rewrittenAs; // empty: the file is left as read
    const char* key;        // nullptr: the key it was written with
    int error;              // 0: reads, else refused
};

class EncryptedReadAgainTest : public EncryptedDataFileTest, public ::testing::WithParamInterface<ReadAgainCase> {};

// The first read succeeds with the written key. The second runs with work files refused, so only a
// read that needs no new decryption can pass.
TEST_P(EncryptedReadAgainTest, DecryptsAgainOnlyWhatChanged)
{
    writeEncrypted(target(), QByteArray("Inhalt"));
    QByteArray read;
    ASSERT_EQ(E::read(target(), take(6, read), fvtest::kStoreFileKey), 0);
    if (!GetParam().rewrittenAs.isEmpty())
        writeEncrypted(target(), GetParam().rewrittenAs);
    const QString key = GetParam().key ? QString::fromLatin1(GetParam().key) : fvtest::kStoreFileKey;

    read.clear();
    int status = 0;
    {
        // RefuseOpen makes opening a work file fail, so a read that must decrypt again returns an
        // error.
        const platform::ScopedWriteFailure noWorkFile(0, platform::ScopedWriteFailure::Mode::RefuseOpen);
        status = E::read(target(), take(6, read), key);
    }
    // In the failing cases, a read after the scope can decrypt again: with the store key it reads
    // the rewritten bytes, with the other key the format is invalid.
    if (GetParam().error == 0) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read, QByteArray("Inhalt"));
    } else {
        EXPECT_NE(status, 0);
        // Once it can be decrypted again, the new content is what is read.
        EXPECT_EQ(E::read(target(), take(6, read), key),
                  key == fvtest::kStoreFileKey ? 0 : FileErrors::InvalidFileFormat);
        if (key == fvtest::kStoreFileKey) {
            EXPECT_EQ(read, GetParam().rewrittenAs);
        }
    }
    // Neither branch leaves a file in the run's temp folder.
    EXPECT_TRUE(QDir(FVF().RunTempFolder()).isEmpty());
}

// Unchanged reads without decrypting, while a rewritten file or another key needs decryption and
// so fails.
INSTANTIATE_TEST_SUITE_P(Table, EncryptedReadAgainTest,
                         ::testing::Values(ReadAgainCase {"Unchanged", {}, nullptr, 0},
                                           ReadAgainCase {"Rewritten", QByteArray("Anders"), nullptr, 1},
                                           ReadAgainCase {"OtherKey", {}, "AndererSchluessel-0815", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both files are kept within the same second of the fixed clock, so the second name ends in -2.
// Each kept file holds its own bytes, and the original name is gone.
TEST_F(EncryptedDataFileTest, KeepDamaged_SecondFileOfTheSameSecondGetsANumber)
{
    fvtest::writeBytes(target(), QByteArray("eins"));
    EXPECT_EQ(E::keepDamaged(target()), target() + fvtest::kKeptSuffix);
    fvtest::writeBytes(target(), QByteArray("zwei"));
    EXPECT_EQ(E::keepDamaged(target()), target() + fvtest::kKeptSuffix + QStringLiteral("-2"));
    EXPECT_EQ(readFile(target() + fvtest::kKeptSuffix), QByteArray("eins"));
    EXPECT_EQ(readFile(target() + fvtest::kKeptSuffix + QStringLiteral("-2")), QByteArray("zwei"));
    EXPECT_FALSE(QFileInfo::exists(target()));
}

// Another user of a shared data folder puts a link or a pipe where a store
// was found damaged, or swaps the stores' folder for a link to a folder of
// the user's holding a file of the store's name: nothing is kept, and the
// entry and the file behind it stay as they were.
struct KeepPlantedCase {
    const char* name;
    std::optional<fvtest::Planted> planted; // none: the folder "Fvs" is the link
};

// Lets gtest print a case by its name.
void PrintTo(const KeepPlantedCase& c, std::ostream* os) { *os << c.name; }

class KeepDamagedPlanted : public EncryptedDataFileTest, public ::testing::WithParamInterface<KeepPlantedCase> {};

TEST_P(KeepDamagedPlanted, KeepsNothingAndLeavesTheEntryAlone)
{
    platform::Folders::setDataFolder(DataPath, false);
    const QString other = path(QStringLiteral("home/Ordner"));
    // A file in another folder stands for the user's data; changes() gives an empty string while
    // it is untouched.
    const fvtest::Victim victim = fvtest::Victim::make(other + QStringLiteral("/daten.bin"));
    const QString folder = DataPath + QStringLiteral("/Fvs");
    if (GetParam().planted) {
        ASSERT_TRUE(fvtest::plant(*GetParam().planted, target(), victim.path, QString()));
    } else {
        // With nothing planted, the whole Fvs folder is replaced by a link to the other folder, so
        // target() leads to the victim's file.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(folder).constData()), 0);
    }
    // The entry's kind and the other folder's listing are taken before, so the test can show
    // keepDamaged changed neither.
    const char kind = fvtest::entryKind(target());
    const QStringList before = QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    // An empty name means nothing was kept.
    EXPECT_EQ(E::keepDamaged(target()), QString());

    EXPECT_EQ(fvtest::entryKind(target()), kind);
    EXPECT_EQ(victim.changes(), "");
    EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    // With a planted entry, no daten.bin.* copy may appear in Fvs; for the linked folder, the
    // other folder's listing already covers this.
    if (GetParam().planted) {
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("daten.bin.*")}, QDir::AllEntries | QDir::System),
                  QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Places, KeepDamagedPlanted,
                         ::testing::Values(KeepPlantedCase {"LinkToVictim", fvtest::Planted::LinkToVictim},
                                           KeepPlantedCase {"Pipe", fvtest::Planted::Pipe},
                                           KeepPlantedCase {"FolderIsALinkToAnotherFolder", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncryptedDataFileTest, DamagedMessage_NamesBothFiles)
{
    // The message gives the lead text, a blank line, then each path on its own line, with CRLF
    // line breaks throughout.
    EXPECT_EQ(E::damagedMessage(QStringLiteral("/d/Fvf.sys"), QStringLiteral("/d/Fvf.sys.beschaedigt-1"),
                                QStringLiteral("Vorweg.")),
              QStringLiteral("Vorweg.\r\n\r\nDie Datei\r\n/d/Fvf.sys\r\nist beschädigt und konnte nicht gelesen werden. "
                             "Sie wurde unverändert unter dem Namen\r\n/d/Fvf.sys.beschaedigt-1\r\naufbewahrt."));
}

} // namespace

} // namespace encrypted_data_file_test
