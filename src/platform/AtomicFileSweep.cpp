// The start's sweep of temporary files that killed writers left behind. Kept
// apart from the writer itself, which needs no facts of other processes.
#include "platform/AtomicFile.h"

#include "platform/FolderSweep.h"
#include "platform/SafeFile.h"
#include "platform/System.h"

#include <QFile>
#include <QRegularExpression>

#include <limits>
#include <optional>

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

} // namespace

int AtomicFile::removeStaleTemporaries(const QString& folder, int depth, qint64 otherComputerStaleSecs)
{
    // Listed and removed through the folder's descriptor, reached without
    // following a link: another user of a shared data folder may have put a
    // link to a folder of this user's in its place. Links are never followed
    // nor removed: what they point at is not ours to judge.
    FolderSweep sweep(folder);
    int removed = 0;
    sweep.run(
        [&](const SafeFile::Handle& in, const SafeFile::Entry& entry) {
            const QRegularExpressionMatch match = temporaryPattern().match(entry.name);
            if (!match.hasMatch() || !S_ISREG(entry.st.st_mode) || entry.st.st_uid != ::geteuid())
                return;
            const QString computer = match.captured(2);
            if (!computer.isEmpty() && computer != AtomicFile::computerTag()) {
                // Another computer's process cannot be seen from here: only a
                // file no write has touched for so long is clearly left
                // behind, by the folder's clock (the other computer's may
                // differ by days).
                const std::optional<qint64> age = sweep.ageMsOf(entry);
                if (!age || *age < otherComputerStaleSecs * 1000)
                    return;
            } else {
                bool ok = false;
                const qint64 owner = match.captured(1).toLongLong(&ok);
                // Any live process of that id keeps the file, whoever runs
                // it: it may be another run of ours in the middle of a save.
                if (!ok || owner > std::numeric_limits<qint32>::max() || owner == ::getpid()
                    || System::isProcessAlive(static_cast<qint32>(owner)))
                    return;
            }
            if (::unlinkat(in.fd(), QFile::encodeName(entry.name).constData(), 0) == 0)
                ++removed;
        },
        depth);
    return removed;
}

} // namespace platform
