// The start's sweep of temporary files that killed writers left behind. Kept
// apart from the writer itself, which needs no facts of other processes.
#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/System.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <unistd.h>

namespace platform {

namespace {

// "<target>.~<pid>.<computer>-<hex>.tmp" as open() names it, the computer
// missing in names of older runs; captures the pid and the computer.
const QRegularExpression& temporaryPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^.+\\.~([1-9][0-9]{0,9})(?:\\.([0-9a-f]{8}))?-[0-9a-f]{1,8}\\.tmp$"));
    return pattern;
}

int removeStaleIn(const QString& folder, int depth, qint64 otherComputerStaleSecs)
{
    int removed = 0;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links are never followed nor removed: what they point at is not ours to judge.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            if (depth > 0)
                removed += removeStaleIn(entry.absoluteFilePath(), depth - 1, otherComputerStaleSecs);
            continue;
        }
        const QRegularExpressionMatch match = temporaryPattern().match(entry.fileName());
        if (!match.hasMatch() || !entry.isFile() || entry.ownerId() != ::geteuid())
            continue;
        const QString computer = match.captured(2);
        if (!computer.isEmpty() && computer != AtomicFile::computerTag()) {
            // Another computer's process cannot be seen from here: only a file
            // no write has touched for so long is clearly left behind. A clock
            // set back makes the file younger, never older.
            const QDateTime changed = entry.lastModified();
            if (!changed.isValid() || changed.secsTo(now()) < otherComputerStaleSecs)
                continue;
            if (QFile::remove(entry.absoluteFilePath()))
                ++removed;
            continue;
        }
        bool ok = false;
        const qint64 owner = match.captured(1).toLongLong(&ok);
        // Any live process of that id keeps the file, whoever runs it: it may be
        // another run of ours in the middle of a save.
        if (!ok || owner > std::numeric_limits<qint32>::max() || owner == ::getpid()
            || System::isProcessAlive(static_cast<qint32>(owner)))
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace

int AtomicFile::removeStaleTemporaries(const QString& folder, int depth, qint64 otherComputerStaleSecs)
{
    if (folder.isEmpty())
        return 0;
    return removeStaleIn(folder, std::max(0, depth), otherComputerStaleSecs);
}

} // namespace platform
