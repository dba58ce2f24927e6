// A host core that stamps every PushImage with the allocations made so far on
// the pushing thread (the module's sequence thread), that thread's CPU time
// and the process's CPU time, into storage reserved before the sequence
// starts, so that the stamping itself allocates nothing.
//
// Contract: behaves as HostCoreImpl; counts the first kMaxFrames pushes of
// the acquisition begun by the last PrepareForAcquisition.
// Thread-safety: PushImage on the one delivering thread; the readers on any
// thread once the acquisition has ended (pushes() publishes with release).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/core/host_core_impl.h"

namespace qv::bench {

class MeasuringCore : public host::HostCoreImpl {
 public:
  static constexpr size_t kMaxFrames = 4096;

  explicit MeasuringCore(host::ImageBufferLimits limits) : HostCoreImpl(limits) {}

  int PrepareForAcquisition(const MM::Device* caller) override;
  int PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                unsigned height, unsigned bytesPerPixel, const char* metadata,
                bool process) override;

  size_t pushes() const { return pushes_.load(std::memory_order_acquire); }
  // Allocations on the delivering thread before push `push`: all of them, and
  // those made outside the host's own PushImage (the module's and the SDK's).
  uint64_t allocationsBefore(size_t push) const { return allocations_[push]; }
  uint64_t moduleAllocationsBefore(size_t push) const { return moduleAllocations_[push]; }
  double threadCpuBefore(size_t push) const { return threadCpu_[push]; }
  double processCpuBefore(size_t push) const { return processCpu_[push]; }

 private:
  std::atomic<size_t> pushes_{0};
  std::array<uint64_t, kMaxFrames> allocations_{};
  std::array<uint64_t, kMaxFrames> moduleAllocations_{};
  uint64_t hostAllocations_ = 0;  // made inside HostCoreImpl::PushImage; the delivering thread's
  std::array<double, kMaxFrames> threadCpu_{};   // seconds
  std::array<double, kMaxFrames> processCpu_{};  // seconds
};

}  // namespace qv::bench
