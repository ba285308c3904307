/*
 * Answers questions about processes, the user, files and volumes from /proc, /sys, the user
 * database and the XDG association files, and keeps no state between calls. The process functions
 * share small helpers that read /proc/<id>/stat, status and exe; endProcess combines them with a
 * pidfd when the kernel offers one, and otherwise falls back to kill and polling of the process
 * state. programForFile passes a MIME type, its aliases and its ancestors to defaultProgramFor.
 * That function tries the mimeapps.list default sections, then the added associations, then
 * mimeinfo.cache, and turns each desktop id into a file and that file's Exec line into a program
 * path. Volume and file facts combine QStorageInfo with stat, statvfs and statx on the path
 * itself.
 */
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace platform::System {
namespace {

QString procPath(qint32 id, const char* entry)
{
    // For example, id 42 and "stat" give "/proc/42/stat".
    return QStringLiteral("/proc/%1/%2").arg(id).arg(QLatin1String(entry));
}

// Files under /proc report a size of 0, so they are read with plain read()
// until the end or the limit.
QByteArray readProcFile(qint32 id, const char* entry, qsizetype limit = 16384)
{
    const QByteArray path = procPath(id, entry).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // The buffer is allocated at the limit and cut to the bytes actually read; a longer file comes
    // back cut at limit bytes.
    QByteArray out(limit, Qt::Uninitialized);
    qsizetype used = 0;
    while (used < limit) {
        const ssize_t n = ::read(fd, out.data() + used, size_t(limit - used));
        // A read interrupted by a signal is retried; any other error or the end of the file (0)
        // stops the loop and keeps what was read so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += n;
    }
    ::close(fd);
    out.truncate(used);
    return out;
}

// The state letter of /proc/<id>/stat, 0 when the process is gone. The
// program name in that line may hold blanks and brackets, so the state is
// the field after the last ")".
char processState(qint32 id)
{
    const QByteArray line = readProcFile(id, "stat", 4096);
    // For "12 (a) b) S 1 ..." the last ")" is the one after "b", and two characters on is "S". An
    // unreadable file gives an empty line, so close is -1 and the result is 0, as it is for a line
    // too short to hold the letter.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return 0;
    return line.at(close + 2);
}

bool stateIsEnded(char state)
{
    // 'Z' is a zombie not yet collected and 'X' a dead process; 0 covers a process whose stat
    // could not be read.
    return state == 0 || state == 'Z' || state == 'X';
}

// Real user id from /proc/<id>/status; -1 when unreadable.
qint64 realUserOf(qint32 id)
{
    const QList<QByteArray> lines = readProcFile(id, "status").split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        // The line holds the real, effective, saved and file system ids separated by tabs;
        // simplified() turns them into single blanks, so the first field is the real id, e.g.
        // "Uid:\t1000\t1000\t1000\t1000" gives 1000.
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qint64 uid = fields.isEmpty() ? -1 : fields.first().toLongLong(&ok);
        return ok ? uid : -1;
    }
    return -1;
}

bool waitForEnd(int pidfd, qint32 id, int ms)
{
    if (pidfd >= 0) {
        // A pidfd becomes readable once its process ends, so a positive poll means ended and 0
        // means the time ran out; a retry after EINTR starts the full ms again.
        pollfd p{pidfd, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, ms);
        } while (rc < 0 && errno == EINTR);
        return rc > 0;
    }
    QElapsedTimer timer;
    timer.start();
    // Without a pidfd the state is read every 10 ms; the check comes before the time test, so a
    // process already ended gives true even with ms 0.
    while (!stateIsEnded(processState(id))) {
        if (timer.elapsed() >= ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// Through syscall(): the C library's declarations of the pidfd calls are not
// usable from C++ on every system we build on.
int openPidfd(qint32 id)
{
    // Gives -1 with errno set on failure; endProcess tells ENOSYS apart from other errors through
    // that errno.
    return int(::syscall(SYS_pidfd_open, pid_t(id), 0u));
}

bool sendSignal(int pidfd, qint32 id, int signal)
{
    // With a pidfd the signal reaches only the pinned process; without one kill() goes by the bare
    // id.
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0;
    return ::kill(id, signal) == 0;
}

// --- default applications (XDG MIME applications) --------------------------

QStringList desktopIdsFor(const QString& mimeType, const QString& group, const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString section;
    while (!f.atEnd()) {
        // Each line is read up to 64 KiB. section holds the latest header whole, brackets
        // included, so group must be passed as e.g. "[Default Applications]".
        const QString line = QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            section = line;
            continue;
        }
        if (section != group)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key must equal the MIME type exactly; "text/plain=a.desktop;b.desktop;" gives
        // ["a.desktop", "b.desktop"], and only the first matching line of the group is used.
        if (eq <= 0 || line.left(eq).trimmed() != mimeType)
            continue;
        QStringList ids = line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& id : ids)
            id = id.trimmed();
        return ids;
    }
    return {};
}

QString desktopFileOf(const QString& desktopId)
{
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& dir : dirs) {
        // "a-b.desktop" may also live as "a/b.desktop".
        QString candidate = QDir(dir).filePath(desktopId);
        if (QFileInfo(candidate).isFile())
            return candidate;
        QString nested = desktopId;
        // The dashes are replaced one after another and the changes add up: "a-b-c.desktop" tries
        // "a/b-c.desktop" and then "a/b/c.desktop", after the plain name.
        for (qsizetype i = nested.indexOf(QLatin1Char('-')); i >= 0; i = nested.indexOf(QLatin1Char('-'), i + 1)) {
            nested[i] = QLatin1Char('/');
            candidate = QDir(dir).filePath(nested);
            if (QFileInfo(candidate).isFile())
                return candidate;
        }
    }
    return {};
}

