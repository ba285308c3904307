#pragma once

#include <QList>
#include <QString>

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

} // namespace System

} // namespace platform
