#include "platform/RunThreads.h"

#include <utility>
#include <vector>

namespace platform {

RunThreads::~RunThreads()
{
    endAll();
}

void RunThreads::add(EndsBeforeQt& what)
{
    const std::lock_guard lock(m_mutex);
    m_ends.push_back(&what);
}

void RunThreads::remove(EndsBeforeQt& what)
{
    const std::lock_guard lock(m_mutex);
    std::erase(m_ends, &what);
}

void RunThreads::endAll()
{
    std::vector<EndsBeforeQt*> ends;
    {
        const std::lock_guard lock(m_mutex);
        ends = std::exchange(m_ends, {});
    }
    // Outside the lock: what ends may take itself out or register more.
    for (auto it = ends.rbegin(); it != ends.rend(); ++it)
        (*it)->endBeforeQt();
}

} // namespace platform
