/*
 * Checks how FormDataFile reads and builds form field files. parse turns bytes into records of
 * name, value, display text and an optional tagged fill colour, and build writes such records
 * back. encodeTagged writes one tagged value, and announcedCount reads only the record count from
 * the head. The input is assembled field by field with the Bytes helper, so the tests fix the byte
 * layout on their own terms. The round trips require build to give back exactly the parsed bytes,
 * and every damage case requires parse to return nothing.
 */
#include "datastore/BinaryRecord.h"
#include "datastore/FormDataFile.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include "support/CasePrinter.h"

namespace form_data_file_test {

using FormDataFile::Record;

namespace {

// Plain bytes written field by field, the way another program would.
class Bytes {
public:
    Bytes& i16(qint16 v) { return raw(&v, 2); }
    Bytes& u16(quint16 v) { return raw(&v, 2); }
    Bytes& i32(qint32 v) { return raw(&v, 4); }
    // A text is a 16-bit length followed by that many raw bytes, with no terminator, so an empty
    // text is two zero bytes.
    Bytes& text(const QByteArray& ansi)
    {
        u16(quint16(ansi.size()));
        m_bytes.append(ansi);
        return *this;
    }
    QByteArray bytes() const { return m_bytes; }

private:
    Bytes& raw(const void* p, int n)
    {
        QByteArray le(static_cast<const char*>(p), n); // the test machine is little-endian
        m_bytes.append(le);
        return *this;
    }
    QByteArray m_bytes;
};

// The current layout's head is a -1 marker followed by the record count.
Bytes currentHeader(qint32 count)
{
    Bytes b;
    b.i32(-1).i32(count);
    return b;
}

// Writes the name, value "v", display "0" and six empty texts, but no colour. The caller must
// append a tagged colour to complete the record.
Bytes& currentRecord(Bytes& b, const QByteArray& name)
{
    b.text(name).text("v").text("0");
    for (int i = 0; i < 6; ++i)
        b.text("");
    return b;
}

// The records cover a colour list of text, doubles and a 16-bit integer, a plain text list, an
// empty colour, and a nested list with 32-bit, float and bool elements.
TEST(FormDataFile, RoundTripKeepsEveryTextAndTheColourWithItsTypes)
{
    QList<Record> records;
    records.append({QStringLiteral("Name"), QStringLiteral("Grüße äöüß €"), QStringLiteral("0"),
                    QVariantList{QStringLiteral("RGB"), 1.0, 0.5, QVariant::fromValue<qint16>(0)}});
    records.append({QStringLiteral("Zustimmung"), QStringLiteral("Ja"), QStringLiteral("2"),
                    QVariantList{QStringLiteral("T")}});
    records.append({QStringLiteral("Leer"), QString(), QStringLiteral("1"), QVariant()});
    records.append({QStringLiteral("Werte"), QStringLiteral("x"), QStringLiteral("3"),
                    QVariantList{QVariant::fromValue<qint32>(7), QVariant::fromValue<float>(0.25f), true,
                                 QVariantList{QStringLiteral("inner")}}});
    const QByteArray bytes = FormDataFile::build(records);
    const auto content = FormDataFile::parse(bytes);
    ASSERT_TRUE(content);
    ASSERT_TRUE(content->hasFillColors);
    ASSERT_EQ(content->records.size(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        EXPECT_EQ(content->records[i].name, records[i].name);
        EXPECT_EQ(content->records[i].value, records[i].value);
        EXPECT_EQ(content->records[i].display, records[i].display);
        // Colours are compared by their encoded bytes, so a stored type that changes, for example
        // a qint16 read back as another type, counts as a difference.
        EXPECT_EQ(FormDataFile::encodeTagged(content->records[i].fillColor), FormDataFile::encodeTagged(records[i].fillColor));
    }
    // Written again from what was read, the bytes are the same.
    EXPECT_EQ(FormDataFile::build(content->records), bytes);
}

TEST(FormDataFile, TaggedValuesHaveTheirTypeCodes)
{
    // The type codes seen here are 0 for empty, 2 for a 16-bit integer, 3 for a 32-bit integer, 11
    // for a bool written as a 16-bit -1 when true, and 8 for a text, where Ä takes one byte.
    EXPECT_EQ(FormDataFile::encodeTagged(QVariant()), Bytes().u16(0).bytes());
    EXPECT_EQ(FormDataFile::encodeTagged(QVariant::fromValue<qint16>(-2)), Bytes().u16(2).i16(-2).bytes());
    EXPECT_EQ(FormDataFile::encodeTagged(QVariant::fromValue<qint32>(70000)), Bytes().u16(3).i32(70000).bytes());
    EXPECT_EQ(FormDataFile::encodeTagged(true), Bytes().u16(11).i16(-1).bytes());
    EXPECT_EQ(FormDataFile::encodeTagged(QStringLiteral("Ä")), Bytes().u16(8).text("\xC4").bytes());
    // An array is code 0x200C, then a 16-bit dimension count, then an element count and a lower
    // bound for each dimension, then each element tagged. Here that is one dimension of one
    // element starting at 0.
    EXPECT_EQ(FormDataFile::encodeTagged(QVariantList{QStringLiteral("T")}),
              Bytes().u16(0x200C).u16(1).i32(1).i32(0).u16(8).text("T").bytes());
}

// Covers the two older heads: a 0 marker followed by the count, or the count as the very first
// field. Their records hold only name, value and display.
TEST(FormDataFile, OlderLayoutsReadWithoutColours)
{
    Bytes withZero;
    withZero.i32(0).i32(2).text("A").text("1").text("0").text("B").text("2").text("1");
    Bytes noMarker;
    noMarker.i32(1).text("C").text("3").text("2");
    for (const QByteArray& bytes : {withZero.bytes(), noMarker.bytes()}) {
        const auto content = FormDataFile::parse(bytes);
        ASSERT_TRUE(content);
        EXPECT_FALSE(content->hasFillColors);
        ASSERT_FALSE(content->records.isEmpty());
        EXPECT_FALSE(content->records.first().fillColor.isValid());
    }
    // The values read here show the field order of name, value, display in both older layouts.
    EXPECT_EQ(FormDataFile::parse(withZero.bytes())->records.at(1).value, QStringLiteral("2"));
    EXPECT_EQ(FormDataFile::parse(noMarker.bytes())->records.at(0).display, QStringLiteral("2"));
}

TEST(FormDataFile, AnEmptyFileOfTheCurrentLayoutHasNoRecords)
{
    const auto content = FormDataFile::parse(currentHeader(0).bytes());
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->records.isEmpty());
}

struct Damage {
    const char* name;
    std::function<QByteArray()> bytes;
};

void PrintTo(const Damage& d, std::ostream* os)
{
    *os << d.name;
}

// Two well-formed records, the first with a one-text array colour and the second with an empty
// colour, serve as the base for the cut and trailing-byte cases.
QByteArray goodFile()
{
    return FormDataFile::build({{QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("0"), QVariantList{QStringLiteral("T")}},
                                {QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("0"), QVariant()}});
}

// Nests one-element, one-dimensional arrays depth times, with an empty value innermost. Depth 4
// must parse and depth 5 must not.
QByteArray nestedArrays(int depth)
{
    Bytes b = currentHeader(1);
    currentRecord(b, "A");
    for (int i = 0; i < depth; ++i)
        b.u16(0x200C).u16(1).i32(1).i32(0);
    b.u16(0);
    return b.bytes();
}

class FormDataFileDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(FormDataFileDamage, ReadsNothing)
{
    EXPECT_FALSE(FormDataFile::parse(GetParam().bytes()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormDataFileDamage,
    ::testing::Values(
        Damage{"Empty", [] { return QByteArray(); }},
        Damage{"MarkerOnly", [] { return Bytes().i32(-1).bytes(); }},
        Damage{"TruncatedInTheFirstRecord", [] { return goodFile().left(12); }},
        Damage{"TruncatedInTheColour", [] { return goodFile().left(goodFile().size() - 12); }},
        Damage{"TruncatedByOneByte", [] { return goodFile().chopped(1); }},
        Damage{"TrailingBytes", [] { return goodFile() + QByteArray("x"); }},
        Damage{"CountBeyondTheBytes", [] {
            QByteArray b = goodFile();
            // Overwrites the count that follows the 4-byte marker with 3, while only two records
            // follow.
            qToLittleEndian<qint32>(3, b.data() + 4);
            return b;
        }},
        Damage{"TwentyThousandAndOneRecords", [] {
            // All 20001 records are complete, so the refusal comes from the count alone.
            Bytes b = currentHeader(20001);
            for (int i = 0; i < 20001; ++i)
                currentRecord(b, "F").u16(0);
            return b.bytes();
        }},
        Damage{"UnknownTypeCode", [] {
            Bytes b = currentHeader(1);
            currentRecord(b, "A").u16(9).i32(0);
            return b.bytes();
        }},
        Damage{"NegativeArrayDimension", [] {
            Bytes b = currentHeader(1);
            currentRecord(b, "A").u16(0x200C).u16(1).i32(-1).i32(0);
            return b.bytes();
        }},
        Damage{"HugeArrayDimension", [] {
            Bytes b = currentHeader(1);
            // 0x7FFFFFFF elements are announced, but only one empty element follows.
            currentRecord(b, "A").u16(0x200C).u16(1).i32(0x7FFFFFFF).i32(0).u16(0);
            return b.bytes();
        }},
        Damage{"HugeProductOfDimensions", [] {
            Bytes b = currentHeader(1);
            // 65536 times 65536 is 4294967296, past any 32-bit count, although each factor alone
            // is small.
            currentRecord(b, "A").u16(0x200C).u16(2).i32(65536).i32(0).i32(65536).i32(0).u16(0);
            return b.bytes();
        }},
        Damage{"NoDimensions", [] {
            Bytes b = currentHeader(1);
            currentRecord(b, "A").u16(0x200C).u16(0);
            return b.bytes();
        }},
        Damage{"ArraysNestedFiveDeep", [] { return nestedArrays(5); }},
        Damage{"UnknownMarker", [] { return Bytes().i32(-2).i32(0).bytes(); }},
        Damage{"TextLengthBeyondTheBytes", [] { return Bytes().i32(-1).i32(1).u16(500).bytes(); }}),
    fvtest::CaseName{});

TEST(FormDataFile, ArraysNestedFourDeepRead)
{
    EXPECT_TRUE(FormDataFile::parse(nestedArrays(4)).has_value());
}

// Arrays of every shape the file can describe: what was read is written back
// byte for byte, dimensions and lower bounds included.
struct ArrayShape {
    const char* name;
    std::function<void(Bytes&)> colour;
};

void PrintTo(const ArrayShape& s, std::ostream* os)
{
    *os << s.name;
}

class FormDataFileArrayShapes : public ::testing::TestWithParam<ArrayShape> {};

TEST_P(FormDataFileArrayShapes, AreWrittenBackByteForByte)
{
    Bytes b = currentHeader(2);
    currentRecord(b, "Feld");
    GetParam().colour(b);
    // A second record after the shaped colour checks that reading the array stopped exactly after
    // its last element.
    currentRecord(b, "Zweites").u16(0);
    const QByteArray bytes = b.bytes();

    const auto content = FormDataFile::parse(bytes);
    ASSERT_TRUE(content.has_value());
    ASSERT_EQ(content->records.size(), 2);
    EXPECT_EQ(FormDataFile::build(content->records), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FormDataFileArrayShapes,
    ::testing::Values(
        ArrayShape{"OneDimensionFromZero",
                   [](Bytes& b) { b.u16(0x200C).u16(1).i32(2).i32(0).u16(8).text("RGB").u16(5).i32(0).i32(0x3FF00000); }},
        ArrayShape{"OneDimensionFromOne",
                   [](Bytes& b) { b.u16(0x200C).u16(1).i32(2).i32(1).u16(8).text("G").u16(2).i16(1); }},
        ArrayShape{"OneDimensionFromMinusThree", [](Bytes& b) { b.u16(0x200C).u16(1).i32(1).i32(-3).u16(3).i32(9); }},
        ArrayShape{"TwoByThree",
                   [](Bytes& b) {
                       // Counts of 2 and 3 give six elements, each a 16-bit integer.
                       b.u16(0x200C).u16(2).i32(2).i32(0).i32(3).i32(0);
                       for (qint16 i = 0; i < 6; ++i)
                           b.u16(2).i16(i);
                   }},
        ArrayShape{"TwoDimensionsWithOwnBounds",
                   [](Bytes& b) {
                       // Counts of 1 and 2 give two elements, a true bool and an empty value.
                       // Lower bounds 5 and -1 must come back unchanged.
                       b.u16(0x200C).u16(2).i32(1).i32(5).i32(2).i32(-1);
                       b.u16(11).i16(-1).u16(0);
                   }},
        ArrayShape{"ThreeDimensions",
                   [](Bytes& b) {
                       // Counts of 2, 1 and 2 with lower bounds 1, 0 and 7 give four one-letter
                       // texts.
                       b.u16(0x200C).u16(3).i32(2).i32(1).i32(1).i32(0).i32(2).i32(7);
                       for (int i = 0; i < 4; ++i)
                           b.u16(8).text(QByteArray(1, char('a' + i)));
                   }},
        ArrayShape{"NoElementsWithABound", [](Bytes& b) { b.u16(0x200C).u16(2).i32(0).i32(1).i32(4).i32(2); }},
        ArrayShape{"ShapedArrayInsideAnArray",
                   [](Bytes& b) {
                       // The outer array holds two elements: the text T, then a 1 by 1 array
                       // starting at bound 1 that holds one value of code 4.
                       b.u16(0x200C).u16(1).i32(2).i32(0).u16(8).text("T");
                       b.u16(0x200C).u16(2).i32(1).i32(1).i32(1).i32(1).u16(4).i32(0x3E800000);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormDataFile, AnnouncedCountOfEachLayout)
{
    // After a -1 or 0 marker the count is the second field, any other first field is the count
    // itself, and fewer than four bytes give -1.
    EXPECT_EQ(FormDataFile::announcedCount(currentHeader(20001).bytes()), 20001);
    EXPECT_EQ(FormDataFile::announcedCount(Bytes().i32(0).i32(4).bytes()), 4);
    EXPECT_EQ(FormDataFile::announcedCount(Bytes().i32(7).bytes()), 7);
    EXPECT_EQ(FormDataFile::announcedCount(QByteArray("ab")), -1);
}

} // namespace

} // namespace form_data_file_test
