/*
 * Encodes and decodes a form's data file: a header, then records of three texts, in one form
 * followed by six reserved texts and a fill colour stored as a tagged value. A tagged value is a
 * 2-byte type code and its payload; an array carries its dimensions and bounds, then its elements,
 * each tagged in turn. build always writes the form with fill colours, while parse also accepts
 * two headers without them. TaggedReader checks every count against the bytes left before using
 * it.
 */
#include "datastore/FormDataFile.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QBuffer>
#include <QtEndian>

#include <cstring>

namespace FormDataFile {

namespace {

constexpr int kReservedTexts = 6;

void writeText(BinaryRecord::Writer& out, const QString& text)
{
    out.writeAnsiText16(text);
    // Overflow means the text is too long for its 2-byte length; throwing keeps a broken length
    // out of the bytes.
    if (out.error() == platform::Err::Overflow)
        throw platform::RuntimeError(platform::Err::Overflow, QStringLiteral("Überlauf"),
                                     QStringLiteral("FormDataFile"));
}

void writeTagged(BinaryRecord::Writer& out, const QVariant& value)
{
    // This is tested before the switch because the registered type id is known only at run time
    // and cannot be a case label.
    if (value.typeId() == qMetaTypeId<ShapedArray>()) {
        const ShapedArray array = value.value<ShapedArray>();
        out.writeUInt16(Array);
        out.writeUInt16(quint16(array.dimensions.size()));
        for (const ShapedArray::Dimension& d : array.dimensions) {
            out.writeInt32(d.count);
            out.writeInt32(d.lowerBound);
        }
        for (const QVariant& item : array.elements)
            writeTagged(out, item);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        out.writeUInt16(Empty);
        return;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        out.writeUInt16(Int16);
        out.writeInt16(qint16(value.toInt()));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        bool fits = false;
        const qlonglong n = value.toLongLong(&fits);
        // Only values that fit in 32 bits are written as Int32. 3,000,000,000 goes out as Float64,
        // and so does an unsigned 64-bit value above the signed range, for which toLongLong fails.
        if (fits && n >= INT32_MIN && n <= INT32_MAX) {
            out.writeUInt16(Int32);
            out.writeInt32(qint32(n));
        } else {
            out.writeUInt16(Float64);
            out.writeDouble(value.toDouble());
        }
        return;
    }
    case QMetaType::Float: {
        out.writeUInt16(Float32);
        const float f = value.toFloat();
        quint32 bits = 0;
        // The float's bit pattern travels in the 4-byte integer slot, and read copies it back the
        // same way.
        std::memcpy(&bits, &f, sizeof bits);
        out.writeInt32(qint32(bits));
        return;
    }
    case QMetaType::Double:
        out.writeUInt16(Float64);
        out.writeDouble(value.toDouble());
        return;
    case QMetaType::Bool:
        out.writeUInt16(Bool);
        // True is stored as -1; read takes any nonzero value as true.
        out.writeInt16(value.toBool() ? -1 : 0);
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList items = value.toList();
        out.writeUInt16(Array);
        // A plain list becomes a one-dimensional array with lower bound 0, which is the shape
        // readArray turns back into a plain list.
        out.writeUInt16(1);
        out.writeInt32(qint32(items.size()));
        out.writeInt32(0);
        for (const QVariant& item : items)
            writeTagged(out, item);
        return;
    }
    default:
        out.writeUInt16(Text);
        writeText(out, value.toString());
        return;
    }
}

// Reads a tagged value from a buffer with every count checked before use.
class TaggedReader {
public:
    explicit TaggedReader(BinaryRecord::Reader& in) : m_in(in) {}

