/*
 * Checks the BinaryRecord helpers: conversion between text and Windows-1252 bytes, conversion
 * between QDateTime and OLE automation date doubles, and the Reader and Writer that move
 * little-endian integers, doubles, dates and length-prefixed text through a QIODevice or, for
 * Reader, an in-memory byte view. Reader and Writer keep a sticky error: once a call fails, ok()
 * is false and error() holds its code. After a Reader fails, further reads return 0 and consume
 * nothing; after a Writer fails, further writes add no bytes.
 */
#include "datastore/BinaryRecord.h"

#include "platform/RuntimeError.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace binary_record_test {

using namespace BinaryRecord;

TEST(BinaryRecordAnsi, EveryByteSurvivesDecodeAndEncode)
{
    // Each of the 256 byte values must decode to exactly one character and encode back to itself;
    // the size check catches a byte that decodes to none or to two characters.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = fromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toAnsi(text), all);
}

struct AnsiCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

// Found by gtest through argument lookup, so a failing case prints its name rather than a dump of
// its bytes.
void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

class BinaryRecordAnsiCases : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(BinaryRecordAnsiCases, EncodesAsWindows1252)
{
    // Comparing the hex forms makes a mismatch print as readable digits rather than raw control
    // bytes.
    EXPECT_EQ(toAnsi(GetParam().text).toHex(), GetParam().bytes.toHex());
}

// The lambda turns each case name into the test name, so every name must be a unique identifier.
// The last two cases show that a character with no Windows-1252 code becomes '?' and that an empty
// string gives empty bytes.
INSTANTIATE_TEST_SUITE_P(
    Texts, BinaryRecordAnsiCases,
    ::testing::Values(AnsiCase{"Umlauts", QStringLiteral("Äöüß"), QByteArray("\xC4\xF6\xFC\xDF")},
                      AnsiCase{"EuroAndQuotes", QStringLiteral("€„“"), QByteArray("\x80\x84\x93")},
                      AnsiCase{"LettersOfHighRange", QStringLiteral("ŠšŒœŽžŸ"), QByteArray("\x8A\x9A\x8C\x9C\x8E\x9E\x9F")},
                      AnsiCase{"OutsideCodePageBecomesQuestionMark", QStringLiteral("aĀЖ"), QByteArray("a??")},
                      AnsiCase{"Empty", QString(), QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

struct OleCase {
    const char* name;
    double value;
    QDate date;
    QTime time;
};

void PrintTo(const OleCase& c, std::ostream* os) { *os << c.name; }

class BinaryRecordOleDate : public ::testing::TestWithParam<OleCase> {};

TEST_P(BinaryRecordOleDate, DecodesAndEncodesBack)
{
    const OleCase& c = GetParam();
    const QDateTime decoded = fromOleDate(c.value);
    ASSERT_TRUE(decoded.isValid());
    EXPECT_EQ(decoded.date(), c.date);
    EXPECT_EQ(decoded.time(), c.time);
    EXPECT_DOUBLE_EQ(toOleDate(QDateTime(c.date, c.time)), c.value);
}

// A value counts days from 1899-12-30, and its fraction is the time of day, so 2.5 is two days on
// at noon. For a negative value the whole part picks the day and the fraction still runs forward:
// -1.25 is 1899-12-29 at 06:00, not 1899-12-28 at 18:00. The last two cases are the ends of the
// accepted range, 0100-01-01 and 9999-12-31 23:59:59.
INSTANTIATE_TEST_SUITE_P(
    Values, BinaryRecordOleDate,
    ::testing::Values(OleCase{"Epoch", 0.0, QDate(1899, 12, 30), QTime(0, 0)},
                      OleCase{"NewYear1900Noon", 2.5, QDate(1900, 1, 1), QTime(12, 0)},
                      OleCase{"BeforeEpochFractionRunsForward", -1.25, QDate(1899, 12, 29), QTime(6, 0)},
                      OleCase{"RecentEvening", 45000.75, QDate(2023, 3, 15), QTime(18, 0)},
                      OleCase{"FirstDayOfRange", -657434.0, QDate(100, 1, 1), QTime(0, 0)},
                      OleCase{"LastSecondOfRange", 2958465.0 + 86399.0 / 86400.0, QDate(9999, 12, 31),
                              QTime(23, 59, 59)}),
    [](const auto& info) { return std::string(info.param.name); });

// A fraction this close to 1 is rounded, not truncated, so the result is midnight of the next day
// instead of 23:59:59.
TEST(BinaryRecordOleDate, FractionJustBelowMidnightRoundsIntoNextDay)
{
    const QDateTime d = fromOleDate(1.0 - 1e-12);
    EXPECT_EQ(d.date(), QDate(1899, 12, 31));
    EXPECT_EQ(d.time(), QTime(0, 0));
}

// 2958466 - 1e-10 is rejected because, as the test above shows, it rounds up to the midnight after
// 9999-12-31. NaN, the infinities and 1e300 must also give an invalid QDateTime.
TEST(BinaryRecordOleDate, ValuesOutsideTheRangeAreInvalid)
{
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     -657435.0, 2958466.0, 2958466.0 - 1e-10, 1e300})
        EXPECT_FALSE(fromOleDate(v).isValid()) << v;
}

TEST(BinaryRecordOleDate, DateAloneIsMidnight)
{
    // A bare QDate converts as midnight: 1899-12-01 is 29 days before the epoch, which gives -29.
    EXPECT_DOUBLE_EQ(toOleDate(QDate(1900, 1, 1)), 2.0);
    EXPECT_DOUBLE_EQ(toOleDate(QDate(1899, 12, 1)), -29.0);
}

TEST(BinaryRecordReader, ReadsLittleEndianValues)
{
    // Values are stored low byte first. feff reads as 0xFFFF, which is -2, and 70110100 reads as
    // 0x00011170, which is 70000. 0300 is a text length of 3, followed by its three bytes.
    QByteArray bytes = QByteArray::fromHex("feff" "70110100" "0000000000000440" "0300" "416263");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader in(buffer);
    EXPECT_EQ(in.readInt16(), -2);
    EXPECT_EQ(in.readInt32(), 70000);
    EXPECT_DOUBLE_EQ(in.readDouble(), 2.5);
    EXPECT_EQ(in.readAnsiText16(), QStringLiteral("Abc"));
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.bytesLeft(), 0);
}

