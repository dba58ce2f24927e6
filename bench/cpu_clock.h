// CPU time of the calling thread and of the whole process, in seconds. Unlike
// wall time, it does not grow while other programs hold the cores, so it
// shows what the frame path itself costs on a shared machine.
// Thread-safety: any thread.
#pragma once

#include <time.h>

namespace qv::bench {

inline double CpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuSeconds() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace qv::bench
