#pragma once

namespace fvtest {

/// A size the system reports for this process in /proc/self/status, in KiB
/// ("VmRSS:", "VmHWM:", "VmSize:"); -1 when it cannot be read.
long processStatusKiB(const char* key);

/// The resident size now, with the peak reset to it: memory freed by an
/// earlier round and reused would hide a growth measured from the current size.
long residentKiBResettingPeak();

/// The peak resident size since the last residentKiBResettingPeak().
long peakResidentKiB();

} // namespace fvtest
