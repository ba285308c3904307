#pragma once

#include "datastore/FileHeartbeat.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QLockFile;

/// The lock every writer of a shared data file takes before it re-reads the
/// file and writes it: "<file>.lock" beside the file. Several programs may
/// work in one data folder (a folder configured as shared), and each writes
/// the whole file, so without the lock one program's write would drop what
/// the other wrote in between.
///
/// A lock left by a process that is gone is taken over; a lock of a live
/// process is waited for, at most `waitMs`. Whether a process runs can only
/// be seen on its own computer: a lock of another computer is judged by its
/// heartbeat instead. The holder sets the lock file's modification time anew
/// every `HeartbeatMs` while it holds the lock (a thread of its own: a hold
/// lets no events run), and a lock of another computer whose time is
/// `StaleHeartbeatMs` behind the time the folder's file system gives a file
/// written there now is one of a computer that stopped or was cut off, and
/// is taken over. The lock is re-entrant within this process (a writer that
/// calls another writer of the same file), and released when the last
/// holder goes. UI thread only.
class StoreLock {
public:
    static constexpr int DefaultWaitMs = 10000;
    static constexpr int HeartbeatMs = FileHeartbeat::DefaultIntervalMs;
    /// Far above the heartbeat: a shared folder that answers late for a
    /// while, or a holder busy writing, never loses the lock.
    static constexpr int StaleHeartbeatMs = 60000;

    explicit StoreLock(const QString& file, int waitMs = DefaultWaitMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    /// Whether this process holds the lock (false after the wait ran out).
    bool held() const { return m_held; }

    /// Told with true when a lock is not free at the first look and the wait
    /// for it begins, and with false when that wait ends, the lock taken or
    /// not. The wait lets no events run (a booking waiting must not start
    /// another): the notice shows the wait itself, without letting events run.
    using WaitNotice = std::function<void(bool waiting)>;
    static void setWaitNotice(WaitNotice notice);
    static const WaitNotice& currentWaitNotice() { return waitNotice(); }

    /// While the object lives, the waits of every lock taken in this process
    /// share one bound of |ms| together (each still at most its own
    /// `waitMs`): a task that takes locks in several steps waits for a held
    /// one once, not once per step. Budgets do not nest; the first one holds.
    class WaitBudget {
    public:
        explicit WaitBudget(int ms);
        ~WaitBudget();
        WaitBudget(const WaitBudget&) = delete;
        WaitBudget& operator=(const WaitBudget&) = delete;

    private:
        bool m_owns = false;
    };

    /// The lock file of a data file.
    static QString lockFileOf(const QString& file);

    /// Who holds the lock of |file| as its lock file tells: the user owning
    /// the lock file and the computer named in it. Empty fields where the
    /// lock file is gone or does not tell (a name that is no plain text).
    struct Holder {
        QString user;
        QString computer;
    };
    static Holder holderOf(const QString& file);

    /// For tests: while the object lives, this program takes itself for the
    /// computer |machineId| named |hostName|.
    class ScopedComputer {
    public:
        ScopedComputer(const QByteArray& machineId, const QString& hostName);
        ~ScopedComputer();
        ScopedComputer(const ScopedComputer&) = delete;
        ScopedComputer& operator=(const ScopedComputer&) = delete;
    };

    /// For tests: while the object lives, the heartbeat beats every |ms|.
    using ScopedHeartbeat = FileHeartbeat::ScopedInterval;

private:
    static WaitNotice& waitNotice();

    QString m_key;
    bool m_held = false;
};
