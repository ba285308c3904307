#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>

namespace platform {

/// Told the name of a folder at a moment where another user of a shared
/// folder may swap it (right after it was made, right after it was opened).
/// The program watches none; a test plays that other user with one
/// (`fvtest::ScopedFolderWatch`).
class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    virtual void at(const QString& folder) = 0;
};

/// The run's watch of one such moment, if any: a run object
/// (`platform::runObject`) of a type derived from this one for each moment.
/// Set and read under its lock, while other threads may be at that moment.
class FolderWatchSlot {
public:
    /// Tells the watch, if any, outside the lock: it may ask the folders anything.
    void tell(const QString& folder)
    {
        FolderWatch* watch = nullptr;
        {
            const QMutexLocker lock(&m_lock);
            watch = m_watch;
        }
        if (watch)
            watch->at(folder);
    }
    /// Sets `watch` (nullptr: none) and returns the one it replaces.
    FolderWatch* exchange(FolderWatch* watch)
    {
        const QMutexLocker lock(&m_lock);
        FolderWatch* before = m_watch;
        m_watch = watch;
        return before;
    }

private:
    QMutex m_lock;
    FolderWatch* m_watch = nullptr;
};

} // namespace platform
