// The host core mmgr-host hands to the camera: HostCoreImpl, and beside it
// the time at which each accepted frame arrived (PushImage), so a recorded
// frame carries its own time stamp however long it then waits in the image
// buffer.
//
// Contract: frames are known by ImageFrame::index (push order since the
// acquisition began, as the image buffer counts them); a new acquisition
// forgets every stamp. TakeStamp hands out a frame's stamp once and forgets
// the stamps of earlier frames (taken, or dropped from a full buffer).
// Thread-safety: the module pushes from its sequence thread while the host
// thread takes stamps; `mu` orders the two, and is held across the push so
// that a frame is never seen by the consumer before its stamp is stored.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "base/mutex.h"
#include "host/core/host_core_impl.h"

namespace qv::host {

class StampedHostCore : public HostCoreImpl {
 public:
  using Clock = std::chrono::steady_clock;
  using HostCoreImpl::HostCoreImpl;

  int PrepareForAcquisition(const MM::Device* caller) override EXCLUDES(mu);
  int PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                unsigned height, unsigned bytesPerPixel, const char* serializedMetadata,
                bool process) override EXCLUDES(mu);

  // When the frame with this index arrived; nothing when it is unknown.
  std::optional<Clock::time_point> TakeStamp(uint64_t index) EXCLUDES(mu);

 private:
  qv::Mutex mu;
  std::deque<std::pair<uint64_t, Clock::time_point>> stamps GUARDED_BY(mu);
  uint64_t accepted GUARDED_BY(mu) = 0;  // the index the next accepted frame gets
};

}  // namespace qv::host
