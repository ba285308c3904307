// The store's layout, apart from its keeping so that the fuzz build takes it alone.
#include "datastore/TransferRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace TransferRecords {

namespace {

constexpr char kTransferMagic[4] = {'F', 'V', 'T', 'R'};
// Version 2 added each record's owner, its boot clock and the verdict of the
// start that looked at it; version 1 files still read (owned by nobody).
// Version 3 added the flag of bookings that name their transfer (bit 4),
// version 2 the owner and the start's verdict, version 4 the reads of the
// server's list since the request, version 5 the line of writes and its
// count, the settled entries and the verdict "lost" (3).
constexpr quint16 kTransferVersion = 5;
constexpr quint16 kTransferVersionWithoutSettled = 4;
constexpr quint16 kTransferVersionWithoutReads = 3;
constexpr quint16 kTransferVersionWithoutNamedBookings = 2;
constexpr quint16 kTransferVersionWithoutOwner = 1;
constexpr int kTransferHashBytes = 20;
// A handful of transfers is in flight at a time; far more means the file is not ours.
constexpr quint16 kMaxTransferRecords = 4096;
constexpr int kMaxNameBytes = 255;
constexpr int kMaxOwnerBytes = 255;

// Writes the low |bytes| bytes of |value| in little-endian order, lowest first: 0x0102 in 2 bytes
// gives 0x02 then 0x01. Negative values go through quint64, so -1 in 4 bytes becomes ff ff ff ff.
void putInt(QByteArray& out, qint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((quint64(value) >> (8 * i)) & 0xff));
}

// The length prefix is only 2 bytes. The callers in encode cut names and owner fields to 255 bytes
// first, which is also the most readTransferText accepts back.
void putText(QByteArray& out, const QByteArray& text)
{
    putInt(out, text.size(), 2);
    out.append(text);
}

// Gives 0 when fewer than 8 bytes came back, so a short read never turns into a value built from
// partial bytes.
qint64 readTransferInt64(BinaryRecord::Reader& reader)
{
    const QByteArray b = reader.readBytes(8);
    return b.size() == 8 ? qFromLittleEndian<qint64>(b.constData()) : 0;
}

// A 2-byte length and that many bytes; false for a length above |most|.
bool readTransferText(BinaryRecord::Reader& reader, int most, QByteArray& out)
{
    // The length is checked against |most| before any bytes are taken. A too-long length is
    // reported as a bad format rather than read as a huge text.
    const quint16 bytes = reader.readUInt16();
    if (bytes > most)
        return false;
    out = reader.readBytes(bytes);
    return true;
}

} // namespace

// The body is the magic, the version, the 8-byte lineage, the 8-byte sequence, the 2-byte record
// count, each record in store order, and the settled entries. The SHA-1 of that body is appended
// at the end.
QByteArray encode(const Content& content)
{
    QByteArray body(kTransferMagic, 4);
    putInt(body, kTransferVersion, 2);
    putInt(body, qint64(content.lineage), 8);
    putInt(body, qint64(content.sequence), 8);
    putInt(body, content.records.size(), 2);
    for (const Record& r : content.records) {
        putInt(body, r.id, 8);
        putInt(body, qint32(r.kind), 4);
        putInt(body, r.UserID, 4);
        // Flag bits are 1 for the shared list, 2 for booked ahead, bits 2–3 for the Here verdict,
        // and 16 for named in booking. For example, a shared record that is unclear (2) and named
        // gives 1 | 8 | 16 = 25.
        putInt(body,
               (r.list == CopyBooking::List::Shared ? 1 : 0) | (r.bookedAhead ? 2 : 0) | (quint16(r.here) << 2)
                   | (r.namedInBooking ? 16 : 0),
               2);
        putInt(body, r.FormID, 4);
        putInt(body, r.PurchaseID, 4);
        putInt(body, r.Copies, 4);
        putInt(body, r.QuotaBefore, 4);
        putInt(body, r.PCBefore, 4);
        putInt(body, r.time.toMSecsSinceEpoch(), 8);
        putText(body, r.FormName.toUtf8().left(kMaxNameBytes));
        putText(body, r.owner.computerField().left(kMaxOwnerBytes));
        putText(body, r.owner.bootField().left(kMaxOwnerBytes));
        putInt(body, r.owner.pid, 4);
        putInt(body, r.owner.started, 8);
        putInt(body, r.reads.size(), 2);
        for (const Record::ListRead& read : r.reads) {
            putInt(body, read.quota, 4);
            putInt(body, read.time.toMSecsSinceEpoch(), 8);
        }
    }
    SettlementNotes::encodeSettled(body, content.settled);
    // The hash covers every byte before it, so decode can reject any altered or cut-off file
    // before parsing a single field.
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha1);
}

