/*
 * Reads and writes the form-file header, its nested extra record and the save-info record field
 * after field, each write emitting exactly the sequence its read counterpart consumes, so a record
 * read and written again gives the same bytes. Reserved blocks are copied whole, and blockValue
 * and setBlockValue expose little-endian numbers inside them through the header's named accessors,
 * reading and patching the bytes in place. A change to any field's order or width must be made in
 * read and write together.
 */
#include "datastore/FormFileRecords.h"

#include "platform/RuntimeError.h"

#include <cstring>
#include <type_traits>

namespace FormFileRecords {

namespace {

// Assigns only after a successful read, so a failed read leaves the block as it was, which for a
// new record is the zeroed block of the right size.
void readBlock(BinaryRecord::Reader& in, QByteArray& block, qint64 size)
{
    const QByteArray bytes = in.readBytes(size);
    if (in.ok())
        block = bytes;
}

void writeBlock(BinaryRecord::Writer& out, const QByteArray& block, qint64 size)
{
    // A block of another size would shift every later field.
    if (block.size() != size) {
        out.fail(platform::Err::Overflow);
        return;
    }
    out.writeBytes(block);
}

} // namespace

// The field order must stay identical to write(FormFileExtra); the 12-byte block sits between the
// third and fourth texts.
void read(BinaryRecord::Reader& in, FormFileExtra& r)
{
    r.ExtraNumber = in.readInt32();
    r.ExtraText1 = in.readAnsiText16();
    r.ExtraText2 = in.readAnsiText16();
    r.ExtraValue1 = in.readInt32();
    r.ExtraValue2 = in.readInt32();
    r.ExtraText3 = in.readAnsiText16();
    readBlock(in, r.ExtraBlock, 12);
    r.ExtraText4 = in.readAnsiText16();
    r.ExtraText5 = in.readAnsiText16();
    r.ExtraText6 = in.readAnsiText16();
}

void read(BinaryRecord::Reader& in, FormFileHeader& r)
{
    r.FormId = in.readInt32();
    r.PublisherId = in.readInt32();
    r.FormName = in.readAnsiText16();
    r.Version = in.readInt32();
    r.FormText = in.readAnsiText16();
    r.ChangeNotes = in.readAnsiText16();
    // The price is an 8-byte little-endian integer assembled from the last byte down: bytes 10 27
    // 00 00 00 00 00 00 give 0x2710, that is 10000, an amount of 1.
    const QByteArray price = in.readBytes(8);
    if (in.ok()) {
        quint64 raw = 0;
        for (int i = 7; i >= 0; --i)
            raw = (raw << 8) | static_cast<quint8>(price.at(i));
        r.Price = static_cast<qint64>(raw);
    }
    readBlock(in, r.ReservedA, 24);
    r.ChangedDate = in.readDouble();
    readBlock(in, r.ReservedB, 8);
    r.MaxCount = in.readInt16();
    readBlock(in, r.ReservedC, 4);
    r.Locked = in.readInt16();
    readBlock(in, r.ReservedD, 6);
    // The ok() check keeps at(0) off an empty array after a failed read.
    const QByteArray one = in.readBytes(1);
    if (in.ok())
        r.ReservedChar = one.at(0);
    r.ReservedText = in.readAnsiText16();
    r.InfoPage = in.readAnsiText16();
    r.ArticleInfo = in.readAnsiText16();
    // The extra record follows the header's last text directly, with no length or marker of its
    // own.
    read(in, r.Extra);
}

// Mirrors write(FormFileSaveInfo) field for field; the password is kept as the stored text and not
// decoded here.
void read(BinaryRecord::Reader& in, FormFileSaveInfo& r)
{
    r.SavedFormId = in.readInt32();
    r.SavedPublisherId = in.readInt32();
    r.SavedVersion = in.readInt32();
    r.SaveText1 = in.readAnsiText16();
    r.SavedAt = in.readDouble();
    r.CreatedAt = in.readDouble();
    r.SaveText2 = in.readAnsiText16();
    r.SaveText3 = in.readAnsiText16();
    r.SaveText4 = in.readAnsiText16();
    r.SaveText5 = in.readAnsiText16();
    r.Password = in.readAnsiText16();
    r.SaveText6 = in.readAnsiText16();
    r.SaveCount = in.readInt32();
    r.SaveText7 = in.readAnsiText16();
    r.SaveText8 = in.readAnsiText16();
    r.SaveText9 = in.readAnsiText16();
    readBlock(in, r.SaveReserved, 12);
}

void write(BinaryRecord::Writer& out, const FormFileExtra& r)
{
    out.writeInt32(r.ExtraNumber);
    out.writeAnsiText16(r.ExtraText1);
    out.writeAnsiText16(r.ExtraText2);
    out.writeInt32(r.ExtraValue1);
    out.writeInt32(r.ExtraValue2);
    out.writeAnsiText16(r.ExtraText3);
    writeBlock(out, r.ExtraBlock, 12);
    out.writeAnsiText16(r.ExtraText4);
    out.writeAnsiText16(r.ExtraText5);
    out.writeAnsiText16(r.ExtraText6);
}

void write(BinaryRecord::Writer& out, const FormFileHeader& r)
{
    out.writeInt32(r.FormId);
    out.writeInt32(r.PublisherId);
    out.writeAnsiText16(r.FormName);
    out.writeInt32(r.Version);
    out.writeAnsiText16(r.FormText);
    out.writeAnsiText16(r.ChangeNotes);
    // Mirrors the read: the price goes out least significant byte first, so 10000 becomes 10 27 00
    // 00 00 00 00 00.
    QByteArray price(8, '\0');
    quint64 raw = static_cast<quint64>(r.Price);
    for (int i = 0; i < 8; ++i, raw >>= 8)
        price[i] = static_cast<char>(raw & 0xff);
    out.writeBytes(price);
    writeBlock(out, r.ReservedA, 24);
    out.writeDouble(r.ChangedDate);
    writeBlock(out, r.ReservedB, 8);
    out.writeInt16(r.MaxCount);
    writeBlock(out, r.ReservedC, 4);
    out.writeInt16(r.Locked);
    writeBlock(out, r.ReservedD, 6);
    // ReservedChar goes out as exactly one byte, matching the single byte the read takes.
    out.writeBytes(QByteArray(1, r.ReservedChar));
    out.writeAnsiText16(r.ReservedText);
    out.writeAnsiText16(r.InfoPage);
    out.writeAnsiText16(r.ArticleInfo);
    write(out, r.Extra);
}

void write(BinaryRecord::Writer& out, const FormFileSaveInfo& r)
{
    out.writeInt32(r.SavedFormId);
    out.writeInt32(r.SavedPublisherId);
    out.writeInt32(r.SavedVersion);
    out.writeAnsiText16(r.SaveText1);
    out.writeDouble(r.SavedAt);
    out.writeDouble(r.CreatedAt);
    out.writeAnsiText16(r.SaveText2);
    out.writeAnsiText16(r.SaveText3);
    out.writeAnsiText16(r.SaveText4);
    out.writeAnsiText16(r.SaveText5);
    out.writeAnsiText16(r.Password);
    out.writeAnsiText16(r.SaveText6);
    out.writeInt32(r.SaveCount);
    out.writeAnsiText16(r.SaveText7);
    out.writeAnsiText16(r.SaveText8);
    out.writeAnsiText16(r.SaveText9);
    writeBlock(out, r.SaveReserved, 12);
}

} // namespace FormFileRecords