// The program of a desktop entry's Exec line: its first word, found on the
// search path when it is not a full path.
QString programOfDesktopFile(const QString& file)
{
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only the [Desktop Entry] group counts, so the Exec lines of other groups are
            // skipped.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec")))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // startsWith("Exec") also matches longer keys such as "ExecFoo"; the exact comparison of
        // the key skips those.
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
            continue;
        QString exec = line.mid(eq + 1).trimmed();
        QString program;
        // A quoted program runs to the next quote, or to the end when no quote closes it; an
        // unquoted one runs to the first blank, e.g. "firefox %u" gives "firefox".
        if (exec.startsWith(QLatin1Char('"'))) {
            const qsizetype end = exec.indexOf(QLatin1Char('"'), 1);
            program = end > 0 ? exec.mid(1, end - 1) : exec.mid(1);
        } else {
            program = exec.section(QLatin1Char(' '), 0, 0);
        }
        if (program.isEmpty())
            return {};
        // A full path must name an executable file; a bare name is looked up on PATH and gives
        // empty when it is not found.
        if (QDir::isAbsolutePath(program))
            return QFileInfo(program).isExecutable() ? program : QString();
        return QStandardPaths::findExecutable(program);
    }
    return {};
}

QStringList mimeAppsLists()
{
    QStringList lists;
    const QString desktops = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    const QStringList configDirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (const QString& dir : configDirs) {
        // XDG_CURRENT_DESKTOP may name several desktops joined by ':'; "ubuntu:GNOME" adds
        // "ubuntu-mimeapps.list" and then "gnome-mimeapps.list" before the plain "mimeapps.list"
        // of each config folder.
        for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            lists.append(QDir(dir).filePath(desktop.toLower() + QStringLiteral("-mimeapps.list")));
        lists.append(QDir(dir).filePath(QStringLiteral("mimeapps.list")));
    }
    const QStringList appDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& dir : appDirs)
        lists.append(QDir(dir).filePath(QStringLiteral("mimeapps.list")));
    return lists;
}

