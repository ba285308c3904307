#pragma once

#include "platform/Folders.h"
#include "platform/RunObjects.h"

#include <QMutexLocker>
#include <QString>

#include <functional>
#include <utility>

namespace platform::Folders {

/// While it lives, `step` runs with the name of each folder `ensureFolder`
/// makes below one of the program's folders, right after making it and
/// before giving it its mode (where another user of a shared folder may swap it).
class ScopedAfterMaking final : public MakingWatch {
public:
    explicit ScopedAfterMaking(std::function<void(const QString& folder)> step)
        : m_step(std::move(step))
        , m_making(runObject<Making>())
    {
        const QMutexLocker lock(&m_making.lock);
        m_before = m_making.watch;
        m_making.watch = this;
    }
    ~ScopedAfterMaking() override
    {
        const QMutexLocker lock(&m_making.lock);
        m_making.watch = m_before;
    }
    ScopedAfterMaking(const ScopedAfterMaking&) = delete;
    ScopedAfterMaking& operator=(const ScopedAfterMaking&) = delete;

    void made(const QString& folder) override { m_step(folder); }

private:
    std::function<void(const QString&)> m_step;
    Making& m_making;
    MakingWatch* m_before = nullptr;
};

} // namespace platform::Folders
