/*
 * Reads the old forms-counter file: an array header (dimension count, element count, lower bound)
 * followed by counter records in fixed field order. readList checks the header, and that the
 * announced count could fit in the bytes left, before reading any record. The caller's list is
 * replaced only when every record has read.
 */
#include "datastore/OldFormCounterRecord.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "platform/RuntimeError.h"

namespace {

OldFormCounterRecord readRecord(BinaryRecord::Reader& reader)
{
    OldFormCounterRecord r;
    r.FormID = reader.readInt32();
    r.FormName = reader.readAnsiText16();
    r.PCCount = reader.readInt32();
    r.LastPurchaseCount = reader.readInt32();
    r.TotalBought = reader.readInt32();
    r.LastPrintDate = reader.readDouble();
    r.LastPurchaseDate = reader.readDouble();
    r.Unnamed1 = reader.readInt32();
    r.Unnamed2 = reader.readInt32();
    r.ServerStatus = reader.readInt16();
    const QByteArray c = reader.readBytes(1);
    // After a failed read the bytes are empty and the character falls back to '\0'.
    r.ReservedChar = c.isEmpty() ? '\0' : c.at(0);
    return r;
}

} // namespace

int OldFormCounterRecord::readList(QIODevice& device, QList<OldFormCounterRecord>& list)
{
    BinaryRecord::Reader reader(device);
    return readList(reader, list);
}

int OldFormCounterRecord::readList(BinaryRecord::Reader& reader, QList<OldFormCounterRecord>& list)
{
    const qint16 dimensions = reader.readInt16();
    const qint32 count = reader.readInt32();
    reader.readInt32(); // the lower bound; the list always starts at 0
    if (!reader.ok())
        return reader.error();
    if (dimensions != 1 || count < 0)
        return FileErrors::InvalidFileFormat;
    // Dividing instead of multiplying keeps a huge count from overflowing, and a count the bytes
    // cannot hold fails before reserve allocates for it.
    if (count > reader.bytesLeft() / MinimumSize)
        return platform::Err::InputPastEnd;
    QList<OldFormCounterRecord> read;
    read.reserve(count);
    for (qint32 i = 0; i < count && reader.ok(); ++i)
        read.append(readRecord(reader));
    if (!reader.ok())
        return reader.error();
    // The caller's list is only replaced on success; on any error it keeps its old contents.
    list = std::move(read);
    return 0;
}
