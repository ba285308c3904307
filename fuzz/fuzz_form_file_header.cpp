// Own form file header blocks from arbitrary bytes (a downloaded form carries
// one): reading never runs past the bytes; what reads whole writes again,
// reads back and writes to the same bytes (compared as bytes: dates may be NaN).
#include "FuzzFiles.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FormFileRecords.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Record>
QByteArray written(const Record& record)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    BinaryRecord::Writer writer(out);
    FormFileRecords::write(writer, record);
    return writer.ok() ? bytes : QByteArray();
}

template <typename Record>
void roundTrip(const QByteArray& input)
{
    QByteArray copy = input;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader reader(buffer);
    Record record;
    FormFileRecords::read(reader, record);
    FUZZ_CHECK(buffer.pos() <= input.size());
    if (!reader.ok())
        return;

    const QByteArray first = written(record);
    if (first.isEmpty())
        return; // a record the writer refuses (a text too long for its length field)
    QByteArray again = first;
    QBuffer back(&again);
    back.open(QIODevice::ReadOnly);
    BinaryRecord::Reader backReader(back);
    Record reread;
    FormFileRecords::read(backReader, reread);
    FUZZ_CHECK(backReader.ok());
    FUZZ_CHECK(written(reread) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<FormFileHeader>(input);
    roundTrip<FormFileSaveInfo>(input);
    return 0;
}
