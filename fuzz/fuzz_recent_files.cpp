// The recent-files store from arbitrary bytes: either ten texts that write back
// to the same bytes, or nothing at all.
#include "FuzzFiles.h"

#include "mainwindow/RecentFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList texts = {QStringLiteral("vorher")};
    if (RecentFiles::Decode(input, &texts)) {
        FUZZ_CHECK(texts.size() == RecentFiles::MaxEntries);
        for (const QString& text : texts)
            FUZZ_CHECK(text.toUtf8().size() <= RecentFiles::MaxTextBytes);
        FUZZ_CHECK(RecentFiles::Encode(texts) == input);
    } else {
        FUZZ_CHECK(texts.isEmpty());
    }
    return 0;
}
