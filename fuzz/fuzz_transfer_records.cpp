// The store of transfers in flight from arbitrary bytes (its check sum
// appended, so the records' reader itself is reached): records that write
// back to the same bytes (or, from an older version, to the same records),
// or nothing at all.
#include "FuzzFiles.h"

#include "datastore/TransferRecords.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>

namespace {

QList<TransferRecords::Record> recordsOf(const QList<TransferRecords::Entry>& entries)
{
    QList<TransferRecords::Record> records;
    for (const TransferRecords::Entry& e : entries)
        records.append(e.record);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray file = content + QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    TransferRecords::Record untouched;
    untouched.id = 1;
    QList<TransferRecords::Entry> entries = {{untouched, TransferRecords::State::BookedUnsaved}};
    if (TransferRecords::decode(file, entries) == 0) {
        // An older version reads into today's records and is written back in
        // today's version, which reads back to the same records; a file of
        // today's version writes back to its own bytes.
        const QByteArray again = TransferRecords::encode(entries);
        QList<TransferRecords::Entry> back;
        FUZZ_CHECK(TransferRecords::decode(again, back) == 0 && recordsOf(back) == recordsOf(entries));
        FUZZ_CHECK(file.mid(4, 2) != again.mid(4, 2) || again == file);
    } else {
        FUZZ_CHECK(entries.size() == 1 && entries.at(0).record == untouched
                   && entries.at(0).state == TransferRecords::State::BookedUnsaved);
    }
    return 0;
}