namespace {

// Reads sizeof(T) bytes at offset as a little-endian number and returns 0 when the block does not
// have its expected size. The 2-byte value FF FF becomes raw 0xFFFF and, cast to qint16, -1. For a
// double, the eight bytes' bit pattern is copied in unchanged.
template <typename T>
T blockValue(const QByteArray& block, qsizetype size, qsizetype offset)
{
    if (block.size() != size)
        return T(0);
    quint64 raw = 0;
    for (int i = int(sizeof(T)) - 1; i >= 0; --i)
        raw = (raw << 8) | static_cast<quint8>(block.at(offset + i));
    if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>) {
        double d = 0;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    } else {
        return static_cast<T>(raw);
    }
}

// Writes the low sizeof(T) bytes of value little-endian at offset and leaves the rest of the block
// untouched; a block of the wrong size is not changed at all. Integers go through their unsigned
// type of the same width, so -1 as qint16 is written as FF FF.
template <typename T>
void setBlockValue(QByteArray& block, qsizetype size, qsizetype offset, T value)
{
    if (block.size() != size)
        return;
    quint64 raw = 0;
    if constexpr (std::is_floating_point_v<T>)
        std::memcpy(&raw, &value, sizeof value);
    else
        raw = static_cast<quint64>(static_cast<std::make_unsigned_t<T>>(value));
    for (int i = 0; i < int(sizeof(T)); ++i, raw >>= 8)
        block[offset + i] = static_cast<char>(raw & 0xff);
}

} // namespace

// Each accessor names its block, the size the block is read and written with, and a byte offset;
// ReservedA holds three doubles at offsets 0, 8 and 16.
double FormFileHeader::Datum8() const { return blockValue<double>(ReservedA, 24, 0); }
void FormFileHeader::setDatum8(double v) { setBlockValue(ReservedA, 24, 0, v); }
double FormFileHeader::NichtLieferbarAb() const { return blockValue<double>(ReservedA, 24, 8); }
void FormFileHeader::setNichtLieferbarAb(double v) { setBlockValue(ReservedA, 24, 8, v); }
double FormFileHeader::Datum10() const { return blockValue<double>(ReservedA, 24, 16); }
void FormFileHeader::setDatum10(double v) { setBlockValue(ReservedA, 24, 16, v); }
double FormFileHeader::Datum12() const { return blockValue<double>(ReservedB, 8, 0); }
void FormFileHeader::setDatum12(double v) { setBlockValue(ReservedB, 8, 0, v); }
// The 2-byte values sit in ReservedC at offsets 0 and 2 and in ReservedD at 0, 2 and 4, so they
// cover every byte of both blocks.
qint16 FormFileHeader::Status() const { return blockValue<qint16>(ReservedC, 4, 0); }
void FormFileHeader::setStatus(qint16 v) { setBlockValue(ReservedC, 4, 0, v); }
qint16 FormFileHeader::Flag17() const { return blockValue<qint16>(ReservedC, 4, 2); }
void FormFileHeader::setFlag17(qint16 v) { setBlockValue(ReservedC, 4, 2, v); }
qint16 FormFileHeader::Flag19() const { return blockValue<qint16>(ReservedD, 6, 0); }
void FormFileHeader::setFlag19(qint16 v) { setBlockValue(ReservedD, 6, 0, v); }
qint16 FormFileHeader::Flag20() const { return blockValue<qint16>(ReservedD, 6, 2); }
void FormFileHeader::setFlag20(qint16 v) { setBlockValue(ReservedD, 6, 2, v); }
qint16 FormFileHeader::Flag21() const { return blockValue<qint16>(ReservedD, 6, 4); }
void FormFileHeader::setFlag21(qint16 v) { setBlockValue(ReservedD, 6, 4, v); }
