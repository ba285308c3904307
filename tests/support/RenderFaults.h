#pragma once

#include "platform/RunObjects.h"
#include "viewer/ViewerPrinting.h"

namespace viewer::ViewerPrinting {

/// While an instance lives, drawing page `page` (from 0) for a print fails as
/// the renderer fails for want of memory, each time that page is drawn; the
/// run's setting before it comes back as it goes.
class ScopedRenderFault {
public:
    using Kind = RenderFaultKind;

    ScopedRenderFault(int page, Kind kind)
        : m_before {settings().faultPage, settings().faultKind}
    {
        settings().faultPage = page;
        settings().faultKind = kind;
    }
    ~ScopedRenderFault()
    {
        settings().faultPage = m_before.page;
        settings().faultKind = m_before.kind;
    }
    ScopedRenderFault(const ScopedRenderFault&) = delete;
    ScopedRenderFault& operator=(const ScopedRenderFault&) = delete;

private:
    struct Before {
        int page;
        Kind kind;
    };
    static RunSettings& settings() { return platform::runObject<RunSettings>(); }

    Before m_before;
};

} // namespace viewer::ViewerPrinting
