/*
 * Tests the encrypted forms stock file that LoadFormsData reads into FormsStock() and
 * SaveFormsData writes back. The helpers build counter lists and turn them into the plain bytes
 * that the fixture encrypts into the stock file or compares with it after decrypting. The tests
 * cover a first start, byte-identical round trips, converting the older layout, and how
 * FindOrAddFormCounter indexes records and where its limit lies. They also cover refused files,
 * which are moved beside the stock under fvtest::kKeptSuffix with one prompt, while the list in
 * memory stays as it was. The rest covers restoring from the "Save" backup, entries planted at the
 * backup path, and saves that fail without touching the previous file.
 */
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/OldFormCounterRecord.h"
#include "datastore/StoreTables.h"
#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "support/PlantedEntries.h"
#include "support/ScopedWriteFailure.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace forms_stock_test {

namespace {

using fvtest::DataStoreTest;
namespace F = modFileOperations;

// Builds a counter with only id, name and copy count set; every other field keeps its default, so
// two calls with the same arguments compare equal.
FormCounterRecord counter(qint32 id, const QString& name, qint32 pcCount)
{
    FormCounterRecord r;
    r.FormID = id;
    r.FormName = name;
    r.PCCount = pcCount;
    return r;
}

// The version defaults to FormCounterList::CurrentVersion; the Version2 row of kBadStocks passes 2
// to build a stock that load must refuse.
FormCounterList stockOf(QList<FormCounterRecord> items, qint32 version = FormCounterList::CurrentVersion)
{
    FormCounterList list;
    list.Version = version;
    list.Items = std::move(items);
    return list;
}

QByteArray plainOf(const FormCounterList& list)
{
    // Serialises the list through its own write() into a byte array; a nonzero return from write
    // fails the calling test at once.
    return fvtest::bytesOf([&list](QIODevice& d) { EXPECT_EQ(list.write(d), 0); });
}

// Three records with every reserved field set.
FormCounterList richStock()
{
    // Sets every field, including the reserved ones and a German name with umlauts, so a save that
    // dropped or re-encoded any field would break the byte comparison in
    // ThreeRecords_LoadUnchangedAndSaveByteIdentical.
    FormCounterRecord a = counter(101, QStringLiteral("Mietvertrag für Wohnräume"), 3);
    a.LastPurchaseCount = 5;
    a.TotalBought = 12;
    a.QuotaCount = 4;
    a.LastPrintDate = 46000.25;
    a.LastPurchaseDate = 45999.5;
    a.Reserved1 = -9;
    a.Reserved2 = 77;
    a.ServerStatus = 100;
    a.ReservedChar = 'Z';
    a.ReservedBlock = QByteArray(24, '\x5a');
    a.ReservedText1 = QStringLiteral("eins");
    a.ReservedText2 = QStringLiteral("zwei");
    a.ReservedText3 = QStringLiteral("drei");
    return stockOf({a, counter(202, QStringLiteral("Übergabeprotokoll"), 0), counter(303, QString(), 5)});
}

// Writes the older layout by hand: a 16-bit 1, the 32-bit record count and a 32-bit 0, then per
// record the ten fields and the single ReservedChar byte in the order shown.
QByteArray oldPlain(const QList<OldFormCounterRecord>& records)
{
    return fvtest::bytesOf([&records](QIODevice& d) {
        BinaryRecord::Writer w(d);
        w.writeInt16(1);
        w.writeInt32(static_cast<qint32>(records.size()));
        w.writeInt32(0);
        for (const OldFormCounterRecord& r : records) {
            w.writeInt32(r.FormID);
            w.writeAnsiText16(r.FormName);
            w.writeInt32(r.PCCount);
            w.writeInt32(r.LastPurchaseCount);
            w.writeInt32(r.TotalBought);
            w.writeDouble(r.LastPrintDate);
            w.writeDouble(r.LastPurchaseDate);
            w.writeInt32(r.Unnamed1);
            w.writeInt32(r.Unnamed2);
            w.writeInt16(r.ServerStatus);
            w.writeBytes(QByteArrayView(&r.ReservedChar, 1));
        }
    });
}

// Paths come from modFileOperations, so the tests follow wherever the fixture places the data
// folder.
class FormsStockTest : public DataStoreTest {
protected:
    static QString stock() { return F::FormsStockFile(); }
    static QString backup() { return F::FormsStockFile() + QStringLiteral("Save"); }
};

// With no stock file, load returns false but still writes a stock of one default record and leaves
// no backup beside it.
TEST_F(FormsStockTest, FirstStart_CreatesVersionOneWithOneFreeRecord)
{
    EXPECT_FALSE(F::LoadFormsData());
    EXPECT_EQ(decrypted(stock()), plainOf(stockOf({FormCounterRecord()})));
    EXPECT_EQ(FormsStock(), stockOf({FormCounterRecord()}));
    FormCounterList loaded = FormsStock();
    // The single default record has id 0 and counts as free, so a new id reuses index 0 instead of
    // appending.
    EXPECT_EQ(F::FindOrAddFormCounter(loaded, 4711), 0);
    EXPECT_EQ(loaded.Items.size(), 1);
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("Fvf.sys")});
}

