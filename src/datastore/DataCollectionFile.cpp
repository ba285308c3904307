/*
 * Converts a list of keyed records to the collection file's byte layout and back, using
 * BinaryRecord's reader and writer. read and readWhole both call parse, which checks the record
 * count against the bytes left and then reads each key and its tagged value through readValue. The
 * caller's list is replaced only when parse built a complete list. write checks every record with
 * typeCodeOf and the text length limit before emitting anything, and size adds up the same layout
 * without writing. typeCodeOf alone decides which values the file can hold, so write and size
 * agree on each value's tag.
 */
#include "datastore/DataCollectionFile.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QDateTime>
#include <QIODevice>

#include <optional>

namespace DataCollectionFile {
namespace {

// Key length, empty key, type code and the smallest value (16 bits).
constexpr qint64 kSmallestRecord = 2 + 2 + 2;

// Reads the 16-bit type code, then a value in the width that code names; an unknown code marks the
// reader failed, so parse stops and returns that error.
QVariant readValue(BinaryRecord::Reader& in)
{
    const qint16 code = in.readInt16();
    if (!in.ok())
        return {};
    switch (code) {
    case Int16: return QVariant::fromValue(in.readInt16());
    case Int32: return QVariant::fromValue(in.readInt32());
    case Date: return QVariant(in.readOleDate());
    case Text: return QVariant(in.readAnsiText16());
    case Boolean: return QVariant(in.readInt16() != 0);
    default:
        in.fail(FileErrors::InvalidFileFormat);
        return {};
    }
}

} // namespace

// A date passes only when it survives a round trip through the OLE date form; otherwise it gets 0,
// like an unsupported type.
qint16 typeCodeOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Short: return Int16;
    case QMetaType::Int: return Int32;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid()
                       && BinaryRecord::fromOleDate(BinaryRecord::toOleDate(value.toDateTime())).isValid()
                   ? Date
                   : 0;
    case QMetaType::QDate:
        return value.toDate().isValid()
                       && BinaryRecord::fromOleDate(BinaryRecord::toOleDate(value.toDate())).isValid()
                   ? Date
                   : 0;
    case QMetaType::QString: return Text;
    case QMetaType::Bool: return Boolean;
    default: return 0;
    }
}

namespace {

// Reads count and records; `loaded` stays empty for a file without records
// (no bytes, or a count below 1), and the reader then stands behind the count.
int parse(BinaryRecord::Reader& in, std::optional<QList<Record>>& loaded)
{
    if (in.bytesLeft() == 0)
        return 0;
    const qint32 count = in.readInt32();
    if (!in.ok())
        return in.error();
    if (count < 1)
        return 0;
    // Every record takes at least kSmallestRecord bytes, so an impossible count fails before
    // reserve allocates for it. For example, 20 bytes left allow at most 20 / 6 = 3 records.
    if (count > in.bytesLeft() / kSmallestRecord)
        return platform::Err::InputPastEnd;

    QList<Record> records;
    records.reserve(count);
    // The loop stops at the first failed read; the partial list is then dropped, because loaded is
    // set only after the check below.
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        Record record;
        record.Key = in.readAnsiText16();
        record.Value = readValue(in);
        records.append(std::move(record));
    }
    if (!in.ok())
        return in.error();
    loaded = std::move(records);
    return 0;
}

} // namespace

int read(QIODevice& device, QList<Record>& records)
{
    BinaryRecord::Reader in(device);
    std::optional<QList<Record>> loaded;
    if (const int error = parse(in, loaded))
        return error;
    // When no records were loaded, the caller's list keeps what it held.
    if (loaded)
        records = std::move(*loaded);
    return 0;
}

int readWhole(QIODevice& device, QList<Record>& records)
{
    BinaryRecord::Reader in(device);
    std::optional<QList<Record>> loaded;
    if (const int error = parse(in, loaded))
        return error;
    // Bytes that no record owns, or records behind a count that announces
    // none, mean the file is not what its writer wrote.
    if (!in.atEnd())
        return FileErrors::InvalidFileFormat;
    if (loaded)
        records = std::move(*loaded);
    return 0;
}

int write(QIODevice& device, const QList<Record>& records)
{
    // Refuse what the file cannot hold before the first byte goes out.
    for (const Record& record : records) {
        // Every record is checked before the writer exists, so an unsupported value or overlong
        // text leaves the device untouched.
        if (typeCodeOf(record.Value) == 0)
            return platform::Err::TypeMismatch;
        if (BinaryRecord::toAnsi(record.Key).size() > BinaryRecord::MaxText16
            || (typeCodeOf(record.Value) == Text
                && BinaryRecord::toAnsi(record.Value.toString()).size() > BinaryRecord::MaxText16))
            return platform::Err::Overflow;
    }

    BinaryRecord::Writer out(device);
    out.writeInt32(static_cast<qint32>(records.size()));
    for (const Record& record : records) {
        out.writeAnsiText16(record.Key);
        const qint16 code = typeCodeOf(record.Value);
        out.writeInt16(code);
        switch (code) {
        case Int16: out.writeInt16(record.Value.value<qint16>()); break;
        case Int32: out.writeInt32(record.Value.value<qint32>()); break;
        case Date:
            out.writeDouble(record.Value.typeId() == QMetaType::QDate
                                ? BinaryRecord::toOleDate(record.Value.toDate())
                                : BinaryRecord::toOleDate(record.Value.toDateTime()));
            break;
        case Text: out.writeAnsiText16(record.Value.toString()); break;
        // True goes out as -1; readValue takes any nonzero value as true.
        case Boolean: out.writeInt16(record.Value.toBool() ? -1 : 0); break;
        }
        // Stops at the first failed write; out.error() below reports it.
        if (!out.ok())
            break;
    }
    return out.error();
}

qint64 size(const QList<Record>& records)
{
    // The total starts with the 4-byte count. Each record adds a 2-byte key length, the key bytes
    // and a 2-byte type code, then its value; key "ab" with an Int32 adds 2+2+2+4 = 10.
    qint64 total = 4;
    for (const Record& record : records) {
        total += 2 + BinaryRecord::toAnsi(record.Key).size() + 2;
        switch (typeCodeOf(record.Value)) {
        case Int16:
        case Boolean: total += 2; break;
        case Int32: total += 4; break;
        case Date: total += 8; break;
        case Text: total += 2 + BinaryRecord::toAnsi(record.Value.toString()).size(); break;
        default: break;
        }
    }
    return total;
}

} // namespace DataCollectionFile
