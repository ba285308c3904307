// The record of paid outputs in flight from arbitrary bytes (the file's
// check sum appended, so the records' reader itself is reached): records that
// write back to the same bytes, or nothing at all.
#include "FuzzFiles.h"

#include "datastore/OutputRecords.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray file = content + QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    const QList<OutputRecords::Record> before = {OutputRecords::Record {}};
    QList<OutputRecords::Record> records = before;
    if (OutputRecords::decode(file, records) == 0) {
        FUZZ_CHECK(records.size() <= 1000);
        FUZZ_CHECK(OutputRecords::encode(records) == file);
    } else {
        FUZZ_CHECK(records == before);
    }
    return 0;
}