int decode(QByteArrayView plain, Content& out)
{
    // The 28 bytes are magic, version, count and hash, the least a version 1 file with no records
    // can have.
    if (plain.size() < 4 + 2 + 2 + kTransferHashBytes)
        return FileErrors::InvalidFileFormat;
    const QByteArrayView body = plain.first(plain.size() - kTransferHashBytes);
    // The last 20 bytes must equal the SHA-1 of everything before them. Otherwise the whole file
    // is refused.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != plain.last(kTransferHashBytes))
        return FileErrors::InvalidFileFormat;
    BinaryRecord::Reader reader(body);
    if (reader.readBytes(4) != QByteArray(kTransferMagic, 4))
        return FileErrors::InvalidFileFormat;
    const quint16 version = reader.readUInt16();
    if (version != kTransferVersion && version != kTransferVersionWithoutSettled
        && version != kTransferVersionWithoutReads && version != kTransferVersionWithoutNamedBookings
        && version != kTransferVersionWithoutOwner)
        return FileErrors::InvalidFileFormat;
    Content content;
    // Only version 5 stores the lineage and sequence. Older files keep the values Content starts
    // with.
    if (version >= kTransferVersion) {
        content.lineage = quint64(readTransferInt64(reader));
        content.sequence = quint64(readTransferInt64(reader));
        // Every store of this layout belongs to a line of writes.
        if (reader.ok() && content.lineage == 0)
            return FileErrors::InvalidFileFormat;
    }
    // The count is checked before the loop, so a huge count cannot make the decoder spin through
    // thousands of empty records.
    const quint16 count = reader.readUInt16();
    if (count > kMaxTransferRecords)
        return FileErrors::InvalidFileFormat;
    // The loop stops as soon as the reader fails. The failure is reported after the loop, not per
    // field.
    for (quint16 i = 0; i < count && reader.ok(); ++i) {
        Record r;
        r.id = readTransferInt64(reader);
        const qint32 kind = reader.readInt32();
        r.UserID = reader.readInt32();
        const quint16 flags = reader.readUInt16();
        r.FormID = reader.readInt32();
        r.PurchaseID = reader.readInt32();
        r.Copies = reader.readInt32();
        r.QuotaBefore = reader.readInt32();
        r.PCBefore = reader.readInt32();
        r.time = QDateTime::fromMSecsSinceEpoch(readTransferInt64(reader), Qt::UTC);
        QByteArray name;
        if (!readTransferText(reader, kMaxNameBytes, name))
            return FileErrors::InvalidFileFormat;
        // Decoding and re-encoding must give back the same bytes. Invalid UTF-8 would otherwise be
        // silently replaced and accepted.
        r.FormName = QString::fromUtf8(name);
        // Written from a text: bytes that are no UTF-8 were not written here.
        if (r.FormName.toUtf8() != name)
            return FileErrors::InvalidFileFormat;
        // Each version allows only the flag bits it knew. Version 1 allows shared and booked ahead
        // (3). Version 2 adds Here up to 2, that is 8, for 11. Versions 3–4 add bit 16 for 27.
        // Version 5 allows Here 3 (12), giving 31.
        const quint16 maxFlags = version == kTransferVersionWithoutOwner ? 3
            : version == kTransferVersionWithoutNamedBookings            ? 11
            : version < kTransferVersion                                 ? 27
                                                                         : 31;
        // The verdict "lost" (3) exists only from version 5 on.
        const quint16 maxHere = version < kTransferVersion ? 2 : 3;
        if (version != kTransferVersionWithoutOwner) {
            QByteArray computer, boot;
            // A failed setFields counts as a bad format only while the reader still has data. A
            // cut-off file reports the reader's own error instead.
            if (!readTransferText(reader, kMaxOwnerBytes, computer) || !readTransferText(reader, kMaxOwnerBytes, boot)
                || (!r.owner.setFields(computer, boot) && reader.ok()))
                return FileErrors::InvalidFileFormat;
            r.owner.pid = reader.readInt32();
            r.owner.started = readTransferInt64(reader);
        }
        if (version >= kTransferVersionWithoutSettled) {
            // Reads beyond MaxListReads cannot come from encode, so such a file is refused.
            const quint16 reads = reader.readUInt16();
            if (reads > MaxListReads)
                return FileErrors::InvalidFileFormat;
            for (quint16 k = 0; k < reads && reader.ok(); ++k) {
                Record::ListRead read;
                read.quota = reader.readInt32();
                read.time = QDateTime::fromMSecsSinceEpoch(readTransferInt64(reader), Qt::UTC);
                r.reads.append(read);
            }
        }
        // A record whose fields ran past the end is neither validated nor kept. The check after
        // the loop reports the reader's error.
        if (!reader.ok())
            break;
        const quint16 here = (flags >> 2) & 3;
        // Values are checked only after the whole record is read. A record must have a known kind,
        // allowed flags, at least one copy and an id of 1 or more, and only a move may be booked
        // ahead.
        if ((kind != qint32(Kind::Load) && kind != qint32(Kind::MoveToQuota)) || flags > maxFlags || here > maxHere
            || r.Copies < 1 || r.id < 1 || ((flags & 2) && kind != qint32(Kind::MoveToQuota)))
            return FileErrors::InvalidFileFormat;
        r.kind = Kind(kind);
        r.list = (flags & 1) ? CopyBooking::List::Shared : CopyBooking::List::Own;
        r.bookedAhead = (flags & 2) != 0;
        r.namedInBooking = (flags & 16) != 0;
        r.here = Record::Here(here);
        content.records.append(r);
    }
    if (!reader.ok())
        return reader.error();
    // Settled entries exist only in version 5. A failure with the reader still sound is a format
    // error; otherwise it is the reader's error.
    if (version >= kTransferVersion && !SettlementNotes::decodeSettled(reader, content.settled))
        return reader.ok() ? FileErrors::InvalidFileFormat : reader.error();
    // Trailing bytes before the hash mean the file was not written by encode.
    if (!reader.atEnd())
        return FileErrors::InvalidFileFormat;
    // |out| is assigned only after everything has been checked, so it stays untouched on any
    // error.
    out = content;
    return 0;
}

} // namespace TransferRecords
