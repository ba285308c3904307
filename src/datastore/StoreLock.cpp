#include "datastore/StoreLock.h"

#include "datastore/FileHeartbeat.h"
#include "datastore/Logging.h"
#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <map>
#include <optional>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held {
    std::unique_ptr<QLockFile> lock;
    int depth = 0;
};

std::map<QString, Held>& heldLocks()
{
    static std::map<QString, Held> locks;
    return locks;
}

// Older than any lock file a live program is still writing its number into.
constexpr qint64 kUnwrittenAgeMs = 2000;
// How often a program waiting for a lock looks again.
constexpr qint64 kLookEveryMs = 50;

// A program killed between creating its lock file and writing its number,
// name and host into it (one write, right after the creation) leaves a lock
// that names nobody, which QLockFile never finds stale with no age limit.
// Such a file is taken over once it is older than any live writer needs and
// nobody holds the system lock QLockFile puts on its file. A complete lock
// file stays QLockFile's to judge: on a folder shared by several computers
// the system lock of another one may not be seen.
// Removes the lock file open on `fd` while nobody holds the system lock on
// it, through its folder's descriptor, and only while its name still names
// that file.
bool removeWhileFree(const QString& lockFile, int fd)
{
    QByteArray leaf;
    const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(lockFile, &leaf);
    struct stat judged {};
    struct stat there {};
    return folder && ::fstat(fd, &judged) == 0
        && ::fstatat(folder.fd(), leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && there.st_ino == judged.st_ino && there.st_dev == judged.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::unlinkat(folder.fd(), leaf.constData(), 0) == 0;
}

qint64 msecsOf(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool removeUnwrittenLock(const QString& lockFile)
{
    QFile file;
    if (!platform::SafeFile::open(file, lockFile, QIODevice::ReadOnly))
        return false;
    if (file.read(4096).count('\n') >= 3)
        return false;
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0
        || QDateTime::currentMSecsSinceEpoch() - msecsOf(st.st_mtim) < kUnwrittenAgeMs)
        return false;
    const bool removed = removeWhileFree(lockFile, file.handle());
    if (removed)
        qCWarning(lcDatastore) << "Unvollständige Sperrdatei eines beendeten Programms entfernt:" << lockFile;
    return removed;
}

struct Computer {
    QByteArray machineId;
    QString hostName;
};

std::optional<Computer>& computerForTests()
{
    static std::optional<Computer> computer;
    return computer;
}

Computer thisComputer()
{
    if (computerForTests())
        return *computerForTests();
    return {QSysInfo::machineUniqueId(), QSysInfo::machineHostName()};
}

// What QLockFile wrote into a lock file: its process number, program, host
// name, machine id and boot id, a line each; none when it does not read.
QList<QByteArray> linesOf(const QString& lockFile)
{
    QFile file;
    if (!platform::SafeFile::open(file, lockFile, QIODevice::ReadOnly))
        return {};
    return file.read(4096).split('\n');
}

// A complete lock file of another computer, or of a program that ran under
// another name of a computer that noted no machine id, is QLockFile's to
// wait for without end: no process of that computer can be seen from here.
// It is taken over once its heartbeat is StaleHeartbeatMs old. A lock of
// this computer (also of an earlier boot of it) stays QLockFile's to judge.
bool removeAbandonedLock(const QString& lockFile)
{
    const QList<QByteArray> lines = linesOf(lockFile);
    if (lines.size() < 4) // not written whole: removeUnwrittenLock
        return false;
    const Computer here = thisComputer();
    const QByteArray& machineId = lines.at(3);
    const QString hostName = QString::fromUtf8(lines.at(2));
    // As QLockFile tells its own computer: by the machine id, else by a name.
    const bool otherComputer = !machineId.isEmpty() && !here.machineId.isEmpty()
        ? machineId != here.machineId
        : !hostName.isEmpty() && hostName != here.hostName;
    if (!otherComputer)
        return false;
    // Only the file judged, and only while nobody here holds its system lock.
    const platform::SafeFile::Handle opened = platform::SafeFile::openExisting(lockFile, QIODevice::ReadOnly);
    struct stat judged {};
    if (!opened || ::fstat(opened.fd(), &judged) != 0)
        return false;
    const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(lockFile);
    if (!now || *now - msecsOf(judged.st_mtim) < StoreLock::StaleHeartbeatMs)
        return false;
    const bool removed = removeWhileFree(lockFile, opened.fd());
    if (removed)
        qCWarning(lcDatastore) << "Sperrdatei eines anderen Computers ohne Lebenszeichen seit"
                               << (*now - msecsOf(judged.st_mtim)) / 1000 << "s übernommen:" << lockFile
                               << "(Rechner" << hostName << ", Prozess"
                               << QString::fromUtf8(lines.at(0)) << ")";
    return removed;
}

// QLockFile takes every lock that names this machine id and another boot
// for one left by an earlier boot, and removes it. A copied installation runs
// with the same machine id in a boot of its own: its lock is left to it while
// its heartbeat goes on; silent, it is QLockFile's to take over.
bool heldByAnotherBoot(const QString& lockFile)
{
    const QList<QByteArray> lines = linesOf(lockFile);
    if (lines.size() < 5)
        return false;
    const QByteArray& machineId = lines.at(3);
    const QByteArray& bootId = lines.at(4);
    if (machineId.isEmpty() || machineId != QSysInfo::machineUniqueId() || bootId.isEmpty()
        || bootId == QSysInfo::bootUniqueId())
        return false;
    const FileHeartbeat::Age age = FileHeartbeat::ageOf(lockFile);
    return age.ms && *age.ms < StoreLock::StaleHeartbeatMs;
}

// QLockFile reads a lock file it finds (and the ".rmlock" file it takes
// while it removes a stale one) by name: through a link, and waiting without
// end on a pipe. Such an entry in a shared folder is nobody's lock: it is
// left alone and logged, and the lock is not taken while it is there.
bool lockPlaceIsSound(const QString& lockFile)
{
    // QLockFile makes and removes its files by name: the folder it locks in
    // must be reached without a link on the way, or those files would be
    // made and removed in a folder of this user's that a link points at.
    const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(lockFile, nullptr);
    if (!folder && folder.found() != platform::SafeFile::Found::Missing) {
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: der Ordner der Sperrdatei ist nicht zu "
                                            "erreichen, ohne einer Verknüpfung zu folgen -"
                                         << lockFile;
        return false;
    }
    for (const QString& name : {lockFile, lockFile + QStringLiteral(".rmlock")}) {
        struct stat st {};
        if (platform::SafeFile::statEntry(name, &st) && !S_ISREG(st.st_mode)) {
            qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: an der Stelle der Sperrdatei steht"
                                             << platform::SafeFile::describe(platform::SafeFile::Found::NotAFile)
                                             << "-" << name;
            return false;
        }
    }
    return true;
}

// The lock QLockFile took by name is the one in the folder reached by
// descriptor: a folder on the way swapped for a link meanwhile would have
// put it elsewhere.
bool takenInItsPlace(const QString& lockFile)
{
    const QList<QByteArray> lines = linesOf(lockFile);
    if (!lines.isEmpty() && lines.at(0) == QByteArray::number(qint64(::getpid())))
        return true;
    qCWarning(lcDatastore).noquote() << "Sperre aufgegeben: die Sperrdatei liegt nicht im Ordner der Datendatei -"
                                     << lockFile;
    return false;
}

} // namespace