TEST_F(FormsStockTest, ThreeRecords_LoadUnchangedAndSaveByteIdentical)
{
    const QByteArray plain = plainOf(richStock());
    writeEncrypted(stock(), plain);
    EXPECT_TRUE(F::LoadFormsData());
    EXPECT_EQ(FormsStock(), richStock());
    // The save goes through the backup file, which must be gone afterwards; fvsFiles() lists only
    // the stock.
    ASSERT_TRUE(F::SaveFormsData());
    EXPECT_EQ(decrypted(stock()), plain);
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("Fvf.sys")}) << "the backup goes after a save";
    EXPECT_TRUE(prompt().shown().isEmpty());
}

TEST_F(FormsStockTest, OldFormat_IsConvertedAndWrittenAtOnce)
{
    OldFormCounterRecord old;
    old.FormID = 55;
    old.FormName = QStringLiteral("Alt");
    old.PCCount = 2;
    old.Unnamed1 = 11;
    old.Unnamed2 = 22;
    old.ServerStatus = 70;
    old.ReservedChar = 'q';
    // The second, default old record checks that conversion keeps every record, including an empty
    // one.
    writeEncrypted(stock(), oldPlain({old, OldFormCounterRecord()}));

    EXPECT_TRUE(F::LoadFormsData());
    ASSERT_EQ(FormsStock().Items.size(), 2);
    EXPECT_EQ(FormsStock().Version, 1);
    const FormCounterRecord& r = FormsStock().Items.at(0);
    EXPECT_EQ(r.FormID, 55);
    // Unnamed1 and Unnamed2 of the old layout land in Reserved1 and Reserved2, while QuotaCount,
    // which the old layout lacks, starts at 0.
    EXPECT_EQ(r.Reserved1, 11);
    EXPECT_EQ(r.Reserved2, 22);
    EXPECT_EQ(r.QuotaCount, 0);
    // The converted record has ReservedChar '\0' although 'q' was written.
    EXPECT_EQ(r.ReservedChar, '\0');
    // The converted list is written at load time, so the file already holds the new layout before
    // any save.
    EXPECT_EQ(decrypted(stock()), plainOf(FormsStock()));
    EXPECT_TRUE(prompt().shown().isEmpty());
}

// One row per lookup: the ids in the list, the id searched, the index expected back and the list's
// size afterwards.
struct FindCase {
    const char* name;
    QList<qint32> ids;
    qint32 search;
    qint32 index;
    qsizetype sizeAfter;
};

class FindOrAddFormCounterTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOrAddFormCounterTest, GivesIndexAndGrowsOnlyWhenMissing)
{
    const FindCase& c = GetParam();
    FormCounterList list;
    for (qint32 id : c.ids)
        list.Items.append(counter(id, QString(), 0));
    EXPECT_EQ(F::FindOrAddFormCounter(list, c.search), c.index);
    EXPECT_EQ(list.Items.size(), c.sizeAfter);
}

