#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QIODevice;

/// The binary file of a keyed record collection: a 32-bit record count, then
/// per record a key (2-byte length, Windows-1252 bytes) and a tagged value
/// (16-bit type code, then the value). Kept apart from the collection so the
/// reader can be exercised on raw bytes.
namespace DataCollectionFile {

/// Type codes of the tagged values.
enum TypeCode : qint16 {
    Int16 = 2,   ///< qint16
    Int32 = 3,   ///< qint32
    Date = 7,    ///< QDateTime (a QDate is written as its midnight)
    Text = 8,    ///< QString, 2-byte length
    Boolean = 11 ///< bool, stored as -1 / 0
};

/// One record: the key text and its value.
struct Record {
    QString Key;
    QVariant Value;

    bool operator==(const Record&) const = default;
};

/// Type code under which a value is stored; 0 for a value of a type the file
/// cannot hold (anything but qint16, qint32, QDateTime, QDate, QString, bool;
/// dates only within the years 100 to 9999).
qint16 typeCodeOf(const QVariant& value);

/// Reads a whole file. Returns 0 and replaces records when the file holds one
/// or more records; returns 0 and leaves records alone when its count is below
/// 1 (an empty file counts as count 0). Any other outcome is a run-time error
/// number (62 when a count or length runs past the end, 321 for an unknown
/// type code or an impossible date, 57 for a read error) and records stay as
/// they were.
int read(QIODevice& device, QList<Record>& records);

/// As read, for a file that must be used whole: bytes after the last record,
/// or any bytes after a count below 1, make it malformed (321) and records stay
/// as they were. Only no bytes at all, or a count below 1 and nothing else,
/// read as a file without records.
int readWhole(QIODevice& device, QList<Record>& records);

/// Writes count and records. Returns 0, 13 for a value of a type the file
/// cannot hold, 6 for a key or text longer than 65534 bytes, or the write
/// error's number; on a failure the device may hold part of the records.
int write(QIODevice& device, const QList<Record>& records);

/// Number of bytes write() produces for records (values of types the file
/// cannot hold count as their type code alone).
qint64 size(const QList<Record>& records);

} // namespace DataCollectionFile

// Both members move by their bytes, so a growing list of records moves its
// buffer instead of copying record by record.
Q_DECLARE_TYPEINFO(DataCollectionFile::Record, Q_RELOCATABLE_TYPE);
