#include "host/core/event_log.h"

#include <algorithm>
#include <cstddef>

namespace qv::host {

const char* EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::Log:
      return "log";
    case EventKind::PropertyChanged:
      return "property";
    case EventKind::ExposureChanged:
      return "exposure";
    case EventKind::PrepareForAcquisition:
      return "prepare";
    case EventKind::AcquisitionFinished:
      return "finished";
    case EventKind::ClearImageQueue:
      return "clear";
  }
  return "unknown";
}

EventLog::EventLog(size_t maxEvents) : capacity(maxEvents == 0 ? 1 : maxEvents) {}

void EventLog::Append(HostEvent event) {
  event.when = std::chrono::steady_clock::now();
  qv::MutexLock lock(mu);
  event.index = nextIndex++;
  events.push_back(std::move(event));
  if (events.size() > capacity) events.pop_front();
  appended.NotifyAll();
}

// The stored indices run without a gap up to nextIndex - 1, so the first
// wanted event is found by arithmetic: a reader that follows the log costs
// the events it gets, not the (up to `capacity`) events kept.
std::vector<HostEvent> EventLog::CopySince(uint64_t from) const {
  const uint64_t oldest = nextIndex - events.size();
  const uint64_t skipped = from > oldest ? std::min<uint64_t>(from - oldest, events.size()) : 0;
  return std::vector<HostEvent>(events.begin() + static_cast<std::ptrdiff_t>(skipped),
                                events.end());
}

std::vector<HostEvent> EventLog::Since(uint64_t from) const {
  qv::MutexLock lock(mu);
  return CopySince(from);
}

std::vector<HostEvent> EventLog::WaitSince(uint64_t from, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  qv::MutexLock lock(mu);
  appended.WaitUntil(mu, deadline, [this, from]() REQUIRES(mu) { return nextIndex > from; });
  return CopySince(from);
}

uint64_t EventLog::NextIndex() const {
  qv::MutexLock lock(mu);
  return nextIndex;
}

}  // namespace qv::host