StoreLock::ScopedComputer::ScopedComputer(const QByteArray& machineId, const QString& hostName)
{
    computerForTests() = Computer {machineId, hostName};
}

StoreLock::ScopedComputer::~ScopedComputer()
{
    computerForTests().reset();
}

namespace {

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
    // QLockFile's lines: process number, program, host name, machine id, boot id.
    const QList<QByteArray> lines = lockFile.read(4096).split('\n');
    if (lines.size() >= 3)
        holder.computer = shownName(lines.at(2));
    struct stat st {};
    if (::fstat(lockFile.handle(), &st) == 0) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[4096];
        holder.user = ::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found
            ? shownName(QByteArray(found->pw_name))
            : QString();
        if (holder.user.isEmpty())
            holder.user = QString::number(st.st_uid);
    }
    return holder;
}

QString StoreLock::lockFileOf(const QString& file)
{
    return file + QStringLiteral(".lock");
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
    Held& held = heldLocks()[m_key];
    if (held.depth > 0) {
        ++held.depth;
        m_held = true;
        return;
    }
    held.lock = std::make_unique<QLockFile>(lockFileOf(m_key));
    // Age alone never makes a lock stale: a program that holds it while the
    // disk is slow must keep it. Only the lock of a process that is gone is
    // taken over.
    held.lock->setStaleLockTime(0);
    // Each look is QLockFile's without a wait of its own, which would judge
    // locks while it waits: a lock that names nobody ages into being taken
    // over meanwhile, and a copied installation's lock must be seen first.
    // The first look does not wait, so that a wait is told before it begins.
    QElapsedTimer waited;
    waited.start();
    const auto spend = [&budget, &waited] {
        if (budget)
            *budget = std::max<qint64>(0, *budget - waited.elapsed());
    };
    bool told = false;
    const auto tell = [&told](bool waiting) {
        if (const WaitNotice& notice = waitNotice(); notice && (waiting || told)) {
            told = waiting;
            notice(waiting);
        }
    };
    const QString lockFile = lockFileOf(m_key);
    for (bool first = true;; first = false) {
        const qint64 left = std::max<qint64>(0, waitMs - waited.elapsed());
        if (!first)
            QThread::msleep(ulong(std::min<qint64>(left, kLookEveryMs)));
        if (!lockPlaceIsSound(lockFile))
            break;
        if ((!heldByAnotherBoot(lockFile) && held.lock->tryLock(0))
            || ((removeUnwrittenLock(lockFile) || removeAbandonedLock(lockFile)) && held.lock->tryLock(0))) {
            if (!takenInItsPlace(lockFile)) {
                held.lock->unlock();
                break;
            }
            held.depth = 1;
            m_held = true;
            FileHeartbeat::beat(QFile::encodeName(lockFile));
            spend();
            tell(false);
            return;
        }
        if (waited.elapsed() >= waitMs)
            break;
        if (first)
            tell(true);
    }
    spend();
    tell(false);
    qCWarning(lcDatastore) << "Sperre der Datendatei nicht erhalten, Fehler" << held.lock->error();
    heldLocks().erase(m_key);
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
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end())
        return;
    if (--it->second.depth == 0) {
        FileHeartbeat::stop(QFile::encodeName(lockFileOf(m_key)));
        it->second.lock->unlock();
        heldLocks().erase(it);
    }
}
