// The cameras one `mmgr-host live` shows: each opened in a LiveCamera of its
// own (its own host core, image buffer, sequence and pump; the module is
// loaded once and offers them all), each with the PropertyFeed its viewers
// follow, each running its continuous sequence.
// A camera is known by its index, in the order the cameras were named; the
// first one (index 0) is the one the single-camera URLs serve.
//
// Contract: Open() opens and starts every camera or none: on any failure it
// returns null with the ToolError of the camera that failed (its name in the
// message when there are several), after undoing what it had done. A device
// named twice is the caller's to refuse. Destruction stops every feed before
// its camera.
// Thread-safety: Open and StopSequences from the thread that owns the rig;
// the cameras and feeds are thread-safe themselves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/exit_codes.h"
#include "host/live/live_camera.h"
#include "host/live/live_options.h"
#include "host/live/property_feed.h"

namespace qv::host::live {

// The read-only property that names a camera's model ("Quorvex M5 Cool"),
// also when the rig gives the camera a name of its own.
constexpr const char* kModelProperty = "Model";

class LiveRig {
 public:
  // Opens options.devices in order (one camera, options.device, when empty).
  static std::unique_ptr<LiveRig> Open(const LiveOptions& options, ToolError* error);
  ~LiveRig();
  LiveRig(const LiveRig&) = delete;
  LiveRig& operator=(const LiveRig&) = delete;

  size_t size() const { return members.size(); }
  LiveCamera& camera(size_t index) { return *members[index].camera; }
  PropertyFeed& feed(size_t index) { return *members[index].feed; }
  // The camera's "Model", read once at open ("" when it has none).
  const std::string& model(size_t index) const { return members[index].model; }
  // Every camera's device name, ", " between them.
  std::string Names() const;

  // Stops every camera's sequence, in order (shutdown, after the server).
  void StopSequences();

 private:
  struct Member {
    std::unique_ptr<LiveCamera> camera;
    std::unique_ptr<PropertyFeed> feed;  // follows `camera`: destroyed first
    std::string model;
  };
  LiveRig() = default;
  bool OpenOne(const LiveOptions& options, const std::string& device, bool named, ToolError* error);

  std::vector<Member> members;
};

}  // namespace qv::host::live
