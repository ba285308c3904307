// The start's sweep of temporary files that killed writers left behind. Kept
// apart from the writer itself, which needs no facts of other processes.
#include "platform/AtomicFile.h"

#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/System.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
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

// The folder is listed and its files removed through its descriptor, reached
// without following a link: another user of a shared data folder may have
// put a link to a folder of this user's in its place.
int removeStaleIn(const QString& folder, int depth, qint64 otherComputerStaleSecs)
{
    int removed = 0;
    const SafeFile::Handle opened = SafeFile::openFolder(folder);
    for (const SafeFile::Entry& entry : SafeFile::entriesIn(opened)) {
        // Links are never followed nor removed: what they point at is not ours to judge.
        if (S_ISDIR(entry.st.st_mode)) {
            if (depth > 0)
                removed += removeStaleIn(folder + QLatin1Char('/') + entry.name, depth - 1, otherComputerStaleSecs);
            continue;
        }
        const QRegularExpressionMatch match = temporaryPattern().match(entry.name);
        if (!match.hasMatch() || !S_ISREG(entry.st.st_mode) || entry.st.st_uid != ::geteuid())
            continue;
        const QByteArray name = QFile::encodeName(entry.name);
        const QString computer = match.captured(2);
        if (!computer.isEmpty() && computer != AtomicFile::computerTag()) {
            // Another computer's process cannot be seen from here: only a file
            // no write has touched for so long is clearly left behind. A clock
            // set back makes the file younger, never older.
            const QDateTime changed = QDateTime::fromSecsSinceEpoch(entry.st.st_mtim.tv_sec);
            if (changed.secsTo(now()) < otherComputerStaleSecs)
                continue;
            if (::unlinkat(opened.fd(), name.constData(), 0) == 0)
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
        if (::unlinkat(opened.fd(), name.constData(), 0) == 0)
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
