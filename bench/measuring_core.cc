/*
 * Wraps the host core so that each PushImage is stamped before the frame is handed on, and so that
 * PrepareForAcquisition clears the stamps.
 */
#include "bench/measuring_core.h"

#include "bench/allocation_counter.h"
#include "bench/cpu_clock.h"

namespace qv::bench {

int MeasuringCore::PrepareForAcquisition(const MM::Device* caller) {
  pushes_.store(0, std::memory_order_release);
  hostAllocations_ = 0;
  return HostCoreImpl::PrepareForAcquisition(caller);
}

int MeasuringCore::PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                             unsigned height, unsigned bytesPerPixel, const char* metadata,
                             bool process) {
  CountAllocationsOnThisThread();  // a thread-local flag: cheap to set every time
  const size_t n = pushes_.load(std::memory_order_relaxed);
  const uint64_t before = CountedAllocations();
  // Pushes beyond kMaxFrames are passed on unstamped, so the fixed arrays are never overrun.
  if (n < kMaxFrames) {
    allocations_[n] = before;
    moduleAllocations_[n] = before - hostAllocations_;
    threadCpu_[n] = ThreadCpuSeconds();
    processCpu_[n] = ProcessCpuSeconds();
    pushes_.store(n + 1, std::memory_order_release);
  }
  const int answer =
      HostCoreImpl::PushImage(caller, pixels, width, height, bytesPerPixel, metadata, process);
  // This sums the allocations made inside the host's own PushImage so the next stamp can subtract
  // them. For example, 40 counted in all with 10 from the host leaves 30 for the module and SDK.
  hostAllocations_ += CountedAllocations() - before;
  return answer;
}

}  // namespace qv::bench