// Worked example: ids {4, 9, 12} searching 13 finds nothing and appends at index 3, giving size 4;
// ids {0} searching 9 reuses the free slot, giving index 0 and size 1.
INSTANTIATE_TEST_SUITE_P(
    Table, FindOrAddFormCounterTest,
    ::testing::Values(FindCase{"EmptyListGetsOneFreeRecord", {}, 9, 0, 1},
                      FindCase{"OneFreeRecordSearchZero", {0}, 0, 0, 1},
                      FindCase{"OneFreeRecordIsReused", {0}, 9, 0, 1},
                      FindCase{"FoundInTheMiddle", {4, 9, 12}, 9, 1, 3},
                      FindCase{"MissingAppendsAtN", {4, 9, 12}, 13, 3, 4},
                      FindCase{"FirstOfTwoFreeRecords", {0, 0}, 0, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// 32767 records are the most a list holds: an existing id is still found, but adding one more
// raises platform::Err::Overflow and leaves the size at 32767.
TEST(FindOrAddFormCounterLimit, The32768thRecordIsOverflow)
{
    FormCounterList list;
    for (qint32 i = 1; i <= 32767; ++i)
        list.Items.append(counter(i, QString(), 0));
    EXPECT_EQ(F::FindOrAddFormCounter(list, 32767), 32766);
    EXPECT_EQ(fvtest::runtimeErrorOf([&list] { F::FindOrAddFormCounter(list, 99999); }), platform::Err::Overflow);
    EXPECT_EQ(list.Items.size(), 32767);
}

// --- files that must not be taken over -------------------------------------------

QByteArray cut(const QByteArray& bytes, qsizetype length)
{
    return bytes.left(length);
}

// Overwrites the count little-endian at offsets 6 to 9; count 3 becomes the bytes 03 00 00 00, one
// more record than kTwo holds.
QByteArray withCount(QByteArray plain, qint32 count)
{
    // The record count follows the 4-byte version and the 2-byte dimension count.
    for (int i = 0; i < 4; ++i)
        plain[6 + i] = static_cast<char>((count >> (8 * i)) & 0xff);
    return plain;
}

// A file that load must refuse; rows set raw for bytes that are not encrypted, otherwise plain is
// encrypted with key.
struct BadFile {
    const char* name;
    /// The plain content; ignored when raw is set.
    std::function<QByteArray()> plain;
    /// The file's bytes as they are (not encrypted).
    std::function<QByteArray()> raw = {};
    QString key = fvtest::kStoreFileKey;
};

const FormCounterList kTwo = stockOf({counter(1, QStringLiteral("Formular A"), 2), counter(2, QStringLiteral("B"), 0)});

// The fixed seed 42 gives the same bytes on every run, so a failing row can be reproduced.
QByteArray randomBytes(qsizetype size)
{
    QRandomGenerator random(42);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// TruncatedInHead cuts at 7 bytes, inside the record count at offsets 6 to 9. Records32768 is one
// past the limit that FindOrAddFormCounterLimit shows. WrongKey is plain data encrypted under a
// key other than the store's.
const BadFile kBadStocks[] = {
    {"Empty", {}, [] { return QByteArray(); }},
    {"EmptyPlain", [] { return QByteArray(); }},
    {"TruncatedInHead", [] { return cut(plainOf(kTwo), 7); }},
    {"TruncatedInRecord", [] { return cut(plainOf(kTwo), 14 + 4 + 2 + 10 + 6); }},
    {"TruncatedInText", [] { return cut(plainOf(kTwo), 14 + 4 + 2 + 4); }},
    {"TrailingBytes", [] { return plainOf(kTwo) + QByteArray("\0", 1); }},
    {"CountBeyondBytes", [] { return withCount(plainOf(kTwo), 3); }},
    {"Records32768", [] { return plainOf(stockOf(QList<FormCounterRecord>(32768))); }},
    {"WrongKey", [] { return plainOf(kTwo); }, {}, QStringLiteral("AnotherKey-0123456789x")},
    {"Version2", [] { return plainOf(stockOf(kTwo.Items, 2)); }},
    {"RandomBytes", {}, [] { return randomBytes(8 * 40); }},
};

class BadStockTest : public FormsStockTest, public ::testing::WithParamInterface<BadFile> {};

// Load must leave the list set before it untouched, move the file aside byte for byte and show
// exactly one prompt naming both paths; the next save writes the list in memory and keeps the
// moved file.
TEST_P(BadStockTest, IsKeptBesideAndNeverTakenOver)
{
    const BadFile& row = GetParam();
    if (row.raw)
        fvtest::writeBytes(stock(), row.raw());
    else
        writeEncrypted(stock(), row.plain(), row.key);
    const QByteArray original = readFile(stock());
    const FormCounterList before = stockOf({counter(7, QStringLiteral("Vorher"), 3)});
    StoreTables::SetFormsStockForTest(before);

    F::LoadFormsData();

    EXPECT_EQ(FormsStock(), before);
    const QString kept = stock() + fvtest::kKeptSuffix;
    EXPECT_FALSE(QFileInfo::exists(stock()));
    EXPECT_EQ(readFile(kept), original);
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.contains(stock()));
    EXPECT_TRUE(prompt().shown().at(0).text.contains(kept));

    ASSERT_TRUE(F::SaveFormsData());
    EXPECT_EQ(readFile(kept), original) << "a following save loses nothing of the kept file";
    EXPECT_EQ(decrypted(stock()), plainOf(before));
}

INSTANTIATE_TEST_SUITE_P(Table, BadStockTest, ::testing::ValuesIn(kBadStocks),
                         [](const auto& info) { return std::string(info.param.name); });

// When the stock is damaged and the backup reads, the backup's list is loaded and written as the
// new stock, the damaged bytes are kept beside it, and the backup file is removed.
TEST_F(FormsStockTest, DamagedStockWithWholeBackup_LoadsTheBackupAndKeepsTheDamagedFile)
{
    writeEncrypted(backup(), plainOf(kTwo));
    fvtest::writeBytes(stock(), randomBytes(64));
    const QByteArray damaged = readFile(stock());

    EXPECT_TRUE(F::LoadFormsData());

    EXPECT_EQ(FormsStock(), kTwo);
    EXPECT_EQ(decrypted(stock()), plainOf(kTwo));
    EXPECT_EQ(readFile(stock() + fvtest::kKeptSuffix), damaged);
    EXPECT_FALSE(QFileInfo::exists(backup()));
    ASSERT_EQ(prompt().shown().size(), 1);
    EXPECT_TRUE(prompt().shown().at(0).text.contains(QStringLiteral("Sicherungskopie")));
}

// Without this check a missing stock would start a one-record ledger and lose what the backup
// holds.
TEST_F(FormsStockTest, MissingStockWithWholeBackup_RestoresTheBackupInsteadOfAnEmptyLedger)
{
    writeEncrypted(backup(), plainOf(kTwo));
    EXPECT_TRUE(F::LoadFormsData());
    EXPECT_EQ(FormsStock(), kTwo);
    EXPECT_EQ(decrypted(stock()), plainOf(kTwo));
    EXPECT_FALSE(QFileInfo::exists(backup()));
}

// Another user of a shared data folder puts a link to a file of the user's or
// a pipe where the stock's backup belongs before the first start: the new
// stock is made, and the entry and the file behind it stay as they were.
class PlantedStockBackup : public FormsStockTest, public ::testing::WithParamInterface<fvtest::Planted> {};

TEST_P(PlantedStockBackup, StaysAsItIsAndTheNewStockIsMade)
{
    // The victim file stands for a file of the user's that the planted link may point to;
    // victim.changes() being empty proves nothing wrote through the link.
    const fvtest::Victim victim = fvtest::Victim::make(path(QStringLiteral("home/Fvf.sysSave")));
    ASSERT_TRUE(fvtest::plant(GetParam(), backup(), victim.path, path(QStringLiteral("home/neu"))));
    const char kind = fvtest::entryKind(backup());

    F::LoadFormsData();

    EXPECT_EQ(decrypted(stock()), plainOf(stockOf({FormCounterRecord()})));
    EXPECT_EQ(fvtest::entryKind(backup()), kind);
    EXPECT_EQ(victim.changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedStockBackup,
                         ::testing::Values(fvtest::Planted::LinkToVictim, fvtest::Planted::DanglingLink,
                                           fvtest::Planted::Pipe),
                         [](const auto& info) { return std::string(fvtest::plantedName(info.param)); });

// A backup that does not read gives no fallback, so load reports false and starts the
// one-free-record stock as on a first start.
TEST_F(FormsStockTest, MissingStockWithDamagedBackup_StartsANewStock)
{
    fvtest::writeBytes(backup(), randomBytes(16));
    EXPECT_FALSE(F::LoadFormsData());
    EXPECT_EQ(FormsStock(), stockOf({FormCounterRecord()}));
    EXPECT_EQ(decrypted(stock()), plainOf(stockOf({FormCounterRecord()})));
}

TEST_F(FormsStockTest, UnusableKeyAtLoad_LeavesTheFileWhereItIs)
{
    writeEncrypted(stock(), plainOf(kTwo));
    const QByteArray original = readFile(stock());
    // The short key makes both load and save fail; the keys are restored before the checks so that
    // decrypting and reloading work again.
    CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey);
    EXPECT_FALSE(F::LoadFormsData());
    EXPECT_FALSE(F::SaveFormsData());
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    EXPECT_EQ(readFile(stock()), original);
    // An unreadable key is not taken as a damaged file: nothing is moved aside, copied or
    // reported.
    EXPECT_EQ(fvsFiles(), (QStringList {QStringLiteral("Fvf.sys")})) << "a file that did not read is not even copied";
    EXPECT_TRUE(prompt().shown().isEmpty());
    EXPECT_TRUE(F::LoadFormsData());
    EXPECT_EQ(FormsStock(), kTwo);
}

// --- failed saves ------------------------------------------------------------------

struct SaveFailure {
    const char* name;
    std::function<void()> arrange;
};

class FailedStockSaveTest : public FormsStockTest, public ::testing::WithParamInterface<SaveFailure> {};

// The change to PCCount ensures that a save which got through would alter the file, so an
// unchanged file shows that the failed save touched nothing.
TEST_P(FailedStockSaveTest, LeavesThePreviousStockByteIdentical)
{
    writeEncrypted(stock(), plainOf(kTwo));
    const QByteArray previous = readFile(stock());
    ASSERT_TRUE(F::LoadFormsData());
    FormCounterList changed = FormsStock();
    changed.Items[0].PCCount = 99;
    StoreTables::SetFormsStockForTest(changed);
    {
        // A row without arrange fails writes through a ScopedWriteFailure that lives only until
        // the closing brace, so the later save runs without it.
        std::unique_ptr<platform::ScopedWriteFailure> failure;
        if (!GetParam().arrange)
            failure = std::make_unique<platform::ScopedWriteFailure>(10);
        else
            GetParam().arrange();
        EXPECT_FALSE(F::SaveFormsData());
    }
    EXPECT_EQ(readFile(stock()), previous);
    // Restores the keys that the KeyTooShort row changed, so the retry shows that a failed save
    // leaves nothing in the way of the next one.
    CipherKeys::setKeys(fvtest::kStoreFileKey, fvtest::kStorePasswordKey);
    EXPECT_TRUE(F::SaveFormsData()) << "the next save succeeds";
    EXPECT_EQ(decrypted(stock()), plainOf(FormsStock()));
    EXPECT_EQ(fvsFiles(), QStringList{QStringLiteral("Fvf.sys")});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedStockSaveTest,
    ::testing::Values(SaveFailure{"DiskFullWhileWriting", {}},
                      SaveFailure{"KeyTooShort", [] { CipherKeys::setKeys(QStringLiteral("kurz"), fvtest::kStorePasswordKey); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace forms_stock_test