struct ReaderFailure {
    const char* name;
    QByteArray bytes;
    std::function<void(Reader&)> read;
    int error;
};

void PrintTo(const ReaderFailure& c, std::ostream* os) { *os << c.name; }

class BinaryRecordReaderFailure : public ::testing::TestWithParam<ReaderFailure> {};

// Runs the same failure cases as the device test below, but over a byte view. The local copy keeps
// the bytes alive, because QByteArrayView does not own them.
TEST_P(BinaryRecordReaderFailure, InMemory_FailsTheSameWay)
{
    const QByteArray bytes = GetParam().bytes;
    Reader in{QByteArrayView(bytes)};
    const qint64 before = in.bytesLeft();
    GetParam().read(in);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.error(), GetParam().error);
    const qint64 after = in.bytesLeft();
    // After a failure, a read yields 0 and leaves the position where it was. The failed call may
    // not have consumed more bytes than were there.
    EXPECT_EQ(in.readInt16(), 0);
    EXPECT_EQ(in.bytesLeft(), after);
    EXPECT_LE(after, before);
}

TEST(BinaryRecordReader, InMemory_ReadsLikeTheDeviceReader)
{
    const QByteArray bytes = QByteArray::fromHex("feff" "70110100" "0000000000000440" "0600" "41806263ff9f" "0100");
    Reader in{QByteArrayView(bytes)};
    EXPECT_EQ(in.readInt16(), -2);
    EXPECT_EQ(in.readInt32(), 70000);
    EXPECT_DOUBLE_EQ(in.readDouble(), 2.5);
    // The text bytes go through Windows-1252: 0x80 becomes the euro sign and 0x9F becomes Ÿ, while
    // 0xFF stays ÿ.
    EXPECT_EQ(in.readAnsiText16(), QStringLiteral("A\u20ACbc\u00FF\u0178"));
    // The final two-byte group covers skip and readBytes: one byte is skipped, the 0x00 is read,
    // and the reader is then at its end.
    EXPECT_TRUE(in.skip(1));
    EXPECT_FALSE(in.atEnd());
    EXPECT_EQ(in.readBytes(1), QByteArray("\0", 1));
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
}

