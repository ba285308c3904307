/*
 * Converts between QString and Windows-1252 bytes, and between OLE day-count doubles and
 * QDateTime. It also reads and writes little-endian binary records, from a QIODevice or from bytes
 * in memory. Reader and Writer keep only the first error number. After it, each operation returns
 * 0, an empty value or false and moves nothing, so a caller can run a whole sequence and check
 * ok() once. Texts carry a 16-bit length prefix and are limited to MaxText16 encoded bytes.
 */
#include "datastore/BinaryRecord.h"

#include "datastore/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace BinaryRecord {
namespace {

// 0x80..0x9F of Windows-1252. The five unassigned bytes keep their C1 code
// points, as Windows itself maps them, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// ASCII and 0xA0..0xFF map to the same byte; the 32 table entries map back to 0x80 plus their
// position. Any other character becomes '?', so each UTF-16 unit gives exactly one byte.
char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Day 0 of the OLE day count; a value's fractional part is the time of day.
const QDate kOleEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// 1.1.100 and the day after 31.12.9999, the range of the 8-byte date.
constexpr double kOleMin = -657434.0;
constexpr double kOleEnd = 2958466.0;

} // namespace

QByteArray toAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(encodeChar(c.unicode()));
    return out;
}

// fromLatin1 turns bytes 0x80..0x9F into those same code points; the loop then swaps them in place
// for the table's characters.
QString fromAnsi(QByteArrayView bytes)
{
    // Windows-1252 is Latin-1 except for 0x80..0x9F.
    QString out = QString::fromLatin1(bytes);
    char16_t* chars = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (chars[i] >= 0x80 && chars[i] < 0xA0)
            chars[i] = kHighControls[chars[i] - 0x80];
    }
    return out;
}

// Traced: 1.5 is day 1 plus 43,200,000 ms, i.e. 31.12.1899 12:00. For -1.25 the day is -1 and the
// time is counted forward by 0.25, i.e. 29.12.1899 06:00. NaN, infinities and values outside the
// range give an invalid QDateTime.
QDateTime fromOleDate(double value)
{
    if (!std::isfinite(value) || value < kOleMin || value >= kOleEnd)
        return {};
    const double whole = std::trunc(value);
    qint64 day = static_cast<qint64>(whole);
    qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    // Rounding to milliseconds can reach a whole day, e.g. 0.9999999999 rounds to 86,400,000 ms;
    // this becomes 00:00 of the next day.
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        ++day;
    }
    const QDate date = kOleEpoch.addDays(day);
    // The last millisecond of 31.12.9999 may round into the year 10000.
    if (date.year() > 9999)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::LocalTime);
}

