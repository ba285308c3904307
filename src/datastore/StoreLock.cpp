#include "datastore/StoreLock.h"

#include "datastore/Logging.h"

#include <QFileInfo>
#include <QLockFile>

#include <map>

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
    if (held.lock->tryLock(waitMs)) {
        held.depth = 1;
        m_held = true;
        return;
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
