// AVI clips from arbitrary bytes: a clip that opens stays within its caps,
// and every frame draws into a canvas of exactly its size or refuses.
#include "FuzzFiles.h"

#include "adspanel/AviReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    AviReader reader;
    if (!reader.open(input))
        return 0;
    FUZZ_CHECK(reader.width() > 0 && reader.width() <= AviReader::MaxSide);
    FUZZ_CHECK(reader.height() > 0 && reader.height() <= AviReader::MaxSide);
    FUZZ_CHECK(qint64(reader.width()) * reader.height() <= AviReader::MaxPixels);
    FUZZ_CHECK(reader.frameCount() > 0 && reader.frameIntervalMs() >= 10);
    std::vector<std::uint32_t> canvas;
    const int frames = std::min(reader.frameCount(), 64);
    for (int i = 0; i < frames; ++i) {
        reader.drawFrame(i, canvas);
        FUZZ_CHECK(canvas.size() == std::size_t(reader.width()) * std::size_t(reader.height()));
    }
    return 0;
}
