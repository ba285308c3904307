// Decrypted ad packs and ad containers from arbitrary bytes: a pack that is
// read has every part within the input, and what is read is built back into
// the same parts and, for a container, into the same bytes.
#include "FuzzFiles.h"

#include "adspanel/AdPack.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto serial = AdPack::parseSerial(input)) {
        qint64 total = 0;
        for (const QByteArray& part : serial->parts)
            total += part.size();
        FUZZ_CHECK(total <= input.size());
        // Nothing lies behind the last part, so the container is its own bytes.
        FUZZ_CHECK(AdPack::buildSerial(serial->header, serial->parts) == input);
        const auto again = AdPack::parseSerial(AdPack::buildSerial(serial->header, serial->parts));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->header == serial->header && again->parts == serial->parts);
    }

    if (const auto pack = AdPack::readPack(input)) {
        if (pack->idTable)
            FUZZ_CHECK(qint64(pack->idTable->size()) * 4 <= input.size());
        for (const QByteArray& ad : pack->ads)
            (void)AdPack::readAdContainer(ad);
    }

    if (const auto ad = AdPack::readAdContainer(input)) {
        const auto again = AdPack::readAdContainer(AdPack::buildAdContainer(ad->record, ad->banner));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->banner == ad->banner);
    }
    return 0;
}
