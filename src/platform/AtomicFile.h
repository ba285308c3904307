#pragma once

#include <QFile>
#include <QIODevice>
#include <QMutex>
#include <QString>

#include <atomic>

namespace platform {

/// The one way the program writes a file: under a temporary name beside the
/// target, renamed over the target by commit() only when every byte was
/// written (and, with Sync::Yes, is on disk). Destroyed without a successful
/// commit, the temporary file goes and the target stays byte for byte as it
/// was. Writes go straight to the system (no Qt write buffer), so a full disk
/// is seen at the write that hits it: Qt 6.4's QSaveFile ignored a failed
/// final flush and renamed an empty file over the target.
///
/// It is a QIODevice, so QDataStream, QTextStream and pipelines can write to
/// it; reading is not supported.
class AtomicFile : public QIODevice {
public:
    enum class Sync {
        Yes, ///< data files: the bytes reach the disk before the rename
        No   ///< working copies whose loss in a power cut costs nothing
    };

    explicit AtomicFile(const QString& target, Sync sync = Sync::Yes);
    ~AtomicFile() override;

    /// Creates the temporary file beside the target. Its permissions: fixed
    /// ones when set; below the user's own data and settings folders 0600,
    /// below a shared data folder 0660 in that folder's group (see
    /// `Folders::sharingOf`), so an older, more open file is tightened at its
    /// next write; elsewhere those of an existing target. False with error()
    /// set when it cannot.
    bool open();
    /// Renames the temporary file over the target. False with error() set
    /// when any write failed or the rename failed; the target is then
    /// unchanged and the temporary file removed.
    bool commit();
    /// Drops the temporary file; the target stays as it was.
    void cancel();

    /// Run-time error number of the first failure: 52 bad name, 76 folder
    /// missing, 75 no access, 61 disk full, 57 other write errors; 0 if none.
    int error() const { return m_error; }
    QString target() const { return m_target; }
    /// The temporary file's name while open (for diagnostics and tests):
    /// "<target>.~<pid>.<computer>-<hex>.tmp" (computerTag()).
    QString temporaryName() const { return m_tempName; }
    /// The system handle of the temporary file while open, else -1: for hints
    /// such as starting the write-back early, never for writing past the seam.
    int handle() const { return m_file.handle(); }

    bool isSequential() const override { return true; }

    /// Writes bytes to target in one atomic step. The error number (0 on
    /// success) is stored in *error when given.
    static bool writeAll(const QString& target, const QByteArray& bytes, Sync sync = Sync::Yes,
                      int* error = nullptr);
    /// The same with fixed permissions for the new file, whatever an existing
    /// target had (a file that holds names and addresses: owner only).
    static bool writeAll(const QString& target, const QByteArray& bytes, QFileDevice::Permissions permissions,
                         Sync sync = Sync::Yes, int* error = nullptr);

    /// Permissions the temporary file gets when open() creates it, before any
    /// byte is written, instead of those of an existing target. Call before open().
    void setPermissions(QFileDevice::Permissions permissions)
    {
        m_permissions = permissions;
        m_fixedPermissions = true;
    }

    /// Makes commit() read the written bytes back and compare them with the
    /// file `source` before the rename; any difference (or a read failure)
    /// fails the commit with error 57 and leaves the target as it was.
    void verifyAgainst(const QString& source) { m_verifySource = source; }

    /// Copies the file source over target in one atomic step, streaming it;
    /// the copy is compared byte for byte with source before it replaces target.
    static bool copyFile(const QString& source, const QString& target, Sync sync = Sync::Yes,
                         int* error = nullptr);

    /// Removes the temporary files that writers killed before commit() or
    /// cancel() left in folder (and, for depth > 0, in its subfolders that
    /// many levels down; links are not followed). A temporary file is named
    /// "<target>.~<pid>.<computer>-<hex>.tmp" after the process and the
    /// computer that write it (older runs wrote "<target>.~<pid>-<hex>.tmp");
    /// only such a regular file owned by our user is removed: one of this
    /// computer (or naming none) once no process of that id exists, one of
    /// another computer sharing the folder only once it has not changed for
    /// otherComputerStaleSecs by the folder's file system's clock (its
    /// process cannot be seen from here, and a write in progress keeps the
    /// file's time fresh). A file of a live process (any process of that id,
    /// another run of this program included), of another user, or of any
    /// other name stays. Looks at `FolderSweep::MostEntries` entries at most
    /// (the subfolders' included); a later call goes on where this one
    /// stopped. Returns how many were removed. Meant for the start, on the
    /// folders the program writes.
    static int removeStaleTemporaries(const QString& folder, int depth = 0,
                                      qint64 otherComputerStaleSecs = 24 * 3600);

    /// This computer in the temporary files' names: 8 hex digits of a digest
    /// of its machine id and host name.
    static QString computerTag();

    /// Removes the temporary files of this process's writes that are open now,
    /// on any thread: for an end of the run that never returns to its writers
    /// (a signal handled inside a long write, an end at once). Their targets
    /// stay byte for byte; a later commit() of such a write fails. Returns how
    /// many were removed.
    static int removeOpenTemporaries();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Opening always means creating the temporary file for writing, whatever
    // mode a generic caller asks for.
    bool open(OpenMode mode) override;
    bool fail(int number);

    bool sameAsSource();
    bool temporaryReplaced() const;
    void closeFolder();

    QString m_target;
    Sync m_sync;
    QString m_verifySource;
    QFile m_file;
    QString m_tempName;
    // The target's folder, held from open() to the rename, and the two names in it.
    int m_folder = -1;
    QByteArray m_leaf;
    QByteArray m_tempLeaf;
    // The temporary file as made: what stands at its name at the commit must be it.
    quint64 m_tempDevice = 0;
    quint64 m_tempInode = 0;
    qint64 m_written = 0;
    int m_error = 0;
    bool m_committed = false;
    QFileDevice::Permissions m_permissions;
    bool m_fixedPermissions = false;
};

/// What the run's writes meet besides the disk: the program leaves it as it
/// is (every write goes through), a test's stand-in disk (`ScopedWriteFailure`
/// in the tests) sets it to fail writes at a byte, refuse new files or alter a
/// byte, only below a folder when `onlyBelow` is set. It is the run's own
/// (`platform::runObject`), read by every thread that writes.
struct WriteFailures {
    enum class Mode { DiskFull, RefuseOpen, AlterByte };
    std::atomic<qint64> failAt {-1};
    std::atomic<int> refusals {0};
    std::atomic<int> mode {0};
    QMutex onlyBelowLock;
    QString onlyBelow;
};

} // namespace platform
