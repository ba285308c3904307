// A call by name in a header that a unit includes in angle brackets: the
// compiler finds the header whatever the spelling, and so does the check.
#pragma once

#include <QFile>

namespace planted {

inline bool removedInAHeaderInAngles(const QString& p)
{
    return QFile::remove(p); // data-folder: QFile::remove
}

} // namespace planted
