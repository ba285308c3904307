#pragma once

#include "datastore/FileHeartbeat.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace fvtest {

/// Sets |file|'s time |ageSecs| before the time its file system gives now:
/// a heartbeat that has been silent that long.
inline bool setFileAge(const QString& file, qint64 ageSecs)
{
    const std::optional<qint64> now = FileHeartbeat::fileSystemNowMs(file);
    if (!now)
        return false;
    const qint64 at = *now - ageSecs * 1000;
    const struct timespec times[2] = {{time_t(at / 1000), long(at % 1000) * 1000000},
                                      {time_t(at / 1000), long(at % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

/// Moves |file|'s time |secs| back: time passed on the folder's clock since
/// it was written. False when the file is not there.
inline bool makeOlder(const QString& file, qint64 secs)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    struct timespec at = st.st_mtim;
    at.tv_sec -= time_t(secs);
    const struct timespec times[2] = {at, at};
    return ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0;
}

} // namespace fvtest
