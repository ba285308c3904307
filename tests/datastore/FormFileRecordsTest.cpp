// The header records of the own form file, byte for byte.
#include "datastore/FormFileRecords.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace form_file_records_test {

namespace {

// An encoder written from the record tables, independent of the code under test.
class Bytes {
public:
    // Copies the value's bytes as they lie in memory, in the host's byte order, so the expected
    // layouts here are built without going through the writer under test.
    Bytes& i16(qint16 v) { return raw(QByteArray(reinterpret_cast<const char*>(&v), 2)); }
    Bytes& i32(qint32 v) { return raw(QByteArray(reinterpret_cast<const char*>(&v), 4)); }
    Bytes& i64(qint64 v) { return raw(QByteArray(reinterpret_cast<const char*>(&v), 8)); }
    Bytes& dbl(double v) { return raw(QByteArray(reinterpret_cast<const char*>(&v), 8)); }
    // A text is a 16-bit byte count followed by the bytes themselves, with no terminator; an empty
    // text is just the two zero bytes of its count.
    Bytes& text(const QByteArray& ansi) { return i16(static_cast<qint16>(ansi.size())).raw(ansi); }
    Bytes& raw(const QByteArray& b)
    {
        m_bytes.append(b);
        return *this;
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Gives every field a distinct value, with negatives, a non-ASCII name and an empty text among
// them, so that a swapped, skipped or wrongly sized field changes the encoded bytes.
FormFileHeader sampleHeader()
{
    FormFileHeader h;
    h.FormId = 4711;
    h.PublisherId = -12;
    // The name must come out as one byte per character, with ü as FC and € as 80 in the expected
    // bytes, so the encoder is held to a one-byte code page and not UTF-8.
    h.FormName = QStringLiteral("Kündigung €");
    h.Version = -3;
    h.FormText = QStringLiteral("T");
    h.ChangeNotes = QString();
    h.Price = 123450000; // 12345,00
    h.ReservedA = QByteArray(24, '\xA1');
    h.ChangedDate = 38421.5;
    h.ReservedB = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    h.MaxCount = -2;
    h.ReservedC = QByteArray("abcd");
    h.Locked = 1;
    h.ReservedD = QByteArray("uvwxyz");
    h.ReservedChar = '\xFF';
    h.ReservedText = QStringLiteral("r");
    h.InfoPage = QStringLiteral("i");
    h.ArticleInfo = QStringLiteral("a");
    h.Extra.ExtraNumber = 7;
    h.Extra.ExtraText1 = QStringLiteral("e1");
    h.Extra.ExtraText2 = QStringLiteral("e2");
    h.Extra.ExtraValue1 = -1;
    h.Extra.ExtraValue2 = 65536;
    h.Extra.ExtraText3 = QStringLiteral("e3");
    h.Extra.ExtraBlock = QByteArray(12, '\x0C');
    h.Extra.ExtraText4 = QStringLiteral("e4");
    h.Extra.ExtraText5 = QString();
    h.Extra.ExtraText6 = QStringLiteral("e6");
    return h;
}

// Lists the fields in file order with their widths: ids and Version 4 bytes, Price 8, the date a
// raw 8-byte double, MaxCount and Locked 2, ReservedChar a single byte. The four reserved blocks
// are written raw at their fixed sizes of 24, 8, 4 and 6 bytes, with no length prefix.
QByteArray sampleHeaderBytes()
{
    return Bytes()
        .i32(4711)
        .i32(-12)
        .text("K\xFCndigung \x80")
        .i32(-3)
        .text("T")
        .text("")
        .i64(123450000)
        .raw(QByteArray(24, '\xA1'))
        .dbl(38421.5)
        .raw(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8))
        .i16(-2)
        .raw("abcd")
        .i16(1)
        .raw("uvwxyz")
        .raw("\xFF")
        .text("r")
        .text("i")
        .text("a")
        .i32(7)
        .text("e1")
        .text("e2")
        .i32(-1)
        .i32(65536)
        .text("e3")
        .raw(QByteArray(12, '\x0C'))
        .text("e4")
        .text("")
        .text("e6")
        .bytes();
}

// Texts not set here stay empty, which is why several zero-length text("") entries sit between the
// named texts in the expected bytes below.
FormFileSaveInfo sampleSaveInfo()
{
    FormFileSaveInfo s;
    s.SavedFormId = 4711;
    s.SavedPublisherId = 12;
    s.SavedVersion = 3;
    s.SaveText1 = QStringLiteral("s1");
    s.SavedAt = 45000.25;
    s.CreatedAt = 44000.75;
    s.SaveText2 = QStringLiteral("s2");
    s.SaveText5 = QStringLiteral("s5");
    s.Password = QStringLiteral("0123456789ABCDEF");
    s.SaveCount = 2;
    s.SaveText9 = QStringLiteral("s9");
    s.SaveReserved = QByteArray("123456789012");
    return s;
}

// The 16-character password is an ordinary length-prefixed text; only the trailing 12-byte
// reserved block goes out raw.
QByteArray sampleSaveInfoBytes()
{
    return Bytes()
        .i32(4711)
        .i32(12)
        .i32(3)
        .text("s1")
        .dbl(45000.25)
        .dbl(44000.75)
        .text("s2")
        .text("")
        .text("")
        .text("s5")
        .text("0123456789ABCDEF")
        .text("")
        .i32(2)
        .text("")
        .text("")
        .text("s9")
        .raw("123456789012")
        .bytes();
}

// Writes into an in-memory buffer and returns whatever reached it, even when the writer failed;
// the writer's error code is handed out only when the caller asks for it.
template <typename Record>
QByteArray encode(const Record& record, int* error = nullptr)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer out(buffer);
    FormFileRecords::write(out, record);
    if (error)
        *error = out.error();
    return buffer.data();
}

// Reports how far the reader got in the buffer, so a test can tell a read that stops at the
// record's end from one that reads ahead.
template <typename Record>
Record decode(const QByteArray& bytes, bool* ok = nullptr, qint64* consumed = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader in(buffer);
    Record record;
    FormFileRecords::read(in, record);
    if (ok)
        *ok = in.ok();
    if (consumed)
        *consumed = buffer.pos();
    return record;
}

TEST(FormFileRecordsTest, Header_WritesEveryFieldInOrderWithItsWidth)
{
    EXPECT_EQ(encode(sampleHeader()), sampleHeaderBytes());
}

TEST(FormFileRecordsTest, SaveInfo_WritesEveryFieldInOrderWithItsWidth)
{
    EXPECT_EQ(encode(sampleSaveInfo()), sampleSaveInfoBytes());
}

TEST(FormFileRecordsTest, DefaultRecords_HaveZeroReservedBlocksAndEmptyTexts)
{
    const QByteArray header = encode(FormFileHeader());
    // 4+4+2+4+2+2+8+24+8+8+2+4+2+6+1+2+2+2, then the extra record 4+2+2+4+4+2+12+2+2+2
    EXPECT_EQ(header, QByteArray(87 + 36, '\0'));
    // 64 bytes in all: 12 for the three numbers, 2 for the first text, 16 for the two dates, 8 and
    // 2 and 2 for the next texts, 4 for the count, 6 for three more empty texts and 12 for the
    // reserved block.
    EXPECT_EQ(encode(FormFileSaveInfo()), QByteArray(12 + 2 + 16 + 8 + 2 + 2 + 4 + 6 + 12, '\0'));
}

TEST(FormFileRecordsTest, Read_GivesBackWhatWasWrittenAndStopsAtTheRecordEnd)
{
    // Bytes after the record must be left unread: the reader is expected to stop exactly at the
    // header's last byte and still report success.
    const QByteArray tail("NEXT");
    bool ok = false;
    qint64 consumed = 0;
    EXPECT_EQ(decode<FormFileHeader>(sampleHeaderBytes() + tail, &ok, &consumed), sampleHeader());
    EXPECT_TRUE(ok);
    EXPECT_EQ(consumed, sampleHeaderBytes().size());
    EXPECT_EQ(decode<FormFileSaveInfo>(sampleSaveInfoBytes(), &ok), sampleSaveInfo());
    EXPECT_TRUE(ok);
}

TEST(FormFileRecordsTest, Read_AnyTruncation_Fails)
{
    const QByteArray header = sampleHeaderBytes();
    // Every cut from 0 up to one byte short must fail, including cuts inside a text's length
    // prefix and inside its characters; the full length is never tried here.
    for (qsizetype cut = 0; cut < header.size(); ++cut) {
        bool ok = true;
        decode<FormFileHeader>(header.left(cut), &ok);
        EXPECT_FALSE(ok) << "header cut at " << cut;
    }
    const QByteArray info = sampleSaveInfoBytes();
    for (qsizetype cut = 0; cut < info.size(); ++cut) {
        bool ok = true;
        decode<FormFileSaveInfo>(info.left(cut), &ok);
        EXPECT_FALSE(ok) << "save record cut at " << cut;
    }
}

TEST(FormFileRecordsTest, Read_TextLongerThanTheBytesLeft_Fails)
{
    // FormId 1 and PublisherId 2, then a name whose count claims 5000 bytes while only 5 follow;
    // the reader must check the count against the bytes left rather than return a short name.
    QByteArray bytes = Bytes().i32(1).i32(2).i16(5000).raw("short").bytes();
    bool ok = true;
    decode<FormFileHeader>(bytes, &ok);
    EXPECT_FALSE(ok);
}

TEST(FormFileRecordsTest, Write_ReservedBlockOfWrongSize_Fails)
{
    FormFileHeader h;
    // 23 bytes is one short of the block's 24; the save record below uses 13, one over its 12, and
    // both must give the same code.
    h.ReservedA = QByteArray(23, '\0');
    int error = 0;
    encode(h, &error);
    EXPECT_EQ(error, 6);

    FormFileSaveInfo s;
    s.SaveReserved = QByteArray(13, '\0');
    encode(s, &error);
    EXPECT_EQ(error, 6);
}

} // namespace

} // namespace form_file_records_test
