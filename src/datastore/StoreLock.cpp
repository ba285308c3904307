#include "datastore/StoreLock.h"

#include "datastore/Logging.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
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

// A program killed between creating its lock file and writing its number,
// name and host into it (one write, right after the creation) leaves a lock
// that names nobody, which QLockFile never finds stale with no age limit.
// Such a file is taken over once it is older than any live writer needs and
// nobody holds the system lock QLockFile puts on its file. A complete lock
// file stays QLockFile's to judge: on a folder shared by several computers
// the system lock of another one may not be seen.
bool removeUnwrittenLock(const QString& lockFile)
{
    QFile file(lockFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.read(4096).count('\n') >= 3)
        return false;
    const QDateTime modified = QFileInfo(lockFile).lastModified();
    if (!modified.isValid() || modified.msecsTo(QDateTime::currentDateTime()) < kUnwrittenAgeMs)
        return false;
    const QByteArray name = QFile::encodeName(lockFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(name.constData()) == 0;
    ::close(fd);
    if (removed)
        qCWarning(lcDatastore) << "Unvollständige Sperrdatei eines beendeten Programms entfernt:" << lockFile;
    return removed;
}

} // namespace

QString StoreLock::lockFileOf(const QString& file)
{
    return file + QStringLiteral(".lock");
}

StoreLock::StoreLock(const QString& file, int waitMs)
    : m_key(QFileInfo(file).absoluteFilePath())
{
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
    // In slices: a lock that names nobody ages into being taken over meanwhile.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qint64 left = std::max<qint64>(0, waitMs - waited.elapsed());
        if (held.lock->tryLock(int(std::min<qint64>(left, 500)))
            || (removeUnwrittenLock(lockFileOf(m_key)) && held.lock->tryLock(0))) {
            held.depth = 1;
            m_held = true;
            return;
        }
        if (left == 0 || waited.elapsed() >= waitMs)
            break;
    }
    qCWarning(lcDatastore) << "Sperre der Datendatei nicht erhalten, Fehler" << held.lock->error();
    heldLocks().erase(m_key);
}

StoreLock::~StoreLock()
{
    if (!m_held)
        return;
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end())
        return;
    if (--it->second.depth == 0) {
        it->second.lock->unlock();
        heldLocks().erase(it);
    }
}
