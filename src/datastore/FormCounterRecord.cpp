/*
 * Reads and writes one forms-stock record field by field. write follows read's order exactly, so a
 * record read and written again yields the same bytes.
 */
#include "datastore/FormCounterRecord.h"

#include "datastore/BinaryRecord.h"

FormCounterRecord FormCounterRecord::read(BinaryRecord::Reader& reader)
{
    FormCounterRecord r;
    r.FormID = reader.readInt32();
    r.FormName = reader.readAnsiText16();
    r.PCCount = reader.readInt32();
    r.LastPurchaseCount = reader.readInt32();
    r.TotalBought = reader.readInt32();
    r.QuotaCount = reader.readInt32();
    r.LastPrintDate = reader.readDouble();
    r.LastPurchaseDate = reader.readDouble();
    r.Reserved1 = reader.readInt32();
    r.Reserved2 = reader.readInt32();
    r.ServerStatus = reader.readInt16();
    // At the end of input no byte comes back. '\0' is kept, and the reader's failed state tells
    // the caller.
    const QByteArray c = reader.readBytes(1);
    r.ReservedChar = c.isEmpty() ? '\0' : c.at(0);
    r.ReservedBlock = reader.readBytes(ReservedBlockSize);
    // A short read leaves the block zero-filled, so it keeps its fixed size.
    if (r.ReservedBlock.size() != ReservedBlockSize)
        r.ReservedBlock = QByteArray(ReservedBlockSize, '\0');
    r.ReservedText1 = reader.readAnsiText16();
    r.ReservedText2 = reader.readAnsiText16();
    r.ReservedText3 = reader.readAnsiText16();
    return r;
}

void FormCounterRecord::write(BinaryRecord::Writer& writer) const
{
    writer.writeInt32(FormID);
    writer.writeAnsiText16(FormName);
    writer.writeInt32(PCCount);
    writer.writeInt32(LastPurchaseCount);
    writer.writeInt32(TotalBought);
    writer.writeInt32(QuotaCount);
    writer.writeDouble(LastPrintDate);
    writer.writeDouble(LastPurchaseDate);
    writer.writeInt32(Reserved1);
    writer.writeInt32(Reserved2);
    writer.writeInt16(ServerStatus);
    writer.writeBytes(QByteArrayView(&ReservedChar, 1));
    // The block is cut or padded to exactly 24 bytes: 30 stored bytes give the first 24, and 10
    // give those 10 plus 14 zeros. This way the following texts start where read expects them.
    QByteArray block = ReservedBlock.left(ReservedBlockSize);
    block.append(ReservedBlockSize - block.size(), '\0');
    writer.writeBytes(block);
    writer.writeAnsiText16(ReservedText1);
    writer.writeAnsiText16(ReservedText2);
    writer.writeAnsiText16(ReservedText3);
}