double toOleDate(const QDateTime& dateTime)
{
    const qint64 day = kOleEpoch.daysTo(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

double toOleDate(const QDate& date)
{
    return static_cast<double>(kOleEpoch.daysTo(date));
}

// --- Reader ---------------------------------------------------------------

Reader::Reader(QIODevice& device)
    : m_device(&device)
{
}

Reader::Reader(QByteArrayView bytes)
    : m_bytes(bytes)
{
}

// Keeps the first error number; later failures do not replace it.
void Reader::fail(int number)
{
    if (m_error == 0)
        m_error = number;
}

// For a device it is size minus position, never below 0.
qint64 Reader::bytesLeft() const
{
    if (!m_device)
        return m_bytes.size() - m_pos;
    return std::max<qint64>(0, m_device->size() - m_device->pos());
}

// The count is checked before reading, so a short record sets InputPastEnd instead of reading only
// part of it. A count of 0 succeeds without copying.
bool Reader::take(char* out, qint64 count)
{
    if (!ok())
        return false;
    if (count < 0 || count > bytesLeft()) {
        fail(platform::Err::InputPastEnd);
        return false;
    }
    if (!m_device) {
        if (count > 0)
            std::memcpy(out, m_bytes.data() + m_pos, static_cast<std::size_t>(count));
        m_pos += count;
        return true;
    }
    if (count > 0 && m_device->read(out, count) != count) {
        fail(FileErrors::ioError(*m_device));
        return false;
    }
    return true;
}

// Each integer read gives 0 when its bytes cannot be taken.
qint16 Reader::readInt16()
{
    char b[2] = {};
    return take(b, 2) ? qFromLittleEndian<qint16>(b) : 0;
}

quint16 Reader::readUInt16()
{
    char b[2] = {};
    return take(b, 2) ? qFromLittleEndian<quint16>(b) : 0;
}

qint32 Reader::readInt32()
{
    char b[4] = {};
    return take(b, 4) ? qFromLittleEndian<qint32>(b) : 0;
}

// The eight little-endian bytes are copied bit for bit into the double.
double Reader::readDouble()
{
    char b[8] = {};
    if (!take(b, 8))
        return 0.0;
    const quint64 bits = qFromLittleEndian<quint64>(b);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray Reader::readBytes(qint64 count)
{
    if (!ok())
        return {};
    // The count is checked before allocating, so a huge count from a damaged length never reserves
    // memory.
    if (count < 0 || count > bytesLeft()) {
        fail(platform::Err::InputPastEnd);
        return {};
    }
    QByteArray bytes(count, Qt::Uninitialized);
    return take(bytes.data(), count) ? bytes : QByteArray();
}

QString Reader::readAnsi(qint64 count)
{
    // Devices and invalid cases go through readBytes, which records the error and gives an empty
    // text.
    if (m_device || !ok() || count < 0 || count > bytesLeft())
        return fromAnsi(readBytes(count));
    // In memory the text is decoded in place, without a copy of its bytes.
    const QByteArrayView bytes = m_bytes.sliced(m_pos, count);
    m_pos += count;
    return fromAnsi(bytes);
}

// A length above MaxText16 sets InvalidFileFormat and reads none of the text bytes.
QString Reader::readAnsiText16()
{
    const quint16 length = readUInt16();
    if (ok() && length > MaxText16) {
        fail(FileErrors::InvalidFileFormat);
        return {};
    }
    return readAnsi(length);
}

// Unlike fromOleDate alone, a value outside the date range here also marks the reader as failed
// with InvalidFileFormat.
QDateTime Reader::readOleDate()
{
    const double value = readDouble();
    if (!ok())
        return {};
    QDateTime date = fromOleDate(value);
    if (!date.isValid())
        fail(FileErrors::InvalidFileFormat);
    return date;
}

bool Reader::skip(qint64 count)
{
    if (!ok())
        return false;
    if (count < 0 || count > bytesLeft()) {
        fail(platform::Err::InputPastEnd);
        return false;
    }
    if (!m_device) {
        m_pos += count;
        return true;
    }
    if (!m_device->seek(m_device->pos() + count)) {
        fail(FileErrors::ioError(*m_device));
        return false;
    }
    return true;
}

// --- Writer ---------------------------------------------------------------

Writer::Writer(QIODevice& device)
    : m_device(device)
{
}

void Writer::fail(int number)
{
    if (m_error == 0)
        m_error = number;
}

void Writer::writeBytes(QByteArrayView bytes)
{
    // Empty input writes nothing; a short write records the device's I/O error.
    if (!ok() || bytes.isEmpty())
        return;
    if (m_device.write(bytes.data(), bytes.size()) != bytes.size())
        fail(FileErrors::ioError(m_device));
}

void Writer::writeInt16(qint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    writeBytes(QByteArrayView(b, 2));
}

void Writer::writeUInt16(quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    writeBytes(QByteArrayView(b, 2));
}

void Writer::writeInt32(qint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    writeBytes(QByteArrayView(b, 4));
}

void Writer::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    writeBytes(QByteArrayView(b, 8));
}

// The limit applies to the encoded bytes. Text that is too long sets Overflow and writes nothing,
// not even the length.
void Writer::writeAnsiText16(const QString& text)
{
    const QByteArray bytes = toAnsi(text);
    if (bytes.size() > MaxText16) {
        fail(platform::Err::Overflow);
        return;
    }
    writeUInt16(static_cast<quint16>(bytes.size()));
    writeBytes(bytes);
}

} // namespace BinaryRecord