QString defaultProgramFor(const QString& mimeType)
{
    const QStringList lists = mimeAppsLists();
    for (const QString& list : lists) {
        // The default sections of all lists are searched before any added association; an id whose
        // desktop file or program cannot be found passes on to the next id.
        for (const QString& id : desktopIdsFor(mimeType, QStringLiteral("[Default Applications]"), list)) {
            const QString program = programOfDesktopFile(desktopFileOf(id));
            if (!program.isEmpty())
                return program;
        }
    }
    for (const QString& list : lists) {
        for (const QString& id : desktopIdsFor(mimeType, QStringLiteral("[Added Associations]"), list)) {
            const QString program = programOfDesktopFile(desktopFileOf(id));
            if (!program.isEmpty())
                return program;
        }
    }
    const QStringList appDirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& dir : appDirs) {
        const QString cache = QDir(dir).filePath(QStringLiteral("mimeinfo.cache"));
        for (const QString& id : desktopIdsFor(mimeType, QStringLiteral("[MIME Cache]"), cache)) {
            const QString program = programOfDesktopFile(desktopFileOf(id));
            if (!program.isEmpty())
                return program;
        }
    }
    return {};
}

} // namespace

QList<ProcessEntry> processes()
{
    std::vector<qint32> ids;
    // Only entries with numeric names are process ids; the others, such as "self", fail toInt and
    // are dropped.
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ids.reserve(names.size());
    for (const QString& name : names) {
        bool ok = false;
        const qint32 id = name.toInt(&ok);
        if (ok && id > 0)
            ids.push_back(id);
    }
    // The directory listing promises no numeric order; sorting gives the ascending ids that
    // callers receive.
    std::sort(ids.begin(), ids.end());
    QList<ProcessEntry> out;
    out.reserve(qsizetype(ids.size()));
    for (qint32 id : ids)
        out.append(ProcessEntry{id, programPathOf(id)});
    return out;
}

