// The process's resident memory, read from /proc/self/status.
//
// Contract: the readers answer bytes, or 0 when the kernel does not report
// the figure. ResetPeakResident makes the peak (VmHWM) start again from the
// current resident size (Linux 4.0 and later); it answers false when the
// kernel refuses, and the peak then covers the whole process life.
// Thread-safety: any thread; the peak is process-wide.
#pragma once

#include <cstddef>

namespace qv::bench {

size_t ResidentBytes();
size_t PeakResidentBytes();
bool ResetPeakResident();

}  // namespace qv::bench
