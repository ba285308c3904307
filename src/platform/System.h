#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

/// Facts about the running system and its processes, read from /proc, the
/// user database and the desktop's file associations. Nothing here shows a
/// window; every function answers at once (endProcess waits at most its grace
/// time and a short moment after the hard stop).
namespace System {

/// One running process as /proc shows it.
struct ProcessEntry {
    qint32 id = 0;
    /// Full path of the process's program; empty when it cannot be read (a
    /// process of another user, a kernel thread, a process that just ended).
    QString programPath;
};

/// The running processes in ascending id order.
QList<ProcessEntry> processes();

/// Full path of the program of one process; empty when it cannot be read.
QString programPathOf(qint32 processId);

/// True when the process exists and its real user is ours.
bool isOwnProcess(qint32 processId);

/// True while the process exists and has not ended (a process that ended but
/// was not yet collected by its parent counts as ended).
bool isProcessAlive(qint32 processId);

/// Asks a process of our own user to end (SIGTERM), waits up to graceMs for
/// it to end by itself, then stops it hard (SIGKILL) and waits a short moment
/// for the stop to take effect. Processes of other users and ids that do not
/// exist are left alone and give false. True when the process has ended.
bool endProcess(qint32 processId, int graceMs);

/// The name of the user the program runs as; empty when it cannot be read.
QString userName();

/// The computer's host name; empty when it cannot be read.
QString computerName();

/// The effective user id of the program.
quint32 effectiveUserId();

/// True only when the program really holds administrator rights (effective
/// user id 0); membership in a group that may gain them does not count.
bool hasAdministratorRights();

/// Full path of the program the desktop opens the file with: the file itself
/// when it is an executable program, else the default application of its
/// MIME type from the XDG mimeapps.list files and desktop entries. Empty when
/// the file does not exist or no program is associated.
QString programForFile(const QString& path);

/// The mounted file system that holds a folder, as the kernel reports it.
struct VolumeFacts {
    /// Where it is mounted.
    QString mountPoint;
    /// Its label; "" when it has none.
    QString label;
    /// "ext4", "nfs4", "tmpfs", ...
    QByteArray type;
    /// The device it is mounted from ("/dev/sda1", a server share, "tmpfs").
    QByteArray device;
    /// The device number of the folder (st_dev).
    quint64 deviceNumber = 0;
    /// Longest file name it takes.
    qint32 maxNameLength = 0;
    bool readOnly = false;
};

/// Facts of the file system mounted at or holding folder; nothing when the
/// folder does not exist or its file system cannot be read.
std::optional<VolumeFacts> volumeOf(const QString& folder);

/// Mount point of the file system that holds an absolute path (its nearest
/// existing folder counts); "/" when none can be read.
QString mountPointOf(const QString& absolutePath);

/// True when a block device ("/dev/sdb1") is marked removable by the kernel,
/// or is a partition of a disk that is.
bool isRemovableDevice(const QByteArray& device);

/// A point in time as the kernel keeps file times: seconds and nanoseconds
/// since 1970-01-01 UTC.
struct FileTime {
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
};

/// Facts of an ordinary file, read from the file opened for reading (without
/// waiting on a pipe).
struct FileFacts {
    /// When it was made; nothing when the file system does not keep it.
    std::optional<FileTime> created;
    FileTime accessed;
    FileTime modified;
    quint64 deviceNumber = 0;
    quint64 size = 0;
    quint32 links = 0;
    quint64 inode = 0;
};

/// Facts of the file; nothing when it cannot be opened for reading or is a folder.
std::optional<FileFacts> fileFactsOf(const QString& path);

/// A folder we may trust with private files: a real folder (no symbolic
/// link), owned by our effective user and closed to everybody else.
bool isPrivateFolder(const QString& folder);

} // namespace System

} // namespace platform