QString programPathOf(qint32 processId)
{
    if (processId <= 0)
        return {};
    char buffer[PATH_MAX];
    const QByteArray link = procPath(processId, "exe").toLocal8Bit();
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink() writes no terminating zero; a result that fills the whole buffer may have been
    // cut, so it is refused.
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

bool isOwnProcess(qint32 processId)
{
    // realUserOf gives -1 for an unreadable status, and -1 never equals a uid, so a process that
    // is gone counts as not our own.
    return processId > 0 && realUserOf(processId) == qint64(::getuid());
}

bool isProcessAlive(qint32 processId)
{
    return processId > 0 && !stateIsEnded(processState(processId));
}

bool endProcess(qint32 processId, int graceMs)
{
    // The program never ends itself through this.
    if (processId <= 0 || processId == qint32(::getpid()))
        return false;
    // A pidfd pins the process, so an id reused in between cannot be hit.
    const int pidfd = openPidfd(processId);
    // Any failure other than ENOSYS, such as ESRCH for an id without a process, gives false at
    // once; with ENOSYS the kernel has no pidfd_open, and the code goes on by bare id with pidfd
    // at -1.
    if (pidfd < 0 && errno != ENOSYS)
        return false;
    bool ended = false;
    if (isOwnProcess(processId) && isProcessAlive(processId)) {
        if (sendSignal(pidfd, processId, SIGTERM)) {
            // A negative grace is clamped to 0, and a wait of 0 checks once without sleeping
            // before SIGKILL follows.
            ended = waitForEnd(pidfd, processId, qMax(0, graceMs));
            if (!ended && sendSignal(pidfd, processId, SIGKILL))
                ended = waitForEnd(pidfd, processId, 500);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return ended;
}

QString userName()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found null when no entry exists; USER from the environment is the
    // fallback then.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

quint32 effectiveUserId()
{
    return quint32(::geteuid());
}

bool hasAdministratorRights()
{
    return ::geteuid() == 0;
}

QString programForFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.isValid())
        return {};
    // The exact type comes first, then its aliases, then every ancestor; the first candidate that
    // has a program wins.
    QStringList candidates{type.name()};
    candidates.append(type.aliases());
    candidates.append(type.allAncestors());
    for (const QString& name : candidates) {
        const QString program = defaultProgramFor(name);
        if (!program.isEmpty())
            return program;
    }
    return {};
}

std::optional<VolumeFacts> volumeOf(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::nullopt;
    VolumeFacts facts;
    facts.mountPoint = storage.rootPath();
    facts.label = storage.name();
    facts.type = storage.fileSystemType();
    facts.device = storage.device();
    facts.readOnly = storage.isReadOnly();
    const QByteArray name = QFile::encodeName(folder);
    // When stat or statvfs fails, deviceNumber or maxNameLength stays 0, and the other facts are
    // still returned.
    struct stat st {};
    if (::stat(name.constData(), &st) == 0)
        facts.deviceNumber = quint64(st.st_dev);
    struct statvfs vfs {};
    if (::statvfs(name.constData(), &vfs) == 0)
        facts.maxNameLength = qint32(vfs.f_namemax);
    return facts;
}

QString mountPointOf(const QString& absolutePath)
{
    QString path = QDir::cleanPath(absolutePath);
    // Walks up to the nearest existing ancestor: with only "/media/usb" existing,
    // "/media/usb/new/file" is measured at "/media/usb". A path whose parent is itself, such as
    // "/" or ".", ends the walk with "/".
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QStringLiteral("/");
        path = parent;
    }
    if (path.isEmpty())
        return QStringLiteral("/");
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

namespace {

bool readsOne(const QString& file)
{
    QFile f(file);
    // At most 4 bytes are read; "1\n" trims to "1".
    return f.open(QIODevice::ReadOnly) && f.read(4).trimmed() == "1";
}

FileTime fileTime(const struct statx_timestamp& t)
{
    return FileTime{t.tv_sec, t.tv_nsec};
}

} // namespace

bool isRemovableDevice(const QByteArray& device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // Only the last path part names the block device: "/dev/sdb1" gives "sdb1", and
    // "/dev/mapper/x" gives "x".
    const QString name = QString::fromLocal8Bit(device.mid(5)).section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return false;
    // The canonical path resolves the /sys/class/block link to the device's folder under
    // /sys/devices, where a partition's folder sits inside its disk's folder, so the parent path
    // is the disk.
    const QString block = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (block.isEmpty())
        return false;
    if (readsOne(block + QStringLiteral("/removable")))
        return true;
    // A partition carries the flag on its disk.
    return QFileInfo::exists(block + QStringLiteral("/partition"))
        && readsOne(QFileInfo(block).path() + QStringLiteral("/removable"));
}

std::optional<FileFacts> fileFactsOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return std::nullopt;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; statx with AT_EMPTY_PATH and
    // "" then reads the opened file itself.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct statx sx {};
    const bool ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0
        && !S_ISDIR(sx.stx_mode);
    ::close(fd);
    if (!ok)
        return std::nullopt;
    FileFacts facts;
    // The creation time is set only when statx reports it as filled; otherwise created stays
    // empty.
    if (sx.stx_mask & STATX_BTIME)
        facts.created = fileTime(sx.stx_btime);
    facts.accessed = fileTime(sx.stx_atime);
    facts.modified = fileTime(sx.stx_mtime);
    facts.deviceNumber = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    facts.size = sx.stx_size;
    facts.links = sx.stx_nlink;
    facts.inode = sx.stx_ino;
    return facts;
}

bool isPrivateFolder(const QString& folder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    // lstat() does not follow links, so a symbolic link fails S_ISDIR; the 077 mask refuses any
    // permission bit for group or others.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace platform::System
