#pragma once

#include <QString>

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
/// (NFS, SMB). A held lock is waited for, at most `waitMs` and at most what
/// is left of the running `WaitBudget`; where the file system refuses locks,
/// or something else than the program's file stands at the lock file's name,
/// the lock is not taken, at once, and `refusal` says why. The lock is
/// re-entrant within the thread that holds it (a writer that calls another
/// writer of the same file), and released when the last holder goes; another
/// thread of this process waits for it as another program does.
class StoreLock {
public:
    static constexpr int DefaultWaitMs = 10000;

    /// Why a lock was not taken, in the words of a box. Kept by value, so
    /// that a caller says it after the lock's object went.
    class Refused {
    public:
        enum class Cause {
            None,        ///< taken
            Held,        ///< another holder kept it all the time this one waited
            Abandoned,   ///< the user gave the wait up ("Abbrechen")
            NoLocks,     ///< the folder's file system takes no locks (ENOLCK)
            NotAFile,    ///< a link, a pipe, a folder or a device stands at the lock file's name
            SecondName,  ///< the lock file has a second name (a hard link another user made)
            NotOpenable, ///< the lock file is there but cannot be opened for writing
            NotMade,     ///< no lock file there, and none can be made (rights, a full disk)
            NoFolder,    ///< the stores' folder could not be reached
        };

        Refused() = default;
        Refused(Cause cause, const QString& lockFile, const QString& found = QString())
            : m_cause(cause)
            , m_lockFile(lockFile)
            , m_found(found)
        {
        }

        Cause cause() const { return m_cause; }
        explicit operator bool() const { return m_cause != Cause::None; }
        /// The lock file (or, for `NoFolder`, the folder) the refusal is about.
        const QString& lockFile() const { return m_lockFile; }
        /// What stands at the name instead, in words ("eine Verknüpfung");
        /// the system's reason for `NotOpenable` and `NoFolder`.
        const QString& found() const { return m_found; }

        /// The refusal told as a sentence or two that name the file and the
        /// cause. A lock is called in use only where it is held at this
        /// moment (asked of the system now), and its holder is named only by
        /// the plain short names its lock file gives; a wait that ran out
        /// over a lock free by now says that trying again helps. Where
        /// something else stands at the name, the user is asked to have it
        /// removed by whoever looks after the data folder.
        QString text() const;

    private:
        Cause m_cause = Cause::None;
        QString m_lockFile;
        QString m_found;
    };

    explicit StoreLock(const QString& file, int waitMs = DefaultWaitMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    /// Whether this thread holds the lock (false after the wait ran out or
    /// was given up, and at once where it cannot be taken at all).
    bool held() const { return m_held; }
    /// Why it is not held; an empty refusal while it is.
    const Refused& refusal() const { return m_refused; }

    /// How a wait for a held lock passes on the window's thread: shown to
    /// the user, with the window alive and a way to give the wait up. The
    /// program installs the main window's; without one (and on every other
    /// thread) the wait sleeps.
    class Waiting {
    public:
        virtual ~Waiting() = default;
        /// The lock of `file` was not free at the first look: a wait of at
        /// most `mostMs` begins.
        virtual void begins(const QString& file, int mostMs) = 0;
        /// Lets up to `ms` pass; false once the user gave the wait up.
        virtual bool pass(int ms) = 0;
        /// The wait ended, the lock taken or not.
        virtual void ends() = 0;
    };
    /// Installs the window's wait (nullptr removes it); the caller keeps it
    /// and removes it before it goes.
    static void setWaiting(Waiting* waiting);
    /// The installed wait, or nullptr.
    static Waiting* waiting();

    /// While the object lives, the waits of every lock its thread takes
    /// share one bound of `ms` together (each still at most its own
    /// `waitMs`): a user's action that takes locks in several steps waits for
    /// a held one once, not once per step, and a wait the user gave up is not
    /// begun again in that action. Budgets do not nest; the first one of a
    /// thread holds.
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

    /// Who holds the lock of |file| at this moment. `held` is asked of the
    /// system now (`F_OFD_GETLK`); the user and the computer are what the
    /// holder wrote into the lock file, only while it is held and only as
    /// plain short names (empty where the file tells none, or something else:
    /// a sentence, quotes, control or direction characters; a file system
    /// that keeps others from reading a locked file, as SMB does).
    /// `locksRefused` where the file system takes no locks at all.
    struct Holder {
        bool held = false;
        QString user;
        QString computer;
        bool locksRefused = false;
    };
    static Holder holderOf(const QString& file);

private:
    QString m_key;
    bool m_held = false;
    Refused m_refused;
};
