#pragma once

#include "platform/RunObjects.h"
#include "platform/SafeFile.h"

#include <QMutexLocker>
#include <QString>

#include <functional>
#include <utility>

namespace platform::SafeFile {

/// While it lives, `step` runs with the name of each folder the openers
/// reach, right after it is held open (where another user of a shared folder
/// may swap it for a link while the program works in it).
class ScopedAfterOpeningFolder final : public OpeningWatch {
public:
    explicit ScopedAfterOpeningFolder(std::function<void(const QString& folder)> step)
        : m_step(std::move(step))
        , m_opening(runObject<Opening>())
    {
        const QMutexLocker lock(&m_opening.lock);
        m_before = m_opening.watch;
        m_opening.watch = this;
    }
    ~ScopedAfterOpeningFolder() override
    {
        const QMutexLocker lock(&m_opening.lock);
        m_opening.watch = m_before;
    }
    ScopedAfterOpeningFolder(const ScopedAfterOpeningFolder&) = delete;
    ScopedAfterOpeningFolder& operator=(const ScopedAfterOpeningFolder&) = delete;

    void opened(const QString& folder) override { m_step(folder); }

private:
    std::function<void(const QString&)> m_step;
    Opening& m_opening;
    OpeningWatch* m_before = nullptr;
};

} // namespace platform::SafeFile
