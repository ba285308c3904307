// A call by name in a header that a unit includes by a path from the including file's folder: the
// compiler finds the header whatever the spelling, and so does the check.
#pragma once

#include <QFile>

namespace planted {

inline bool removedInAHeaderByRelativePath(const QString& p)
{
    return QFile::remove(p); // data-folder: QFile::remove
}

} // namespace planted
