// The one event stream of every camera (GET /api/cameras/events), for the
// page of all cameras: a browser keeps at most six connections to a server,
// and a stream of each camera would take one each for as long as the page
// is open. Each block is a camera's "property" or "region" event as its own
// stream sends it (event_stream.h), with "camera": its index added to the
// data.
//
// Contract: a change shows in the stream within about kRigEventPoll of the
// camera's feed publishing it; the cap and shutdown are event_stream.h's.
// Thread-safety: Serve may run on any server thread at once; Stop from any.
#pragma once

#include <atomic>
#include <chrono>

#include "host/live/live_rig.h"

namespace httplib {
struct Response;
}  // namespace httplib

namespace qv::host::live {

// How often a waiting stream looks at the cameras' feeds besides the first.
constexpr auto kRigEventPoll = std::chrono::milliseconds(100);

class RigEvents {
 public:
  explicit RigEvents(LiveRig& liveRig) : rig(liveRig) {}

  void Serve(httplib::Response& res);
  // Ends the streams (shutdown).
  void Stop() { stopping = true; }

 private:
  // The blocks of every camera's changes since `next` (advanced past them).
  std::string Collect(std::vector<uint64_t>& next);

  LiveRig& rig;
  std::atomic<bool> stopping{false};
  std::atomic<int> openStreams{0};
};

}  // namespace qv::host::live
