#include "datastore/StoreLock.h"

#include "datastore/Logging.h"
#include "datastore/StoreSwitches.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDir>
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
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::SafeFile::Found;
using platform::SafeFile::Handle;
using Cause = StoreLock::Refused::Cause;

// A lock file held open by one thread of this process, and how many holders
// of that thread share it.
struct Held {
    Handle file;
    int depth = 0;
    std::thread::id owner;
};

// What is left of a thread's running budget.
struct Budget {
    qint64 leftMs = 0;
    bool givenUp = false;
};

// What the locks of this process share: the locks held, each thread's budget,
// the threads in a wait and the window's way of waiting. Stores are written
// from more than the window's thread, so every look at it holds the mutex.
struct LockTable {
    std::mutex mutex;
    std::map<QString, Held> held;
    std::map<std::thread::id, Budget> budgets;
    // A lock taken from inside another's wait (a timer's step that runs while
    // the window waits) looks once and does not wait in turn.
    std::set<std::thread::id> waiting;
    StoreLock::Waiting* window = nullptr;
};

LockTable& table()
{
    static LockTable locks;
    return locks;
}

// How often a program waiting for a lock looks again.
constexpr qint64 kLookEveryMs = 50;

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
    if (platform::runObject<StoreSwitches>().noLocks.load())
        return ENOLCK;
    return ::fcntl(fd, command, lock) == 0 ? 0 : errno;
}

enum class Look {
    Taken,
    Busy,    ///< another holder; looked at again while the wait lasts
    Refused, ///< cannot be taken here at all: no wait helps
};

QString systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("Ihr Benutzerkonto hat dort nicht das Recht dazu");
    case EROFS: return QStringLiteral("der Datenträger ist schreibgeschützt");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("der Datenträger ist voll");
    default: break;
    }
    return QStringLiteral("Systemfehler %1: %2").arg(error).arg(QString::fromLocal8Bit(::strerror(error)));
}

