#pragma once

#include "platform/BesideTask.h"

#include <atomic>
#include <cstddef>
#include <mutex>

namespace platform {

/// Memory for the start's large images, made ready beside the start. The main
/// window's first paint and the first page of the form it opens draw into
/// several megabytes of fresh memory. The kernel supplies each page of it at
/// its first touch, which on a virtual machine costs microseconds per page,
/// and all of that would fall on the window's thread. The touching runs on a
/// thread of the run's (`RunThreads`).
class StartMemory {
public:
    explicit StartMemory(RunThreads& run);

    /// On the thread that makes the windows, once its application object
    /// exists: keeps images of up to 16 MiB on the heap, and has the kernel
    /// supply the heap's next megabytes on a thread of its own; a second call
    /// does nothing. What the thread touches keeps its contents; memory handed
    /// out meanwhile may be touched by both threads.
    void prepareBeside();

    /// Returns once a preparation begun by prepareBeside() is done; at once if
    /// none was begun. Safe from any thread.
    void waitUntilPrepared();

    /// The bytes made ready at the heap's top so far; 0 before prepareBeside(),
    /// where the heap is not the C library's own (a sanitizer's allocator) and
    /// where the kernel cannot touch memory for the program (before Linux 5.14).
    std::size_t preparedBytes() const;

private:
    std::once_flag m_once;
    std::atomic<std::size_t> m_prepared {0};
    // Last: the thread touches what comes before.
    BesideTask m_touching;
};

} // namespace platform
