// Record collection files from arbitrary bytes: a failed read leaves the
// records alone; what was read is written and read back unchanged; the
// reader of whole files takes only what the plain reader takes, and the same.
#include "FuzzFiles.h"

#include "datastore/DataCollectionFile.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);

    const QList<DataCollectionFile::Record> sentinel = {{QStringLiteral("sentinel"), QVariant(1)}};
    QList<DataCollectionFile::Record> records = sentinel;
    const int r = DataCollectionFile::read(buffer, records);

    QBuffer whole(&input);
    whole.open(QIODevice::ReadOnly);
    QList<DataCollectionFile::Record> wholeRecords = sentinel;
    if (DataCollectionFile::readWhole(whole, wholeRecords) == 0)
        FUZZ_CHECK(r == 0 && wholeRecords == records);
    else
        FUZZ_CHECK(wholeRecords == sentinel);
    if (r != 0 || records == sentinel) {
        FUZZ_CHECK(records == sentinel);
        return 0;
    }

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(DataCollectionFile::write(out, records) == 0);
    FUZZ_CHECK(DataCollectionFile::size(records) == written.size());
    out.close();

    QBuffer back(&written);
    back.open(QIODevice::ReadOnly);
    QList<DataCollectionFile::Record> again;
    FUZZ_CHECK(DataCollectionFile::read(back, again) == 0);
    FUZZ_CHECK(again == records);
    return 0;
}
