// Headers of the program included in angle brackets and by a path from the
// including file's folder: their calls are found as any other's.
#include <datastore/PlantedInAngles.h>

#include "../datastore/PlantedRelative.h"

namespace planted {

bool includedEitherWay(const QString& p)
{
    return removedInAHeaderInAngles(p) && removedInAHeaderByRelativePath(p);
}

} // namespace planted
