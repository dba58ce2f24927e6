// The live view's HTTP server (cpp-httplib): the page's files and the JSON
// API over each camera of the LiveRig.
//
// Every camera's routes below are served under its prefix (rig_api.h:
// "/cameras/N/api/...", its page at "/cameras/N/"); the first camera's are
// also served at the top, as listed. "/" is the first camera's page when
// there is one camera, and the page of all cameras (cameras.html) when
// there are several.
//
//   GET  /api/cameras               the cameras: index, name, model, prefix
//   GET  /api/cameras/events        one event stream of every camera (rig_events.h)
//   GET  /api/properties            every property, with its group
//   GET  /api/properties/{name}     one property
//   PUT  /api/properties/{name}     body: the value (a JSON string or number)
//   GET  /api/frame[?after=SERIAL]  the newest frame as JPEG (waits for a newer one)
//   GET  /api/histogram             histogram and figures of the newest frame
//   GET  /api/pixel?x=X&y=Y         the camera's values of one pixel
//   GET|PUT|DELETE /api/region      the region of interest
//   POST /api/snap                  a TIFF of the newest frame (download)
//   POST /api/record                body {"frames": N[, "name": FILE]}: a TIFF on the server
//   GET  /api/status                device, frame size, rates, recording progress
//   GET  /api/geometry              region, bin factor, pixel size, sensor size
//   GET  /api/saturation            the saturated pixels of the newest frame
//   GET  /api/events                server-sent events: property and region changes
//
// Contract: bad input (unknown property, refused or malformed value,
// oversized body, unknown path) is answered 4xx with {"error": reason};
// nothing a client sends ends the server. JPEG encoding happens at most
// once per frame of a camera, whatever the number of viewers (ViewCache).
// A token (non-loopback address) guards every route of every camera.
// Thread-safety: Serve blocks in one thread, Stop may come from another;
// requests run on the server's own pool.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/live/live_options.h"
#include "host/live/live_rig.h"

namespace httplib {
class Server;
}

namespace qv::host::live {

class LiveApi;
class RigEvents;
class ViewApi;

class LiveServer {
 public:
  // Serves every camera of `rig`, which outlives the server.
  LiveServer(LiveRig& rig, const LiveOptions& options);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // The bound port (the system's choice for port 0), or -1 with the reason.
  int Bind(const std::string& address, int port, std::string* error);
  // Serves until Stop; false when the server failed.
  bool Serve();
  void Stop();

 private:
  // Camera i's routes under `prefix` ("/" or "/cameras/i/").
  void AddCameraRoutes(const std::string& prefix, size_t i);

  std::vector<std::unique_ptr<LiveApi>> apis;  // one per camera, in the rig's order
  std::vector<std::unique_ptr<ViewApi>> viewApis;
  std::unique_ptr<RigEvents> rigEvents;
  std::unique_ptr<httplib::Server> http;
};

}  // namespace qv::host::live
