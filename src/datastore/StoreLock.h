#pragma once

#include <QString>

#include <memory>

class QLockFile;

/// The lock every writer of a shared data file takes before it re-reads the
/// file and writes it: "<file>.lock" beside the file. Several programs may
/// work in one data folder (a folder configured as shared), and each writes
/// the whole file, so without the lock one program's write would drop what
/// the other wrote in between.
///
/// A lock left by a process that is gone is taken over; a lock of a live
/// process is waited for, at most `waitMs`. The lock is re-entrant within
/// this process (a writer that calls another writer of the same file), and
/// released when the last holder goes. UI thread only.
class StoreLock {
public:
    static constexpr int DefaultWaitMs = 10000;

    explicit StoreLock(const QString& file, int waitMs = DefaultWaitMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    /// Whether this process holds the lock (false after the wait ran out).
    bool held() const { return m_held; }

    /// The lock file of a data file.
    static QString lockFileOf(const QString& file);

private:
    QString m_key;
    bool m_held = false;
};
