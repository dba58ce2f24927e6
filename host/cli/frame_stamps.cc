/*
 * Records, for each image the host core accepts, its arrival time, numbered in acceptance order
 * from the last successful PrepareForAcquisition. TakeStamp hands out each frame's time once and
 * discards older stamps nobody claimed. The three methods share stamps_ and accepted_ under mu_.
 */
#include "host/cli/frame_stamps.h"

namespace qv::host::cli {

int StampedHostCore::PrepareForAcquisition(const MM::Device* caller) {
  qv::MutexLock lock(mu_);
  const int answer = HostCoreImpl::PrepareForAcquisition(caller);
  if (answer == 0) {
    stamps_.clear();
    accepted_ = 0;
  }
  return answer;
}

int StampedHostCore::PushImage(const MM::Device* caller, const unsigned char* pixels,
                               unsigned width, unsigned height, unsigned bytesPerPixel,
                               const char* serializedMetadata, bool process) {
  // Taken before locking, so waiting on mu_ does not delay the stamp.
  const Clock::time_point arrived = Clock::now();
  qv::MutexLock lock(mu_);
  const int answer = HostCoreImpl::PushImage(caller, pixels, width, height, bytesPerPixel,
                                             serializedMetadata, process);
  if (answer == 0) stamps_.emplace_back(accepted_++, arrived);
  return answer;
}

std::optional<StampedHostCore::Clock::time_point> StampedHostCore::TakeStamp(uint64_t index) {
  qv::MutexLock lock(mu_);
  while (!stamps_.empty() && stamps_.front().first < index) stamps_.pop_front();
  // Returns nullopt when the frame was never accepted or was already taken.
  if (stamps_.empty() || stamps_.front().first != index) return std::nullopt;
  const Clock::time_point stamp = stamps_.front().second;
  stamps_.pop_front();
  return stamp;
}

}  // namespace qv::host::cli
