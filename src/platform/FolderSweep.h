#pragma once

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace platform {

/// One look of the start's clean-up at a folder other users may fill. A
/// shared data folder is 2770 and the system's temp folder open to everyone:
/// anyone may put any number of entries there, and a start must never wait
/// in proportion to them. So a sweep looks at `MostEntries` entries at most
/// (those of the subfolders it enters included), in the byte order of their
/// names, and the next sweep of the same folder goes on where this one
/// stopped: the name is kept in the user's own settings, so every entry is
/// reached over enough starts. Each sweep reads the names of the folders it
/// enters (no entry is looked at for that), `MostNamesRead` at most a folder,
/// and keeps no more of them than it may look at; in a folder holding more,
/// the entries past those the listing gives first wait until it holds fewer.
/// The
/// folder is reached and listed by descriptor as `SafeFile::openFolder`
/// does, and each entry is looked at with `fstatat`, never followed. Ages are
/// taken on the folder's own clock: one probe file for the whole sweep, made
/// when the first age is asked for, never one per entry. The window's thread's:
/// the places it keeps are the settings' (`WindowThread::expect`).
class FolderSweep {
public:
    static constexpr int MostEntries = 2000;
    static constexpr int MostNamesRead = 10000;

    /// Opens `folder` (nothing to sweep when it cannot be reached).
    explicit FolderSweep(const QString& folder);
    /// Keeps the place where the sweep stopped for the next one.
    ~FolderSweep();
    FolderSweep(const FolderSweep&) = delete;
    FolderSweep& operator=(const FolderSweep&) = delete;

    /// An entry and the folder (held open) it stands in.
    using Visit = std::function<void(const SafeFile::Handle& folder, const SafeFile::Entry& entry)>;

    /// Calls `visit` for each entry, until `MostEntries` entries have been
    /// looked at; folders down to `depth` levels are entered instead (never a
    /// link). `visit` may remove the entry it is given. Once a sweep.
    void run(const Visit& visit, int depth = 0);

    /// How long ago `entry`'s time was set, by the swept folder's file
    /// system's clock; nothing when no probe could be written there.
    std::optional<qint64> ageMsOf(const SafeFile::Entry& entry);

    /// How many entries this sweep looked at.
    int looked() const { return m_looked; }

private:
    bool walk(const SafeFile::Handle& folder, const QString& below, int depth, const Visit& visit);

    QString m_folder;
    SafeFile::Handle m_opened;
    // Where the last sweep stopped in the folder and in the subfolders it
    // was in then (by their path below the folder, "" the folder itself): the
    // name of the first entry it did not finish; and where this one stops.
    QHash<QString, QByteArray> m_from;
    QHash<QString, QByteArray> m_stopped;
    int m_left = 0;
    int m_looked = 0;
    bool m_ran = false;
    bool m_clockAsked = false;
    std::optional<qint64> m_nowMs;
};

/// How many entries a sweep of this run looks at: `FolderSweep::MostEntries`,
/// fewer where a test's `ScopedMostEntries` says so. The run's own
/// (`platform::runObject`).
struct SweepLimits {
    std::atomic<int> mostEntries {FolderSweep::MostEntries};
};

} // namespace platform
