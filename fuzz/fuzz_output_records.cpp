// The record of paid outputs in flight from arbitrary bytes (the file's
// check sum appended, so the records' reader itself is reached): a content
// that writes back to the same bytes (or, from an older version, to the same
// content), or nothing at all.
#include "FuzzFiles.h"

#include "datastore/OutputRecords.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray file = content + QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    const OutputRecords::Content before {7, 3, {OutputRecords::Record {}}, {}};
    OutputRecords::Content read = before;
    if (OutputRecords::decode(file, read) == 0) {
        FUZZ_CHECK(read.records.size() <= 1000 && read.settled.size() <= SettlementNotes::kMaxSettled);
        // An older version reads into today's content (no line of writes) and
        // is written back in today's version, which reads back to the same
        // content once it has a line; a file of today's version writes back to
        // its own bytes.
        if (read.lineage == 0)
            read.lineage = 1;
        const QByteArray again = OutputRecords::encode(read);
        OutputRecords::Content back;
        FUZZ_CHECK(OutputRecords::decode(again, back) == 0 && back == read);
        FUZZ_CHECK(file.mid(6, 4) != again.mid(6, 4) || again == file);
    } else {
        FUZZ_CHECK(read == before);
    }
    return 0;
}
