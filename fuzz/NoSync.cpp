// The fuzz targets look for faults in how bytes are read and rewritten, not
// in what reaches the disk: the writers' syncs return at once here, so a run
// tries thousands of inputs a second instead of waiting on the disk for each.
// Linked into every target, these definitions take the place of the C
// library's for the whole program.
#include "platform/RunObjects.h"

extern "C" int fsync(int)
{
    return 0;
}

extern "C" int fdatasync(int)
{
    return 0;
}

// The owner of what the layers keep for the run: libFuzzer's main() is not
// ours, so it is made before it and ends after it.
platform::RunObjects runObjects;
