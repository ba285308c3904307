#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

/// The plain (decrypted) bytes of a form-data file: the values of a form's
/// fields, one record per field, so that they can be put back into the same
/// form or a newer version of it. Templates carry one as their second part.
///
/// Layout: marker -1, record count, then per record nine texts (name, value,
/// display state, six reserved) and the fill colour as a tagged value. Two
/// older layouts are read, never written: marker 0 and no marker at all (the
/// first value is then the count), both with three texts and no colour.
namespace FormDataFile {

struct Record {
    QString name;
    QString value;
    QString display;
    /// As the bridge delivered it, or as the file held it (an array of an
    /// unusual shape as a ShapedArray); invalid in the older layouts.
    QVariant fillColor;
};

/// A file that announces more records changes nothing.
inline constexpr qint32 MaxRecords = 20000;
/// Arrays inside arrays, at most this deep.
inline constexpr int MaxArrayDepth = 4;

/// Tagged-value type codes.
enum TypeCode : quint16 {
    Empty = 0,
    Int16 = 2,
    Int32 = 3,
    Float32 = 4,
    Float64 = 5,
    Text = 8,
    Bool = 11,
    Array = 0x200C,
};

/// An array value of any other shape than one dimension counted from 0 (which
/// reads as a plain QVariantList): its dimensions, first to last as the file
/// lists them, and its elements in file order. Kept so that such a value is
/// written back byte for byte; the elements must number the product of the
/// counts.
struct ShapedArray {
    struct Dimension {
        qint32 count = 0;
        qint32 lowerBound = 0;
        bool operator==(const Dimension&) const = default;
    };
    QList<Dimension> dimensions;
    QVariantList elements;
    bool operator==(const ShapedArray&) const = default;
};

/// Whether a value is an array of tagged values (a QVariantList or a ShapedArray).
bool isArray(const QVariant& value);
/// The value as the viewer takes it: an array of any shape becomes the list of
/// its elements in file order, arrays inside it alike; anything else is
/// returned unchanged.
QVariant elementsOf(const QVariant& value);

/// The bytes of a file in the current layout. Throws platform::RuntimeError
/// (6) for a text longer than its length field allows.
QByteArray build(const QList<Record>& records);

/// The records of a file, or nothing when any check fails: every length,
/// count, type code, dimension and element count is checked against the
/// bytes left, arrays are nested at most MaxArrayDepth deep, the count is
/// at most MaxRecords and the records use every byte. The caller applies
/// nothing of a file that does not read whole.
struct Content {
    QList<Record> records;
    /// False for the older layouts: colours are left as they are.
    bool hasFillColors = true;
};
std::optional<Content> parse(QByteArrayView plain);

/// The record count a file announces (its second value, or its first in
/// the layout without marker); -1 when there is none.
qint32 announcedCount(QByteArrayView plain);

/// A tagged value alone (for tests and the fuzz target).
QByteArray encodeTagged(const QVariant& value);

} // namespace FormDataFile

Q_DECLARE_METATYPE(FormDataFile::ShapedArray)
