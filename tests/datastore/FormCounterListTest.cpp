/*
 * Checks the binary storage of the form counter stock in its old and current layouts, and the
 * conversion of old records into the shared forms stock. Test bytes are built with
 * BinaryRecord::Writer, field by field for the old layout and through FormCounterRecord::write for
 * the current one. The bytes are then fed to the readers through a QBuffer. Each refusal case
 * pairs damaged bytes with the error code its reader must return, and also requires the target
 * list to be left as it was.
 */
#include "datastore/FormCounterList.h"
#include "datastore/OldFormCounterRecord.h"

#include "datastore/BinaryRecord.h"
#include "datastore/StoreTables.h"
#include "datastore/modKonvertierungen.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <functional>

namespace form_counter_list_test {

namespace {

// Runs the given writes into an in-memory buffer and returns the bytes. A writer error fails the
// test, but the bytes written up to that point are still returned.
QByteArray written(const std::function<void(BinaryRecord::Writer&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(buffer);
    write(writer);
    EXPECT_TRUE(writer.ok());
    return buffer.data();
}

// An old record, field by field in the old layout.
void writeOldRecord(BinaryRecord::Writer& w, const OldFormCounterRecord& r)
{
    // This is the old record layout that OldFormCounterRecord::readList reads back. It has no
    // quota count and ends with a single reserved byte.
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

// The old head is a 16-bit dimension count, a 32-bit record count and a zero 32-bit field.
// dimensions and count can be set apart from the records so that damaged heads can be built.
QByteArray oldStockBytes(const QList<OldFormCounterRecord>& records, qint16 dimensions = 1,
                         std::optional<qint32> count = std::nullopt)
{
    return written([&](BinaryRecord::Writer& w) {
        w.writeInt16(dimensions);
        w.writeInt32(count.value_or(qint32(records.size())));
        w.writeInt32(0);
        for (const OldFormCounterRecord& r : records)
            writeOldRecord(w, r);
    });
}

const QList<OldFormCounterRecord> kOldStock = {
    {4711, QStringLiteral("Überweisung"), 5, 10, 25, 45123.5, 45100.25, 77, -88, 100, 'x'},
    {815, QStringLiteral("Antrag"), 0, 1, 1, 0.0, 44000.0, 0, 3, 10, '\0'},
};

TEST(ConvertOldFormsData, OldStockBecomesVersionOneWithTheUnnamedIntegersAsReservedAndNoQuota)
{
    QBuffer file;
    file.setData(oldStockBytes(kOldStock));
    file.open(QIODevice::ReadOnly);
    QList<OldFormCounterRecord> old;
    ASSERT_EQ(OldFormCounterRecord::readList(file, old), 0);
    ASSERT_EQ(old, kOldStock);
    // The stock first holds version 7 and five records, so the check shows that the conversion
    // replaces the stock rather than adding to it.
    StoreTables::SetFormsStockForTest({7, QList<FormCounterRecord>(5)});

    modKonvertierungen::ConvertOldFormsData(old);

    EXPECT_EQ(FormsStock().Version, 1);
    ASSERT_EQ(FormsStock().Items.size(), kOldStock.size());
    for (qsizetype i = 0; i < kOldStock.size(); ++i) {
        SCOPED_TRACE(i);
        const OldFormCounterRecord& o = kOldStock.at(i);
        const FormCounterRecord& r = FormsStock().Items.at(i);
        EXPECT_EQ(r.FormID, o.FormID);
        EXPECT_EQ(r.FormName, o.FormName);
        EXPECT_EQ(r.PCCount, o.PCCount);
        EXPECT_EQ(r.LastPurchaseCount, o.LastPurchaseCount);
        EXPECT_EQ(r.TotalBought, o.TotalBought);
        EXPECT_EQ(r.QuotaCount, 0);
        EXPECT_EQ(r.LastPrintDate, o.LastPrintDate);
        EXPECT_EQ(r.LastPurchaseDate, o.LastPurchaseDate);
        EXPECT_EQ(r.Reserved1, o.Unnamed1);
        EXPECT_EQ(r.Reserved2, o.Unnamed2);
        EXPECT_EQ(r.ServerStatus, o.ServerStatus);
        EXPECT_EQ(r.ReservedChar, '\0');
        // The old reserved byte is not carried over: the 'x' of the first old record still becomes
        // a zero byte.
        EXPECT_EQ(r.ReservedBlock, QByteArray(24, '\0'));
        EXPECT_TRUE(r.ReservedText1.isEmpty() && r.ReservedText2.isEmpty() && r.ReservedText3.isEmpty());
    }
    StoreTables::SetFormsStockForTest({});
}

TEST(FormCounterList, WritesVersionArrayHeadAndEachFieldInFileOrder)
{
    FormCounterRecord r;
    r.FormID = 0x01020304;
    r.FormName = QStringLiteral("Ä");
    r.PCCount = 1;
    r.LastPurchaseCount = 2;
    r.TotalBought = 3;
    r.QuotaCount = 4;
    r.LastPrintDate = 1.5;
    r.LastPurchaseDate = -2.0;
    r.Reserved1 = 5;
    r.Reserved2 = 6;
    r.ServerStatus = -1;
    r.ReservedChar = 'z';
    r.ReservedBlock = QByteArray(24, '\x7f');
    r.ReservedText1 = QStringLiteral("a");
    r.ReservedText3 = QStringLiteral("bc");
    const FormCounterList list{1, {r}};

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_EQ(list.write(out), 0);

    // All numbers are little-endian, so FormID 0x01020304 appears as 04030201. Each text is a
    // 16-bit length followed by its bytes, which makes the one-letter name 0100 plus one byte and
    // the empty ReservedText2 just 0000.
    const QByteArray expected = QByteArray::fromHex("01000000" "0100" "01000000" "00000000"
                                                    "04030201" "0100c4"
                                                    "01000000" "02000000" "03000000" "04000000"
                                                    "000000000000f83f" "00000000000000c0"
                                                    "05000000" "06000000" "ffff" "7a")
        + QByteArray(24, '\x7f') + QByteArray::fromHex("010061" "0000" "02006263");
    EXPECT_EQ(out.data(), expected);
}

TEST(FormCounterList, ReadGivesBackEveryFieldAndWritesTheSameBytesAgain)
{
    FormCounterRecord r;
    r.FormID = 12;
    r.FormName = QStringLiteral("Gewerbeanmeldung – Köln");
    r.QuotaCount = 9;
    r.LastPrintDate = 45123.123456789;
    r.Reserved2 = -1;
    r.ReservedChar = '\xff';
    r.ReservedBlock = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f1011121314151617");
    r.ReservedText2 = QStringLiteral("ß");
    // A default record between two filled ones checks that record boundaries hold when fields are
    // empty or zero.
    const FormCounterList list{1, {r, FormCounterRecord{}, r}};
    QBuffer first;
    first.open(QIODevice::WriteOnly);
    ASSERT_EQ(list.write(first), 0);

    QBuffer in;
    in.setData(first.data());
    in.open(QIODevice::ReadOnly);
    FormCounterList read;
    ASSERT_EQ(read.read(in), 0);
    EXPECT_EQ(read, list);

    QBuffer second;
    second.open(QIODevice::WriteOnly);
    ASSERT_EQ(read.write(second), 0);
    EXPECT_EQ(second.data(), first.data());
}

// --- readers refuse what does not fit ------------------------------------------

QByteArray currentStockBytes(qint16 dimensions, qint32 count, int records)
{
    // The current layout is the old head preceded by a 32-bit version of 1. count and records are
    // given separately so that the count can disagree with the data.
    return written([&](BinaryRecord::Writer& w) {
        w.writeInt32(1);
        w.writeInt16(dimensions);
        w.writeInt32(count);
        w.writeInt32(0);
        for (int i = 0; i < records; ++i)
            FormCounterRecord{}.write(w);
    });
}

struct RefusedCase {
    const char* name;
    bool oldFormat;
    QByteArray bytes;
    int error;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class StockReaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(StockReaderRefuses, ReturnsTheErrorAndKeepsTheListAsItWas)
{
    const RefusedCase& c = GetParam();
    QBuffer in;
    in.setData(c.bytes);
    in.open(QIODevice::ReadOnly);
    if (c.oldFormat) {
        // The list starts filled with known records, so a reader that clears or partly fills it
        // before failing is caught.
        QList<OldFormCounterRecord> list = kOldStock;
        EXPECT_EQ(OldFormCounterRecord::readList(in, list), c.error);
        EXPECT_EQ(list, kOldStock);
    } else {
        const FormCounterList before{3, {FormCounterRecord{}}};
        FormCounterList list = before;
        EXPECT_EQ(list.read(in), c.error);
        EXPECT_EQ(list, before);
    }
}

// In both readers, cut data gives 62, and two dimensions or a negative count gives 321. When the
// old reader is given a current stock, it reads the version and half of the dimension field as its
// head: dimensions 1, then a count of 0x00010000 (65536). That is far beyond the one record
// present, so it gives 62.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockReaderRefuses,
    ::testing::Values(
        RefusedCase{"oldEmpty", true, QByteArray(), 62},
        RefusedCase{"oldTwoDimensions", true, oldStockBytes(kOldStock, 2), 321},
        RefusedCase{"oldNegativeCount", true, oldStockBytes({}, 1, -1), 321},
        RefusedCase{"oldCountBeyondTheData", true, oldStockBytes(kOldStock, 1, 3), 62},
        RefusedCase{"oldLastRecordCutShort", true, oldStockBytes(kOldStock).chopped(1), 62},
        RefusedCase{"oldReaderGivenACurrentStock", true, currentStockBytes(1, 1, 1), 62},
        RefusedCase{"currentEmpty", false, QByteArray(), 62},
        RefusedCase{"currentTwoDimensions", false, currentStockBytes(2, 1, 1), 321},
        RefusedCase{"currentNegativeCount", false, currentStockBytes(1, -1, 0), 321},
        RefusedCase{"currentCountBeyondTheData", false, currentStockBytes(1, 2, 1), 62},
        RefusedCase{"currentLastRecordCutShort", false, currentStockBytes(1, 1, 1).chopped(1), 62}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace form_counter_list_test
