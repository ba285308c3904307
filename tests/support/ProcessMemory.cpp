/*
 * Reads this process's memory sizes from Linux /proc; the peak counts only from the last reset
 * done through clear_refs.
 */
#include "support/ProcessMemory.h"

#include <QByteArray>
#include <QFile>

namespace fvtest {

long processStatusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For example, "VmRSS:   1234 kB" gives 1234: the text past the key is trimmed and cut at the
    // first space.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

long residentKiBResettingPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return processStatusKiB("VmRSS:");
}

long peakResidentKiB()
{
    return processStatusKiB("VmHWM:");
}

} // namespace fvtest
