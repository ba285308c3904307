// The heap's top made ready beside the start: an image the window's thread
// draws afterwards finds its pages supplied, and what that thread wrote while
// the touching ran is kept byte for byte.
#include "platform/StartMemory.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace start_memory_test {

namespace {

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(StartMemory, ImagesDrawnAfterwardsFindTheirPagesAndWritesMeanwhileAreKept)
{
    platform::RunThreads run;
    platform::StartMemory sm(run);
    sm.prepareBeside();
    // Written while the other thread touches the same top of the heap.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    constexpr std::size_t kBlock = 256 * 1024;
    for (int i = 0; i < 8; ++i) {
        blocks.emplace_back(new unsigned char[kBlock]);
        std::memset(blocks.back().get(), 0x5a + i, kBlock);
    }
    sm.waitUntilPrepared();
    for (int i = 0; i < 8; ++i) {
        const unsigned char* b = blocks[i].get();
        for (std::size_t k = 0; k < kBlock; ++k)
            ASSERT_EQ(b[k], static_cast<unsigned char>(0x5a + i)) << "block " << i << " byte " << k;
    }
    if (sm.preparedBytes() == 0)
        GTEST_SKIP() << "the heap is not the C library's own or the kernel cannot touch memory for it";
    EXPECT_GE(sm.preparedBytes(), std::size_t {4} << 20);

    // A window's backing store: 4 MiB, drawn over once.
    const long before = minorFaults();
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const long faults = minorFaults() - before;
    const long pages = image.sizeInBytes() / sysconf(_SC_PAGESIZE);
    EXPECT_LT(faults, pages / 4) << "of " << pages << " pages";
    EXPECT_EQ(image.pixel(1279, 799), qRgb(255, 255, 255));

    // A second call prepares nothing more.
    const std::size_t prepared = sm.preparedBytes();
    sm.prepareBeside();
    sm.waitUntilPrepared();
    EXPECT_EQ(sm.preparedBytes(), prepared);
}

} // namespace

} // namespace start_memory_test