TEST_P(BinaryRecordReaderFailure, FailsWithNumberAndStaysFailed)
{
    QByteArray bytes = GetParam().bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Reader in(buffer);
    const qint64 before = in.bytesLeft();
    GetParam().read(in);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.error(), GetParam().error);
    // Nothing further is read after a failure.
    const qint64 after = in.bytesLeft();
    EXPECT_EQ(in.readInt16(), 0);
    EXPECT_EQ(in.bytesLeft(), after);
    EXPECT_LE(after, before);
}

// TextLengthFFFF has enough bytes after its length and still fails with 321 rather than
// InputPastEnd, so that length is refused on its own. DateNaN also yields 321, for a stored date
// with no valid QDateTime. A negative count and a skip past the end are both reported as
// InputPastEnd.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryRecordReaderFailure,
    ::testing::Values(
        ReaderFailure{"Int32FromThreeBytes", QByteArray("abc"), [](Reader& r) { r.readInt32(); },
                      platform::Err::InputPastEnd},
        ReaderFailure{"NegativeCount", QByteArray("abcd"), [](Reader& r) { r.readBytes(-1); },
                      platform::Err::InputPastEnd},
        ReaderFailure{"CountBeyondEnd", QByteArray("abcd"), [](Reader& r) { r.readBytes(5); },
                      platform::Err::InputPastEnd},
        ReaderFailure{"TextLengthBeyondEnd", QByteArray::fromHex("0500616263"),
                      [](Reader& r) { r.readAnsiText16(); }, platform::Err::InputPastEnd},
        ReaderFailure{"TextLengthFFFF", QByteArray::fromHex("ffff") + QByteArray(70000, 'x'),
                      [](Reader& r) { r.readAnsiText16(); }, 321},
        ReaderFailure{"DateNaN", QByteArray::fromHex("000000000000f87f"), [](Reader& r) { r.readOleDate(); }, 321},
        ReaderFailure{"SkipBeyondEnd", QByteArray("ab"), [](Reader& r) { r.skip(3); },
                      platform::Err::InputPastEnd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryRecordWriter, WritesLittleEndianValues)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Writer out(buffer);
    out.writeInt16(-2);
    out.writeInt32(70000);
    out.writeDouble(2.5);
    // 'é' becomes the single byte e9, and the length prefix 0200 counts encoded bytes.
    out.writeAnsiText16(QStringLiteral("Bé"));
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(bytes.toHex(), QByteArray("feff" "70110100" "0000000000000440" "0200" "42e9"));
}

TEST(BinaryRecordWriter, TextAboveLengthFieldFailsWithOverflowAndWritesNothing)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Writer out(buffer);
    // Exactly MaxText16 characters still fit, taking the two length bytes plus one byte per
    // character. One character more fails with Overflow before anything is written, not even the
    // length, and the failed Writer then also drops writeInt16.
    out.writeAnsiText16(QString(MaxText16, QLatin1Char('x')));
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(bytes.size(), 2 + MaxText16);
    out.writeAnsiText16(QString(MaxText16 + 1, QLatin1Char('x')));
    EXPECT_EQ(out.error(), platform::Err::Overflow);
    EXPECT_EQ(bytes.size(), 2 + MaxText16);
    out.writeInt16(1);
    EXPECT_EQ(bytes.size(), 2 + MaxText16);
}

} // namespace binary_record_test
