#include "datastore/StoreLock.h"

#include "datastore/Logging.h"
#include "platform/SafeFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::SafeFile::Found;
using platform::SafeFile::Handle;

// The lock file held open, and how many holders of this process share it.
struct Held {
    Handle file;
    int depth = 0;
};

std::map<QString, Held>& heldLocks()
{
    static std::map<QString, Held> locks;
    return locks;
}

// How often a program waiting for a lock looks again.
constexpr qint64 kLookEveryMs = 50;

std::atomic<bool> g_noLocks {false};

// The whole file, as a write lock: any other open of the file, in this
// process or another, on this computer or (through the file system) another,
// conflicts with it. An open file description's lock goes with the last
// descriptor of its open, so a holder that ends, however it ends, frees it.
struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// 0, or the error number of the refused lock call.
int lockCall(int fd, int command, struct flock* lock)
{
    if (g_noLocks.load())
        return ENOLCK;
    return ::fcntl(fd, command, lock) == 0 ? 0 : errno;
}

enum class Look {
    Taken,
    Busy,    ///< another holder; looked at again while the wait lasts
    Refused, ///< cannot be taken here at all: no wait helps
};

// Why the lock file or its folder could not be opened, for the log.
QString whyRefused(const Handle& refusal)
{
    switch (refusal.found()) {
    case Found::Missing: return QStringLiteral("fehlt");
    case Found::NotAFile:
        return QStringLiteral("an seiner Stelle steht etwas anderes: eine Verknüpfung, eine Pipe, ein Ordner oder eine "
                              "Datei mit zweitem Namen");
    default: break;
    }
    return QString::fromLocal8Bit(::strerror(refusal.error()));
}

// Who takes the lock, for a reader of the lock file (`holderOf`): a line each.
const QByteArray& holderLines()
{
    static const QByteArray lines = [] {
        QByteArray user;
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
            user = found->pw_name;
        else
            user = QByteArray::number(::geteuid());
        return user + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    }();
    return lines;
}

