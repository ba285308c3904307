#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QIODevice;

/// Building blocks of the program's binary record files: little-endian
/// integers, IEEE doubles, Windows-1252 texts (optionally behind a 2-byte
/// length) and dates as 8-byte "days since 30.12.1899" values.
namespace BinaryRecord {

/// Windows-1252 bytes of a text; characters the code page lacks become "?".
QByteArray toAnsi(const QString& text);
/// Text of Windows-1252 bytes; every byte maps to one character, so
/// toAnsi(fromAnsi(b)) == b for any bytes b.
QString fromAnsi(QByteArrayView bytes);

/// The date of an 8-byte date value (whole days since 30.12.1899, the time of
/// day as the fraction, negative values counting days backwards with the
/// fraction still forward in the day), to the millisecond, in local time.
/// Invalid for NaN, infinities and values outside the years 100 to 9999.
QDateTime fromOleDate(double value);
/// The 8-byte date value of a date and time (its wall-clock fields are used).
double toOleDate(const QDateTime& dateTime);
/// The 8-byte date value of midnight of a date.
double toOleDate(const QDate& date);

/// Longest text a 2-byte length field may announce; 65535 itself is not used.
inline constexpr int MaxText16 = 65534;

/// Reads values from a random-access device (QFile, QBuffer) and checks every
/// length against the bytes left before it reads. The first failure sticks:
/// later reads fail too and return zero values, so a caller may read a whole
/// record and check ok() once.
class Reader {
public:
    explicit Reader(QIODevice& device);
    /// Reads from bytes in memory, which must outlive the reader. Much faster
    /// than a QBuffer for records of many small fields.
    explicit Reader(QByteArrayView bytes);

    /// False after any failed read.
    bool ok() const { return m_error == 0; }
    /// Run-time error number of the first failure (62 past the end, 57 for a
    /// read error, 321 for a malformed value, or what the caller set); 0 while ok.
    int error() const { return m_error; }
    /// Marks the record as failed with a number (the first failure is kept).
    void fail(int number);

    /// Bytes between the current position and the end of the device.
    qint64 bytesLeft() const;
    /// True when every byte has been read.
    bool atEnd() const { return bytesLeft() == 0; }

    qint16 readInt16();
    quint16 readUInt16();
    qint32 readInt32();
    double readDouble();
    /// count bytes; fails for a negative count or one beyond the bytes left.
    QByteArray readBytes(qint64 count);
    /// count bytes as a Windows-1252 text.
    QString readAnsi(qint64 count);
    /// A 2-byte length, then that many bytes as a Windows-1252 text; the length
    /// 65535 counts as malformed.
    QString readAnsiText16();
    /// An 8-byte date value; an out-of-range value counts as malformed.
    QDateTime readOleDate();
    /// Moves on by count bytes; fails like readBytes.
    bool skip(qint64 count);

private:
    bool take(char* out, qint64 count);

    QIODevice* m_device = nullptr; ///< null when reading from m_bytes
    QByteArrayView m_bytes;
    qint64 m_pos = 0;
    int m_error = 0;
};

/// Writes values to a device. The first failure sticks: later writes do
/// nothing, so a caller may write a whole record and check ok() once.
class Writer {
public:
    explicit Writer(QIODevice& device);

    bool ok() const { return m_error == 0; }
    /// Run-time error number of the first failure (61 disk full, 57 other
    /// write errors, 6 for a text too long for its length field); 0 while ok.
    int error() const { return m_error; }
    void fail(int number);

    void writeInt16(qint16 value);
    void writeUInt16(quint16 value);
    void writeInt32(qint32 value);
    void writeDouble(double value);
    void writeBytes(QByteArrayView bytes);
    /// A 2-byte length and the Windows-1252 bytes of text; texts of more than
    /// MaxText16 bytes fail with 6 and write nothing.
    void writeAnsiText16(const QString& text);

private:
    QIODevice& m_device;
    int m_error = 0;
};

} // namespace BinaryRecord
