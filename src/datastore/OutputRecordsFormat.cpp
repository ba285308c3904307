#include "datastore/OutputRecords.h"

#include "datastore/BinaryRecord.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <cmath>

// The records' file format, apart from the file's handling so that the
// fuzz build takes it alone.
namespace OutputRecords {

namespace {

const QByteArray kMagic = QByteArrayLiteral("FVAUSG");
// Version 2 added the paid prints being handed over, version 3 the owner (its
// computer, boot and start) and bookings that name their output, version 4 the
// copies booked ahead, version 5 the line of writes and its count, the mark of a record put
// back after the file was made anew, and the settled entries; files of the
// versions before, left by a run of the program before, still read.
constexpr qint32 kVersion = 5;
constexpr qint32 kMaxOwnerBytes = 255;
constexpr qint32 kMaxRecords = 1000;
constexpr qint32 kMaxTargetBytes = 4096;
constexpr int kDigestBytes = 20;
constexpr int kInvalid = 321;

void writeInt64(BinaryRecord::Writer& w, qint64 value)
{
    w.writeInt32(qint32(quint32(quint64(value) & 0xffffffffu)));
    w.writeInt32(qint32(quint32(quint64(value) >> 32)));
}

qint64 readInt64(BinaryRecord::Reader& r)
{
    const quint64 low = quint32(r.readInt32());
    const quint64 high = quint32(r.readInt32());
    return qint64(low | (high << 32));
}

} // namespace

QByteArray encode(const Content& content)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    w.writeBytes(kMagic);
    w.writeInt32(kVersion);
    writeInt64(w, qint64(content.lineage));
    writeInt64(w, qint64(content.sequence));
    w.writeInt32(qint32(content.records.size()));
    for (const Record& r : content.records) {
        writeInt64(w, qint64(r.Id));
        w.writeInt32(qint32(r.kind));
        w.writeInt32(r.list == CopyBooking::List::Own ? 1 : 0);
        w.writeInt32(r.UserID);
        w.writeInt32(r.FormID);
        w.writeInt32(r.ProcessID);
        w.writeInt32(r.Used);
        w.writeInt32(r.Handing);
        w.writeDouble(r.Started);
        w.writeDouble(r.BookingStamp);
        // No file has a longer name; such a target could not have been written.
        QByteArray target = r.Target.toUtf8();
        if (target.size() > kMaxTargetBytes)
            target.clear();
        w.writeInt32(qint32(target.size()));
        w.writeBytes(target);
        writeInt64(w, r.TargetSize);
        writeInt64(w, r.TargetModified);
        writeInt64(w, r.TargetInode);
        const QByteArray computer = r.owner.computerField().left(kMaxOwnerBytes);
        w.writeInt32(qint32(computer.size()));
        w.writeBytes(computer);
        const QByteArray boot = r.owner.bootField().left(kMaxOwnerBytes);
        w.writeInt32(qint32(boot.size()));
        w.writeBytes(boot);
        writeInt64(w, r.owner.started);
        w.writeInt32(r.namedInBooking ? 1 : 0);
        w.writeInt32(r.BookedAhead);
        w.writeInt32(r.lost ? 1 : 0);
    }
    QByteArray settled;
    SettlementNotes::encodeSettled(settled, content.settled);
    w.writeBytes(settled);
    buffer.close();
    return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

int decode(const QByteArray& bytes, Content& out)
{
    if (bytes.size() < kMagic.size() + kDigestBytes)
        return kInvalid;
    const QByteArrayView content = QByteArrayView(bytes).first(bytes.size() - kDigestBytes);
    if (QCryptographicHash::hash(content, QCryptographicHash::Sha1) != bytes.right(kDigestBytes))
        return kInvalid;
    BinaryRecord::Reader r(content);
    if (r.readBytes(kMagic.size()) != kMagic)
        return kInvalid;
    const qint32 version = r.readInt32();
    if (version < 1 || version > kVersion)
        return kInvalid;
    Content read;
    if (version >= 5) {
        read.lineage = quint64(readInt64(r));
        read.sequence = quint64(readInt64(r));
        // Every file of this layout belongs to a line of writes.
        if (r.ok() && read.lineage == 0)
            return kInvalid;
    }
    const qint32 count = r.readInt32();
    if (!r.ok() || count < 0 || count > kMaxRecords)
        return kInvalid;
    for (qint32 i = 0; i < count; ++i) {
        Record rec;
        rec.Id = quint64(readInt64(r));
        const qint32 kind = r.readInt32();
        const qint32 list = r.readInt32();
        rec.UserID = r.readInt32();
        rec.FormID = r.readInt32();
        rec.ProcessID = r.readInt32();
        rec.Used = r.readInt32();
        if (version >= 2)
            rec.Handing = r.readInt32();
        rec.Started = r.readDouble();
        rec.BookingStamp = r.readDouble();
        const qint32 length = r.readInt32();
        if (length < 0 || length > kMaxTargetBytes)
            return kInvalid;
        const QByteArray target = r.readBytes(length);
        rec.Target = QString::fromUtf8(target);
        // A name that is no UTF-8 would not name the file it was written for.
        if (rec.Target.toUtf8() != target)
            return kInvalid;
        rec.TargetSize = readInt64(r);
        rec.TargetModified = readInt64(r);
        rec.TargetInode = readInt64(r);
        if (version >= 3) {
            const qint32 computerBytes = r.readInt32();
            if (computerBytes < 0 || computerBytes > kMaxOwnerBytes)
                return kInvalid;
            const QByteArray computer = r.readBytes(computerBytes);
            const qint32 bootBytes = r.readInt32();
            if (bootBytes < 0 || bootBytes > kMaxOwnerBytes)
                return kInvalid;
            if (!rec.owner.setFields(computer, r.readBytes(bootBytes)) && r.ok())
                return kInvalid;
            rec.owner.started = readInt64(r);
            rec.owner.pid = rec.owner.computer.isEmpty() ? 0 : rec.ProcessID;
            const qint32 named = r.readInt32();
            if (named != 0 && named != 1)
                return kInvalid;
            rec.namedInBooking = named == 1;
        }
        if (version >= 4)
            rec.BookedAhead = r.readInt32();
        const qint32 lost = version >= 5 ? r.readInt32() : 0;
        if (!r.ok() || (kind != 1 && kind != 2) || (list != 0 && list != 1) || rec.Used < 0 || rec.Handing < 0
            || rec.BookedAhead < 0 || (lost != 0 && lost != 1)
            || !std::isfinite(rec.Started) || !std::isfinite(rec.BookingStamp))
            return kInvalid;
        rec.kind = Kind(kind);
        rec.list = list == 1 ? CopyBooking::List::Own : CopyBooking::List::Shared;
        rec.lost = lost == 1;
        read.records.append(rec);
    }
    if (!r.ok() || (version >= 5 && !SettlementNotes::decodeSettled(r, read.settled)) || !r.ok() || !r.atEnd())
        return kInvalid;
    out = std::move(read);
    return 0;
}

} // namespace OutputRecords