// Why the lock file could not be opened or made, from what stands at its
// name now (looked at through the folder's descriptor, never followed).
StoreLock::Refused refusedFile(const Handle& folder, const QByteArray& leaf, const QString& lockFile,
                               const Handle& refusal)
{
    struct stat st {};
    if (::fstatat(folder.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {Cause::NotMade, lockFile, systemReason(refusal.error() ? refusal.error() : errno)};
    if (!S_ISREG(st.st_mode))
        return {Cause::NotAFile, lockFile, platform::SafeFile::kindInWords(st.st_mode)};
    if (st.st_nlink > 1)
        return {Cause::SecondName, lockFile};
    return {Cause::NotOpenable, lockFile, systemReason(refusal.error() ? refusal.error() : EACCES)};
}

// Why the lock file's folder could not be reached, as a clause.
StoreLock::Refused refusedFolder(const Handle& refusal, const QString& lockFile)
{
    const QString folder = QFileInfo(lockFile).path();
    struct stat st {};
    if (refusal.found() == Found::NotAFile && platform::SafeFile::statEntry(folder, &st) && !S_ISDIR(st.st_mode))
        return {Cause::NoFolder, lockFile,
                QStringLiteral("An seiner Stelle steht %1").arg(platform::SafeFile::kindInWords(st.st_mode))};
    if (refusal.found() == Found::NotAFile)
        return {Cause::NoFolder, lockFile, QStringLiteral("Auf dem Weg dorthin steht eine Verknüpfung")};
    if (refusal.found() == Found::Missing)
        return {Cause::NoFolder, lockFile, QStringLiteral("Er ist nicht vorhanden")};
    return {Cause::NoFolder, lockFile, systemReason(refusal.error())};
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
Look lookOnce(const QString& lockFile, Handle& taken, StoreLock::Refused& refused)
{
    QByteArray leaf;
    const Handle folder = platform::SafeFile::openFolderOf(lockFile, &leaf);
    if (!folder) {
        refused = refusedFolder(folder, lockFile);
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: Ordner der Sperrdatei nicht erreicht ("
                + refused.found() + ") -"
                                         << lockFile;
        return Look::Refused;
    }
    Handle file = platform::SafeFile::openOrMakeIn(folder, leaf, lockFile);
    if (!file) {
        refused = refusedFile(folder, leaf, lockFile, file);
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: Sperrdatei nicht geöffnet (Ursache"
                                         << int(refused.cause()) << refused.found() + ") -" << lockFile;
        return Look::Refused;
    }
    struct flock lock = wholeFile(F_WRLCK);
    if (const int refusal = lockCall(file.fd(), F_OFD_SETLK, &lock)) {
        if (refusal == EAGAIN || refusal == EACCES)
            return Look::Busy;
        // No lock service on the folder's file system (an NFS mount without
        // one): the file must not be written unlocked.
        refused = {Cause::NoLocks, lockFile, systemReason(refusal)};
        qCWarning(lcDatastore).noquote() << "Sperre nicht genommen: das Dateisystem lehnt Dateisperren ab ("
                + QString::fromLocal8Bit(::strerror(refusal)) + ") -"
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

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

const QString kSuffix = QStringLiteral(".sperre");

StoreLock::Holder holderOfLockFile(const QString& lockFile)
{
    QFile opened;
    if (!platform::SafeFile::open(opened, lockFile, QIODevice::ReadOnly))
        return {};
    StoreLock::Holder holder;
    struct flock lock = wholeFile(F_WRLCK);
    const int asked = lockCall(opened.handle(), F_OFD_GETLK, &lock);
    holder.locksRefused = asked == ENOLCK;
    holder.held = asked == 0 && lock.l_type != F_UNLCK;
    // The file names its holder only while one holds it: what it says
    // otherwise is anybody's.
    if (!holder.held)
        return holder;
    const QList<QByteArray> lines = opened.read(4096).split('\n');
    holder.user = platform::plainName(QString::fromUtf8(lines.value(0)));
    holder.computer = platform::plainName(QString::fromUtf8(lines.value(1)));
    return holder;
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

StoreLock::Holder StoreLock::holderOf(const QString& file)
{
    return holderOfLockFile(lockFileOf(file));
}

QString StoreLock::lockFileOf(const QString& file)
{
    return file + kSuffix;
}

QString StoreLock::Refused::text() const
{
    const QString lockFile = shown(m_lockFile);
    const QString dataFile = shown(m_lockFile.endsWith(kSuffix) ? m_lockFile.chopped(kSuffix.size()) : m_lockFile);
    const QString unwritten = QStringLiteral("Ohne Sperre schreibt Ferrovant die Datei „%1“ nicht, denn ein anderes "
                                             "Programm im selben Datenordner könnte sie zugleich schreiben.")
                                  .arg(dataFile);
    const QString removeIt = QStringLiteral(" Bitte lassen Sie %1 von der Person entfernen, die den Datenordner betreut; "
                                            "danach legt Ferrovant die Sperrdatei selbst neu an.");
    const QString byAnother = QStringLiteral("Das kann ein anderer Benutzer oder ein anderes Programm dorthin gelegt haben, "
                                             "das den gemeinsamen Datenordner mitbenutzt. ");
    switch (m_cause) {
    case Cause::None: return QString();
    case Cause::Held:
    case Cause::Abandoned: {
        const Holder holder = holderOfLockFile(m_lockFile);
        QString who;
        if (!holder.user.isEmpty())
            who += QStringLiteral(" von Benutzer „%1“").arg(holder.user);
        if (!holder.computer.isEmpty())
            who += QStringLiteral(" auf dem Computer „%1“").arg(holder.computer);
        if (!who.isEmpty())
            who = QStringLiteral(" (") + who.mid(1) + QLatin1Char(')');
        if (m_cause == Cause::Abandoned) {
            return holder.held ? QStringLiteral("Sie haben das Warten auf die Datei „%1“ abgebrochen. Sie wird gerade von "
                                                "einem anderen Programm verwendet%2. Bitte versuchen Sie es später noch "
                                                "einmal.")
                                     .arg(dataFile, who)
                               : QStringLiteral("Sie haben das Warten auf die Datei „%1“ abgebrochen. Inzwischen ist "
                                                "sie frei; Sie können es jetzt noch einmal versuchen.")
                                     .arg(dataFile);
        }
        return holder.held ? QStringLiteral("Die Datei „%1“ wird gerade von einem anderen Programm verwendet%2, und "
                                            "Ferrovant hat vergeblich darauf gewartet. Bitte versuchen Sie es in einem "
                                            "Moment noch einmal.")
                                 .arg(dataFile, who)
                           : QStringLiteral("Die Datei „%1“ wurde die ganze Wartezeit über von einem anderen Programm "
                                            "verwendet. Inzwischen ist sie frei; Sie können es jetzt noch einmal "
                                            "versuchen.")
                                 .arg(dataFile);
    }
    case Cause::NoLocks:
        return QStringLiteral("Der Datenordner lässt keine Dateisperren zu. ") + unwritten
            + QStringLiteral(" Bitte lassen Sie den Datenordner so einrichten, dass er Dateisperren zulässt (bei "
                             "einem Netzlaufwerk: mit Sperrdienst).");
    case Cause::NotAFile:
        return QStringLiteral("An der Stelle der Sperrdatei „%1“ steht nicht die Datei des Programms, sondern %2. ")
                   .arg(lockFile, m_found)
            + byAnother + unwritten + removeIt.arg(QStringLiteral("diesen Eintrag"));
    case Cause::SecondName:
        return QStringLiteral("Die Sperrdatei „%1“ hat einen zweiten Namen (eine feste Verknüpfung); so benutzt Ferrovant "
                              "sie nicht als Sperre. ")
                   .arg(lockFile)
            + byAnother + unwritten + removeIt.arg(QStringLiteral("die Sperrdatei"));
    case Cause::NotOpenable:
        return QStringLiteral("Die Sperrdatei „%1“ kann Ferrovant nicht zum Schreiben öffnen (%2). ").arg(lockFile, m_found)
            + byAnother + unwritten + removeIt.arg(QStringLiteral("die Sperrdatei"));
    case Cause::NotMade:
        return QStringLiteral("Die Sperrdatei „%1“ kann Ferrovant nicht anlegen (%2). ").arg(lockFile, m_found) + unwritten;
    case Cause::NoFolder: {
        const QString folder = shown(QFileInfo(m_lockFile).path());
        QString why = m_found;
        if (!why.isEmpty())
            why[0] = why.at(0).toUpper();
        return QStringLiteral("Der Ordner „%1“ mit der Datei „%2“ ist nicht erreichbar. %3. ").arg(folder, dataFile, why)
            + QStringLiteral("Ferrovant schreibt die Datei deshalb nicht. Bitte lassen Sie den Datenordner von der "
                             "Person prüfen, die ihn betreut.");
    }
    }
    return QString();
}

void StoreLock::setWaiting(Waiting* waiting)
{
    LockTable& locks = table();
    const std::lock_guard guard(locks.mutex);
    locks.window = waiting;
}

StoreLock::Waiting* StoreLock::waiting()
{
    LockTable& locks = table();
    const std::lock_guard guard(locks.mutex);
    return locks.window;
}

StoreLock::WaitBudget::WaitBudget(int ms)
{
    LockTable& locks = table();
    const std::lock_guard guard(locks.mutex);
    m_owns = locks.budgets.try_emplace(std::this_thread::get_id(), Budget {std::max(0, ms), false}).second;
}

StoreLock::WaitBudget::~WaitBudget()
{
    if (!m_owns)
        return;
    LockTable& locks = table();
    const std::lock_guard guard(locks.mutex);
    locks.budgets.erase(std::this_thread::get_id());
}

StoreLock::StoreLock(const QString& file, int requestedWaitMs)
    : m_key(QFileInfo(file).absoluteFilePath())
{
    LockTable& locks = table();
    const std::thread::id me = std::this_thread::get_id();
    qint64 waitMs = requestedWaitMs;
    Waiting* shownWait = nullptr;
    {
        const std::lock_guard guard(locks.mutex);
        if (const auto it = locks.held.find(m_key); it != locks.held.end() && it->second.owner == me) {
            ++it->second.depth;
            m_held = true;
            return;
        }
        if (const auto budget = locks.budgets.find(me); budget != locks.budgets.end())
            waitMs = budget->second.givenUp ? 0 : std::min(waitMs, budget->second.leftMs);
        if (locks.waiting.count(me))
            waitMs = 0;
        if (onWindowThread())
            shownWait = locks.window;
    }
    const QString lockFile = lockFileOf(m_key);
    Handle taken;
    QElapsedTimer waited;
    waited.start();
    // The first look does not wait, so that a wait is shown before it begins.
    Look look = lookOnce(lockFile, taken, m_refused);
    bool givenUp = false;
    if (look == Look::Busy && waitMs > 0) {
        {
            const std::lock_guard guard(locks.mutex);
            locks.waiting.insert(me);
        }
        if (shownWait)
            shownWait->begins(m_key, int(waitMs));
        for (qint64 left = waitMs - waited.elapsed(); look == Look::Busy && left > 0; left = waitMs - waited.elapsed()) {
            const int step = int(std::min(left, kLookEveryMs));
            if (shownWait) {
                if (!shownWait->pass(step)) {
                    givenUp = true;
                    break;
                }
            } else {
                QThread::msleep(ulong(step));
            }
            look = lookOnce(lockFile, taken, m_refused);
        }
        if (shownWait)
            shownWait->ends();
        const std::lock_guard guard(locks.mutex);
        locks.waiting.erase(me);
    }
    {
        const std::lock_guard guard(locks.mutex);
        if (const auto budget = locks.budgets.find(me); budget != locks.budgets.end()) {
            budget->second.leftMs = std::max<qint64>(0, budget->second.leftMs - waited.elapsed());
            budget->second.givenUp = budget->second.givenUp || givenUp;
        }
        if (look == Look::Taken) {
            locks.held[m_key] = Held {std::move(taken), 1, me};
            m_held = true;
            m_refused = {};
            return;
        }
    }
    if (look == Look::Busy) {
        m_refused = {givenUp ? Cause::Abandoned : Cause::Held, lockFile};
        qCWarning(lcDatastore) << (givenUp ? "Warten auf die Sperre der Datendatei abgebrochen -"
                                           : "Sperre der Datendatei nicht erhalten: von einem anderen Programm gehalten -")
                               << lockFile;
    }
}

StoreLock::~StoreLock()
{
    if (!m_held)
        return;
    LockTable& locks = table();
    const std::lock_guard guard(locks.mutex);
    const auto it = locks.held.find(m_key);
    if (it == locks.held.end() || --it->second.depth > 0)
        return;
    // Nobody holds it from here on, so the file names nobody; closing the
    // lock file's last descriptor gives its lock up.
    if (::ftruncate(it->second.file.fd(), 0) != 0)
        qCWarning(lcDatastore) << "Inhaber der Sperre nicht gelöscht:" << lockFileOf(m_key);
    locks.held.erase(it);
}
