/*
 * Holds the installation's single forms stock, handed out only on the window thread. It reads and
 * writes the stock as a version followed by a one-dimensional array of FormCounterRecord.
 */
#include "datastore/FormCounterList.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "datastore/StoreTables.h"
#include "platform/RuntimeError.h"
#include "platform/WindowThread.h"

namespace {

FormCounterList g_formsStock;

} // namespace

const FormCounterList& FormsStock()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_formsStock;
}

FormCounterList& StoreTables::formsStock()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_formsStock;
}

// Replaces the stock without the window-thread check.
void StoreTables::SetFormsStockForTest(const FormCounterList& stock)
{
    g_formsStock = stock;
}

int FormCounterList::read(QIODevice& device)
{
    BinaryRecord::Reader reader(device);
    return read(reader);
}

int FormCounterList::read(BinaryRecord::Reader& reader)
{
    // The file is read into a fresh list that is assigned only on success, so a failed read leaves
    // this list unchanged.
    FormCounterList list;
    list.Version = reader.readInt32();
    const qint16 dimensions = reader.readInt16();
    const qint32 count = reader.readInt32();
    reader.readInt32(); // the lower bound; the list always starts at 0
    if (!reader.ok())
        return reader.error();
    if (dimensions != 1 || count < 0)
        return FileErrors::InvalidFileFormat;
    // This check comes before reserving. A record takes at least MinimumSize, 79 bytes, so with
    // 790 bytes left a count of 11 is refused at once instead of being allocated for.
    if (count > reader.bytesLeft() / FormCounterRecord::MinimumSize)
        return platform::Err::InputPastEnd;
    list.Items.reserve(count);
    for (qint32 i = 0; i < count && reader.ok(); ++i)
        list.Items.append(FormCounterRecord::read(reader));
    if (!reader.ok())
        return reader.error();
    *this = std::move(list);
    return 0;
}

int FormCounterList::write(QIODevice& device) const
{
    BinaryRecord::Writer writer(device);
    writer.writeInt32(Version);
    writer.writeInt16(1);
    writer.writeInt32(static_cast<qint32>(Items.size()));
    // The lower bound is always written as 0; read skips it.
    writer.writeInt32(0);
    for (const FormCounterRecord& record : Items)
        record.write(writer);
    return writer.error();
}