// One look without waiting: the lock file opened (or made) in the stores'
// folder by that folder's descriptor, and its lock tried.
Look lookOnce(const QString& lockFile, Handle& taken)
{
    QByteArray leaf;
    const Handle folder = platform::SafeFile::openFolderOf(lockFile, &leaf);
    if (!folder) {
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen:"
                                         << "Ordner der Sperrdatei nicht erreicht (" + whyRefused(folder) + ")"
                                         << "-" << lockFile;
        return Look::Refused;
    }
    Handle file = platform::SafeFile::openOrMakeIn(folder, leaf, lockFile);
    if (!file) {
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen:"
                                         << "Sperrdatei nicht geöffnet (" + whyRefused(file) + ")"
                                         << "-"
                                         << lockFile;
        return Look::Refused;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (const int refused = lockCall(file.fd(), F_OFD_SETLK, &lock)) {
        if (refused == EAGAIN || refused == EACCES)
            return Look::Busy;
        // No lock service on the folder's file system (an NFS mount without
        // one): the file must not be written unlocked.
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: das Dateisystem lehnt Dateisperren ab ("
                + QString::fromLocal8Bit(::strerror(refused)) + ") -"
                                         << lockFile;
        return Look::Refused;
    }
    // Another user may have put another file at the name meanwhile: the
    // other programs lock whatever stands there now, so this lock counts
    // only while the name is this file.
    struct stat mine {};
    struct stat there {};
    if (::fstat(file.fd(), &mine) != 0
        || ::fstatat(folder.fd(), leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0
        || mine.st_dev != there.st_dev || mine.st_ino != there.st_ino)
        return Look::Busy;
    // Under the lock, so the text is the holder's (a failed write leaves
    // the holder unnamed, nothing else).
    const QByteArray& lines = holderLines();
    if (::ftruncate(file.fd(), 0) != 0 || ::pwrite(file.fd(), lines.constData(), size_t(lines.size()), 0) != lines.size())
        qCWarning(lcDatastore) << "Inhaber der Sperre nicht vermerkt:" << lockFile;
    taken = std::move(file);
    return Look::Taken;
}

// Another program wrote it: only a short line of plain text is shown.
QString shownName(const QByteArray& bytes)
{
    const QString name = QString::fromUtf8(bytes).trimmed();
    if (name.isEmpty() || name.size() > 200 || name.contains(QChar::ReplacementCharacter)
        || std::any_of(name.cbegin(), name.cend(), [](QChar c) { return !c.isPrint(); }))
        return QString();
    return name;
}

} // namespace

StoreLock::Holder StoreLock::holderOf(const QString& file)
{
    QFile lockFile;
    if (!platform::SafeFile::open(lockFile, lockFileOf(file), QIODevice::ReadOnly))
        return {};
    Holder holder;
    const QList<QByteArray> lines = lockFile.read(4096).split('\n');
    holder.user = shownName(lines.value(0));
    holder.computer = shownName(lines.value(1));
    struct flock lock = wholeFile(F_WRLCK);
    holder.locksRefused = lockCall(lockFile.handle(), F_OFD_GETLK, &lock) == ENOLCK;
    return holder;
}

QString StoreLock::lockFileOf(const QString& file)
{
    return file + QStringLiteral(".sperre");
}

StoreLock::ScopedNoLocks::ScopedNoLocks()
{
    g_noLocks = true;
}

StoreLock::ScopedNoLocks::~ScopedNoLocks()
{
    g_noLocks = false;
}

namespace {

// What is left of the running WaitBudget, where one runs.
std::optional<qint64>& waitBudgetLeft()
{
    static std::optional<qint64> left;
    return left;
}

} // namespace

StoreLock::WaitBudget::WaitBudget(int ms)
{
    if (waitBudgetLeft())
        return;
    waitBudgetLeft() = std::max(0, ms);
    m_owns = true;
}

StoreLock::WaitBudget::~WaitBudget()
{
    if (m_owns)
        waitBudgetLeft().reset();
}

StoreLock::StoreLock(const QString& file, int requestedWaitMs)
    : m_key(QFileInfo(file).absoluteFilePath())
{
    std::optional<qint64>& budget = waitBudgetLeft();
    const qint64 waitMs = budget ? std::min<qint64>(requestedWaitMs, *budget) : requestedWaitMs;
    if (const auto it = heldLocks().find(m_key); it != heldLocks().end()) {
        ++it->second.depth;
        m_held = true;
        return;
    }
    // The first look does not wait, so that a wait is told before it begins.
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    const auto tell = [&told](bool waiting) {
        if (const WaitNotice& notice = waitNotice(); notice && (waiting || told)) {
            told = waiting;
            notice(waiting);
        }
    };
    const QString lockFile = lockFileOf(m_key);
    Handle taken;
    Look look = Look::Busy;
    for (bool first = true;; first = false) {
        const qint64 left = std::max<qint64>(0, waitMs - waited.elapsed());
        if (!first)
            QThread::msleep(ulong(std::min<qint64>(left, kLookEveryMs)));
        look = lookOnce(lockFile, taken);
        if (look != Look::Busy || waited.elapsed() >= waitMs)
            break;
        if (first)
            tell(true);
    }
    if (budget)
        *budget = std::max<qint64>(0, *budget - waited.elapsed());
    tell(false);
    if (look != Look::Taken) {
        if (look == Look::Busy)
            qCWarning(lcDatastore) << "Sperre der Datendatei nicht erhalten: von einem anderen Programm gehalten -" << lockFile;
        return;
    }
    heldLocks()[m_key] = Held {std::move(taken), 1};
    m_held = true;
}

StoreLock::WaitNotice& StoreLock::waitNotice()
{
    static WaitNotice notice;
    return notice;
}

void StoreLock::setWaitNotice(WaitNotice notice)
{
    waitNotice() = std::move(notice);
}

StoreLock::~StoreLock()
{
    if (!m_held)
        return;
    const auto it = heldLocks().find(m_key);
    if (it == heldLocks().end() || --it->second.depth > 0)
        return;
    // Nobody holds it from here on, so the file names nobody; closing the
    // lock file's last descriptor gives its lock up.
    if (::ftruncate(it->second.file.fd(), 0) != 0)
        qCWarning(lcDatastore) << "Inhaber der Sperre nicht gelöscht:" << lockFileOf(m_key);
    heldLocks().erase(it);
}
