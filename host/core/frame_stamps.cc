/*
 * Records, under one lock with each accepted push, the push index and arrival time, and hands each
 * index's time out once; entries are discarded as requested indices move past them.
 */
#include "host/core/frame_stamps.h"

namespace qv::host {

int StampedHostCore::PrepareForAcquisition(const MM::Device* caller) {
  qv::MutexLock lock(mu);
  const int answer = HostCoreImpl::PrepareForAcquisition(caller);
  if (answer == 0) {
    stamps.clear();
    accepted = 0;
  }
  return answer;
}

int StampedHostCore::PushImage(const MM::Device* caller, const unsigned char* pixels,
                               unsigned width, unsigned height, unsigned bytesPerPixel,
                               const char* serializedMetadata, bool process) {
  // The time is read before the lock, so waiting on the consumer does not delay it.
  const Clock::time_point arrived = Clock::now();
  qv::MutexLock lock(mu);
  const int answer = HostCoreImpl::PushImage(caller, pixels, width, height, bytesPerPixel,
                                             serializedMetadata, process);
  // Only accepted frames get an index, matching the buffer's push order.
  if (answer == 0) stamps.emplace_back(accepted++, arrived);
  return answer;
}

std::optional<StampedHostCore::Clock::time_point> StampedHostCore::TakeStamp(uint64_t index) {
  qv::MutexLock lock(mu);
  while (!stamps.empty() && stamps.front().first < index) stamps.pop_front();
  if (stamps.empty() || stamps.front().first != index) return std::nullopt;
  const Clock::time_point stamp = stamps.front().second;
  stamps.pop_front();
  return stamp;
}

}  // namespace qv::host
