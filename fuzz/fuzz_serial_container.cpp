// Serial containers from arbitrary bytes: head, count, every part number that
// matters, the rewrites and an append. A malformed container must give -1 and
// stay byte for byte as it was; a sound one must stay readable after a rewrite.
#include "FuzzFiles.h"

#include "datastore/ContainerIO.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>

using namespace fuzzfiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString box = path("box");
    const QString out = path("out");
    const QString part = path("part");
    write(box, input);

    const int count = ContainerIO::serialCount(box);
    FUZZ_CHECK(count >= -1);
    FUZZ_CHECK(count < 0 || qint64(count) * 4 <= qint64(size));
    const QByteArray header = ContainerIO::serialHeader(box);
    // A readable head has a header; a whole header may stand before a count
    // that is missing or out of range.
    FUZZ_CHECK(count < 0 || !header.isEmpty());
    FUZZ_CHECK(header.isEmpty() || input.mid(4).startsWith(header));

    bool allPartsReadable = count >= 0;
    for (const qint32 number : {-1, 0, 1, 2, count, count + 1}) {
        QFile::remove(out);
        const int r = ContainerIO::extractSerial(box, number, out, {});
        FUZZ_CHECK(r == 0 || r == -1);
        if (r == 0) {
            FUZZ_CHECK(number <= count);
            FUZZ_CHECK(input.contains(read(out)));
        } else {
            FUZZ_CHECK(!QFileInfo::exists(out));
            if (number >= 1 && number <= count)
                allPartsReadable = false;
        }
    }
    FUZZ_CHECK(read(box) == input);

    const int rewritten = ContainerIO::rewriteSerial(box, QByteArray("H"), 1, {});
    if (rewritten != 0) {
        FUZZ_CHECK(rewritten == -1);
        FUZZ_CHECK(read(box) == input);
    } else {
        FUZZ_CHECK(count >= 0);
        FUZZ_CHECK(ContainerIO::serialCount(box) == (count >= 1 ? count - 1 : 0));
        FUZZ_CHECK(ContainerIO::serialHeader(box) == QByteArray("H"));
        for (qint32 n = 1; n < count && n <= 4; ++n)
            FUZZ_CHECK(ContainerIO::extractSerial(box, n, out, {}) == 0);
    }
    if (allPartsReadable && count >= 1 && count <= 2)
        FUZZ_CHECK(rewritten == 0);

    write(box, input);
    write(part, QByteArray("xyz"));
    const ContainerIO::AppendResult appended = ContainerIO::appendSerial(part, box, QByteArray(), {});
    if (appended.result != 0) {
        FUZZ_CHECK(appended.result == -1 && !appended.destinationInaccessible);
        FUZZ_CHECK(read(box) == input);
    } else {
        const int newCount = ContainerIO::serialCount(box);
        FUZZ_CHECK(newCount == (size == 0 ? 1 : count + 1));
        FUZZ_CHECK(ContainerIO::extractSerial(box, newCount, out, {}) == 0);
        FUZZ_CHECK(read(out) == QByteArray("xyz"));
    }
    return 0;
}