    // depth counts the nested arrays. An unknown type code fails the reader with InvalidFileFormat
    // and yields an empty value.
    QVariant read(int depth)
    {
        const quint16 code = m_in.readUInt16();
        if (!m_in.ok())
            return {};
        switch (code) {
        case Empty: return {};
        case Int16: return QVariant::fromValue<qint16>(m_in.readInt16());
        case Int32: return QVariant::fromValue<qint32>(m_in.readInt32());
        case Float32: {
            const quint32 bits = quint32(m_in.readInt32());
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            return QVariant::fromValue<float>(f);
        }
        case Float64: return m_in.readDouble();
        case Text: return m_in.readAnsiText16();
        case Bool: return m_in.readInt16() != 0;
        case Array: return readArray(depth + 1);
        default: m_in.fail(FileErrors::InvalidFileFormat); return {};
        }
    }

private:
    QVariant readArray(int depth)
    {
        // Nesting deeper than MaxArrayDepth is refused, which bounds the recursion through read.
        if (depth > MaxArrayDepth) {
            m_in.fail(FileErrors::InvalidFileFormat);
            return {};
        }
        const quint16 dimensions = m_in.readUInt16();
        if (!m_in.ok() || dimensions < 1 || dimensions > 60) {
            m_in.fail(FileErrors::InvalidFileFormat);
            return {};
        }
        // Every element takes at least its 2-byte type code, so the product
        // of the counts can never exceed half the bytes left.
        const qint64 budget = m_in.bytesLeft() / 2;
        qint64 elements = 1;
        ShapedArray array;
        array.dimensions.reserve(dimensions);
        for (int d = 0; d < dimensions; ++d) {
            ShapedArray::Dimension dimension;
            dimension.count = m_in.readInt32();
            dimension.lowerBound = m_in.readInt32();
            if (!m_in.ok() || dimension.count < 0) {
                m_in.fail(FileErrors::InvalidFileFormat);
                return {};
            }
            elements *= dimension.count;
            // The product is checked after each dimension. With 100 bytes left the budget is 50,
            // so dimensions of 10 and 6 fail at the second (60 > 50) before anything is reserved.
            if (elements > budget) {
                m_in.fail(FileErrors::InvalidFileFormat);
                return {};
            }
            array.dimensions.append(dimension);
        }
        array.elements.reserve(qsizetype(elements));
        // Reading stops at the first failure; the partly filled array is returned, but the reader
        // stays failed.
        for (qint64 i = 0; i < elements && m_in.ok(); ++i)
            array.elements.append(read(depth));
        // The shape the viewer delivers stays a plain list; any other keeps
        // its dimensions and bounds, so it is written back as it came.
        if (dimensions == 1 && array.dimensions.front().lowerBound == 0)
            return array.elements;
        return QVariant::fromValue(array);
    }

    BinaryRecord::Reader& m_in;
};

} // namespace

bool isArray(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == qMetaTypeId<ShapedArray>();
}

// Strips array shapes recursively. A ShapedArray becomes a plain list of its elements in stored
// order, nested arrays are flattened the same way, and a non-array comes back unchanged.
QVariant elementsOf(const QVariant& value)
{
    if (!isArray(value))
        return value;
    const QVariantList items =
        value.typeId() == qMetaTypeId<ShapedArray>() ? value.value<ShapedArray>().elements : value.toList();
    QVariantList plain;
    plain.reserve(items.size());
    for (const QVariant& item : items)
        plain.append(elementsOf(item));
    return plain;
}

QByteArray encodeTagged(const QVariant& value)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer out(buffer);
    writeTagged(out, value);
    return bytes;
}

QByteArray build(const QList<Record>& records)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer out(buffer);
    // The -1 header marks the form with fill colours. Each record then gets six reserved texts,
    // each written as a zero length.
    out.writeInt32(-1);
    out.writeInt32(qint32(records.size()));
    for (const Record& r : records) {
        writeText(out, r.name);
        writeText(out, r.value);
        writeText(out, r.display);
        for (int i = 0; i < kReservedTexts; ++i)
            out.writeUInt16(0);
        writeTagged(out, r.fillColor);
    }
    return bytes;
}

qint32 announcedCount(QByteArrayView plain)
{
    // Gives the record count a header announces, without parsing. A positive first word is the
    // count itself; otherwise the count is the second word. The result is -1 when the bytes are
    // too short.
    if (plain.size() < 4)
        return -1;
    const qint32 first = qFromLittleEndian<qint32>(plain.data());
    if (first > 0)
        return first;
    if (plain.size() < 8)
        return -1;
    return qFromLittleEndian<qint32>(plain.data() + 4);
}

std::optional<Content> parse(QByteArrayView plain)
{
    // The bytes are copied so the QBuffer has a byte array of its own to read from.
    QByteArray copy = plain.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader in(buffer);

    Content content;
    qint32 count = in.readInt32();
    if (!in.ok())
        return std::nullopt;
    // Three headers are accepted. A positive count alone, or 0 followed by the count, means
    // records without fill colours. -1 followed by the count leaves hasFillColors at its default.
    // Any other negative first word is refused.
    if (count > 0) {
        content.hasFillColors = false;
    } else if (count == 0) {
        content.hasFillColors = false;
        count = in.readInt32();
    } else if (count == -1) {
        count = in.readInt32();
    } else {
        return std::nullopt;
    }
    // A record takes at least three 2-byte lengths.
    if (!in.ok() || count < 0 || count > MaxRecords || qint64(count) * 6 > in.bytesLeft())
        return std::nullopt;

    TaggedReader tagged(in);
    // With 60 bytes left after the header, at most 10 records pass the check above, so this
    // reservation is bounded by the input.
    content.records.reserve(count);
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        Record r;
        r.name = in.readAnsiText16();
        r.value = in.readAnsiText16();
        r.display = in.readAnsiText16();
        // Only this form stores the reserved texts, which are read and dropped, and the fill
        // colour.
        if (content.hasFillColors) {
            for (int k = 0; k < kReservedTexts; ++k)
                in.readAnsiText16();
            r.fillColor = tagged.read(0);
        }
        content.records.append(r);
    }
    // Trailing bytes make the whole file invalid, as does any failed read.
    if (!in.ok() || in.bytesLeft() != 0)
        return std::nullopt;
    return content;
}

} // namespace FormDataFile
