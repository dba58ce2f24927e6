/*
 * Merges the change feeds of every camera in the rig into one event stream. Serve records each
 * feed's next index when a stream opens, so the stream carries only later changes. Its producer
 * calls Collect, which drains each feed from that camera's own cursor and tags the events with the
 * camera index. It loops until something arrives, the rig is stopping, or kEventWait has passed.
 */
#include "host/live/rig_events.h"

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "host/live/event_stream.h"

namespace qv::host::live {
namespace {

// The event's data with the camera's index added.
std::string WithCamera(const std::string& data, size_t index) {
  nlohmann::json entry = nlohmann::json::parse(data, nullptr, false);
  // Parsing does not throw. Data that is not a JSON object goes out unchanged, without a camera
  // field.
  if (!entry.is_object()) return data;
  entry["camera"] = index;
  return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string RigEvents::Collect(std::vector<uint64_t>& next) {
  std::string out;
  for (size_t i = 0; i < rig.size(); ++i) {
    for (const HostEvent& event : rig.feed(i).changes().Since(next[i])) {
      next[i] = event.index + 1;
      out += EventBlock(event, WithCamera(event.value, i));
    }
  }
  return out;
}

void RigEvents::Serve(httplib::Response& res) {
  auto next = std::make_shared<std::vector<uint64_t>>();
  for (size_t i = 0; i < rig.size(); ++i) next->push_back(rig.feed(i).changes().NextIndex());
  ServeEventStream(res, openStreams, stopping, [this, next] {
    const auto deadline = std::chrono::steady_clock::now() + kEventWait;
    for (;;) {
      std::string out = Collect(*next);
      if (!out.empty() || stopping || std::chrono::steady_clock::now() >= deadline) return out;
      // Wakes at once for the first camera, within the poll for the others.
      rig.feed(0).changes().WaitSince((*next)[0], kRigEventPoll);
    }
  });
}

}  // namespace qv::host::live
