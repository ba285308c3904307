// The record of paid outputs in flight from arbitrary bytes (the file's
// check sum appended, so the records' reader itself is reached): records that
// write back to the same bytes (or, from an older version, to the same
// records), or nothing at all.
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
        // An older version reads into today's records and is written back in
        // today's version, which reads back to the same records; a file of
        // today's version writes back to its own bytes.
        const QByteArray again = OutputRecords::encode(records);
        QList<OutputRecords::Record> back;
        FUZZ_CHECK(OutputRecords::decode(again, back) == 0 && back == records);
        FUZZ_CHECK(file.mid(6, 4) != again.mid(6, 4) || again == file);
    } else {
        FUZZ_CHECK(records == before);
    }
    return 0;
}
