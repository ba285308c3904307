// Forms stock files (current and old layout) from arbitrary bytes: a failed
// read leaves the list alone; a list that was read writes, reads back and
// writes again to the same bytes (compared as bytes: dates may be NaN).
#include "FuzzFiles.h"

#include "datastore/FormCounterList.h"
#include "datastore/OldFormCounterRecord.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

void currentLayout(QByteArray input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    FormCounterList list;
    list.Version = -7;
    if (list.read(buffer) != 0) {
        FUZZ_CHECK(list.Version == -7 && list.Items.isEmpty());
        return;
    }

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(list.write(out) == 0);
    out.close();
    QBuffer back(&written);
    back.open(QIODevice::ReadOnly);
    FormCounterList again;
    FUZZ_CHECK(again.read(back) == 0);
    QByteArray rewritten;
    QBuffer out2(&rewritten);
    out2.open(QIODevice::WriteOnly);
    FUZZ_CHECK(again.write(out2) == 0);
    FUZZ_CHECK(rewritten == written);
}

void oldLayout(QByteArray input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QList<OldFormCounterRecord> list(3);
    if (OldFormCounterRecord::readList(buffer, list) != 0)
        FUZZ_CHECK(list.size() == 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    currentLayout(input);
    oldLayout(input);
    return 0;
}
