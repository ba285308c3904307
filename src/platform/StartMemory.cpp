#include "platform/StartMemory.h"

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// A window's backing store and a page rendered at a large zoom stay below this
// and come from the heap instead of a mapping of their own, so memory freed by
// one image serves the next without the kernel supplying it again. The C
// library raises its own threshold as far as 32 MiB once such images are freed;
// this sets it before the first one.
constexpr int kLargestOnHeap = 16 << 20;
// Free memory at the heap's top up to this stays with the process.
constexpr int kKeptAtTop = 16 << 20;
// About what the start's first paint, the form's page and their copies take.
constexpr std::size_t kAhead = std::size_t {8} << 20;
// The touching thread holds the address space's lock for one step at a time;
// every thread of the start that maps a file meanwhile (a library, fontconfig's
// caches) waits for the step: small steps keep the start's own pace.
constexpr std::size_t kStep = std::size_t {32} << 10;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

// The heap's top as the C library leaves it after a block of kAhead was taken
// and given back: [first, last), whole pages inside that block. Empty where
// the block did not come from the program's break (another allocator).
struct Range {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
};

Range reserveAtTop()
{
    if (mallopt(M_MMAP_THRESHOLD, kLargestOnHeap) != 1 || mallopt(M_TRIM_THRESHOLD, kKeptAtTop) != 1)
        return {};
    void* block = std::malloc(kAhead);
    if (!block)
        return {};
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t breakAfter = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(block);
    // Only the C library's own heap, below the program's break, keeps a freed
    // block mapped and hands it out again; other allocators map their blocks
    // far above it.
    if (start + kAhead > breakAfter)
        return {};
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    Range r;
    r.first = (start + page - 1) & ~(page - 1);
    r.last = (start + kAhead) & ~(page - 1);
    return r.first < r.last ? r : Range {};
}

// From the top down: the window's thread takes its blocks from the bottom of
// the free top, so the two meet at most once. Touching through the kernel
// changes no byte, also of memory handed out meanwhile.
// A kernel without the touching through it (before Linux 5.14) refuses the
// first step, and nothing is made ready.
void touch(Range r, std::atomic<std::size_t>& prepared)
{
    for (std::uintptr_t end = r.last; end > r.first;) {
        const std::uintptr_t begin = end - r.first > kStep ? end - kStep : r.first;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0)
            return;
        prepared += end - begin;
        end = begin;
    }
}

} // namespace

StartMemory::StartMemory(RunThreads& run)
    : m_touching(run)
{
}

void StartMemory::prepareBeside()
{
    std::call_once(m_once, [this] {
        const Range r = reserveAtTop();
        if (r.first == r.last)
            return;
        m_touching.begin([this, r] { touch(r, m_prepared); });
    });
}

void StartMemory::waitUntilPrepared()
{
    m_touching.wait();
}

std::size_t StartMemory::preparedBytes() const
{
    return m_prepared;
}

} // namespace platform
