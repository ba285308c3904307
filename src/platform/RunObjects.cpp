#include "platform/RunObjects.h"

#include <QtGlobal>

#include <atomic>

namespace platform {

namespace {
// The owner that answers: the innermost one alive. Threads beside the
// window's read it, so it is atomic; owners come and go on one thread.
std::atomic<RunObjects*> g_current {nullptr};
} // namespace

RunObjects::RunObjects()
    : m_before(g_current.load())
{
    g_current.store(this);
}

RunObjects::~RunObjects()
{
    // The last made first, while this owner still answers: a later object may
    // use an earlier one as it ends, and one made meanwhile ends next.
    for (;;) {
        std::unique_ptr<Held> ending;
        {
            const std::lock_guard lock(m_mutex);
            if (m_made.empty())
                break;
            m_byIndex[m_made.back().first] = nullptr;
            ending = std::move(m_made.back().second);
            m_made.pop_back();
        }
        ending.reset();
    }
    g_current.store(m_before);
}

std::size_t RunObjects::nextIndex()
{
    static std::atomic<std::size_t> next {0};
    return next.fetch_add(1);
}

RunObjects& RunObjects::current()
{
    RunObjects* owner = g_current.load();
    if (!owner)
        qFatal("The run's objects were asked for before main() made their owner");
    return *owner;
}

} // namespace platform
