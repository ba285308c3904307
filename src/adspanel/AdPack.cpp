/*
 * Reads and builds the length-prefixed serial container shared by packs and ad containers. Its
 * layout is a little-endian 32-bit header length, the header, a part count, then each part's
 * length and bytes. Cursor bounds every read in parseSerial and in the id table. readPack and
 * readAdContainer parse a serial and then interpret its parts. buildPack and buildAdContainer
 * assemble parts and hand them to buildSerial. From header version 2 on, a pack carries its id
 * table as the first part.
 */
#include "adspanel/AdPack.h"

#include <QBuffer>
#include <QtEndian>

namespace AdPack {
namespace {

// Reads from a borrowed array, which must outlive the cursor; a read that does not fit the bytes
// left fails without moving the position.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes) : m_bytes(bytes) {}
    qint64 left() const { return m_bytes.size() - m_pos; }
    bool int32(qint32& value)
    {
        if (left() < 4)
            return false;
        value = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return true;
    }
    bool take(qint64 length, QByteArray& out)
    {
        if (length < 0 || length > left())
            return false;
        out = m_bytes.mid(m_pos, length);
        m_pos += length;
        return true;
    }

private:
    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

void appendInt32(QByteArray& out, qint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    out.append(raw, 4);
}

} // namespace

std::optional<Serial> parseSerial(const QByteArray& bytes)
{
    Cursor in(bytes);
    qint32 headerLength = 0;
    Serial serial;
    if (!in.int32(headerLength) || headerLength <= 0 || !in.take(headerLength, serial.header))
        return std::nullopt;
    qint32 count = 0;
    // Each part needs at least its 4-byte length, so 10 bytes left allow at most 2 parts; this
    // caps the reserve before any part is read.
    if (!in.int32(count) || count < 0 || count > in.left() / 4)
        return std::nullopt;
    serial.parts.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        qint32 length = 0;
        QByteArray part;
        // take refuses a negative length as well as one longer than the bytes left.
        if (!in.int32(length) || !in.take(length, part))
            return std::nullopt;
        serial.parts.append(std::move(part));
    }
    // Bytes behind the last part belong to no part; a writer that appends
    // would drop them, so such a container is refused as a whole.
    if (in.left() != 0)
        return std::nullopt;
    return serial;
}

QByteArray buildSerial(const QByteArray& header, const QList<QByteArray>& parts)
{
    const QByteArray head = header.isEmpty() ? QByteArrayLiteral("QMB01") : header;
    QByteArray out;
    appendInt32(out, static_cast<qint32>(head.size()));
    out.append(head);
    appendInt32(out, static_cast<qint32>(parts.size()));
    for (const QByteArray& part : parts) {
        appendInt32(out, static_cast<qint32>(part.size()));
        out.append(part);
    }
    return out;
}

int headerVersion(const QByteArray& header)
{
    // "AdPackClient002" gives 2, and "AdPackClient" alone gives 0 because its last three
    // characters "ent" are no digits.
    if (!header.startsWith(PackHeaderPrefix) || header.size() < 3)
        return 0;
    const QByteArray digits = header.right(3);
    for (char c : digits)
        if (c < '0' || c > '9')
            return 0;
    return digits.toInt();
}

std::optional<Pack> readPack(const QByteArray& decrypted)
{
    const std::optional<Serial> serial = parseSerial(decrypted);
    if (!serial)
        return std::nullopt;
    Pack pack;
    qsizetype firstAd = 0;
    if (headerVersion(serial->header) >= 2) {
        if (serial->parts.isEmpty())
            return std::nullopt;
        const QByteArray& table = serial->parts.front();
        Cursor in(table);
        qint32 n = 0;
        // With n no greater than the bytes left divided by 4, every int32 read in the loop
        // succeeds; bytes after the ids are ignored.
        if (!in.int32(n) || n < 0 || n > in.left() / 4)
            return std::nullopt;
        QList<qint32> ids;
        ids.reserve(n);
        for (qint32 i = 0; i < n; ++i) {
            qint32 id = 0;
            in.int32(id);
            ids.append(id);
        }
        pack.idTable = std::move(ids);
        firstAd = 1;
    }
    // With a table the ads start at part 2, else at part 1.
    pack.ads = serial->parts.mid(firstAd);
    return pack;
}

// A header passed in is kept as given, so with ids it must name version 2 or higher for readPack
// to take part 1 as the table.
QByteArray buildPack(const QList<QByteArray>& encryptedAds, const std::optional<QList<qint32>>& ids,
                     const QByteArray& header)
{
    QList<QByteArray> parts;
    QByteArray head = header;
    if (ids) {
        QByteArray table;
        appendInt32(table, static_cast<qint32>(ids->size()));
        for (qint32 id : *ids)
            appendInt32(table, id);
        parts.append(table);
        if (head.isEmpty())
            head = QByteArrayLiteral("AdPackClient002");
    } else if (head.isEmpty()) {
        head = StoreHeader;
    }
    parts.append(encryptedAds);
    return buildSerial(head, parts);
}

std::optional<Ad> readAdContainer(const QByteArray& decrypted)
{
    // Not const, because the QBuffer below needs a non-const pointer to part 1.
    std::optional<Serial> serial = parseSerial(decrypted);
    if (!serial || serial->parts.isEmpty())
        return std::nullopt;
    QBuffer buffer(&serial->parts[0]);
    buffer.open(QIODevice::ReadOnly);
    Ad ad;
    // Any nonzero result from the record reader counts as a failure.
    if (DataCollectionFile::read(buffer, ad.record) != 0)
        return std::nullopt;
    // Parts after the second are ignored.
    if (serial->parts.size() > 1)
        ad.banner = serial->parts.at(1);
    return ad;
}

QByteArray buildAdContainer(const QList<DataCollectionFile::Record>& record, const std::optional<QByteArray>& banner)
{
    QByteArray recordBytes;
    QBuffer buffer(&recordBytes);
    buffer.open(QIODevice::WriteOnly);
    DataCollectionFile::write(buffer, record);
    QList<QByteArray> parts{recordBytes};
    if (banner)
        parts.append(*banner);
    return buildSerial(QByteArrayLiteral("AdContainer"), parts);
}

} // namespace AdPack
