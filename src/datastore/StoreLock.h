#pragma once

#include <QString>

#include <functional>

/// The lock every writer of a shared data file takes before it re-reads the
/// file and writes it. Several programs may work in one data folder (a
/// folder configured as shared), and each writes the whole file, so without
/// the lock one program's write would drop what the other wrote in between.
///
/// The lock is the system's lock on the lock file "<file>.sperre" beside the
/// file (an open file description's lock, `F_OFD_SETLK`, on the whole file),
/// which the system drops when its holder ends, however it ends: no lock
/// ages, no clock decides, nothing is ever removed. The file is opened or
/// made through the folder's descriptor, never by name, never following a
/// link nor waiting on a pipe, and stays in place for the next holder. A
/// shared folder's file system passes the lock on to the other computers
/// (NFS, SMB). A held lock is waited for, at most `waitMs`; where the file
/// system refuses locks, or something else than a file stands at the lock
/// file's name, the lock is not taken and nothing is written. The lock is
/// re-entrant within this process (a writer that calls another writer of the
/// same file), and released when the last holder goes. UI thread only.
class StoreLock {
public:
    static constexpr int DefaultWaitMs = 10000;

    explicit StoreLock(const QString& file, int waitMs = DefaultWaitMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    /// Whether this process holds the lock (false after the wait ran out,
    /// and at once where it cannot be taken at all).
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

    /// Who holds the lock of |file| as its holder wrote it into the lock
    /// file: the user and the computer. Empty fields where the lock file is
    /// gone or does not tell (a name that is no short line of plain text;
    /// a file system that keeps others from reading a locked file, as SMB
    /// does). `locksRefused` where the file system takes no locks at all.
    struct Holder {
        QString user;
        QString computer;
        bool locksRefused = false;
    };
    static Holder holderOf(const QString& file);

    /// For tests: while the object lives, the file system refuses every lock
    /// as one without a lock service does (ENOLCK).
    class ScopedNoLocks {
    public:
        ScopedNoLocks();
        ~ScopedNoLocks();
        ScopedNoLocks(const ScopedNoLocks&) = delete;
        ScopedNoLocks& operator=(const ScopedNoLocks&) = delete;
    };

private:
    static WaitNotice& waitNotice();

    QString m_key;
    bool m_held = false;
};
