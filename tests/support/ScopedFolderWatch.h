#pragma once

#include "platform/Folders.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"

#include <QString>

#include <functional>
#include <utility>

namespace fvtest {

/// While it lives, `step` runs with the name of each folder the run's `Slot`
/// is told of (see below), at the moment another user of a shared folder may
/// swap it.
template <class Slot>
class ScopedFolderWatch final : public platform::FolderWatch {
public:
    explicit ScopedFolderWatch(std::function<void(const QString& folder)> step)
        : m_step(std::move(step))
        , m_slot(platform::runObject<Slot>())
        , m_before(m_slot.exchange(this))
    {
    }
    ~ScopedFolderWatch() override { m_slot.exchange(m_before); }
    ScopedFolderWatch(const ScopedFolderWatch&) = delete;
    ScopedFolderWatch& operator=(const ScopedFolderWatch&) = delete;

    void at(const QString& folder) override { m_step(folder); }

private:
    std::function<void(const QString&)> m_step;
    Slot& m_slot;
    platform::FolderWatch* m_before;
};

} // namespace fvtest

namespace platform::Folders {
/// Each folder `ensureFolder` makes, right after making it and before giving it its mode.
using ScopedAfterMaking = fvtest::ScopedFolderWatch<Making>;
} // namespace platform::Folders

namespace platform::SafeFile {
/// Each folder the openers reach, right after it is held open.
using ScopedAfterOpeningFolder = fvtest::ScopedFolderWatch<Opening>;
} // namespace platform::SafeFile
