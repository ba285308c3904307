#pragma once

#include "platform/FolderSweep.h"
#include "platform/RunObjects.h"

namespace platform {

/// While it lives, a folder sweep looks at `most` entries at most.
class ScopedMostEntries {
public:
    explicit ScopedMostEntries(int most)
        : m_limits(runObject<SweepLimits>())
    {
        m_limits.mostEntries = most;
    }
    ~ScopedMostEntries() { m_limits.mostEntries = FolderSweep::MostEntries; }
    ScopedMostEntries(const ScopedMostEntries&) = delete;
    ScopedMostEntries& operator=(const ScopedMostEntries&) = delete;

private:
    SweepLimits& m_limits;
};

} // namespace platform
