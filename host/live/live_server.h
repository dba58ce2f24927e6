// The live view's HTTP server (cpp-httplib): the page's files and the JSON
// API over the LiveCamera.
//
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
// once per frame, whatever the number of viewers (ViewCache).
// Thread-safety: Serve blocks in one thread, Stop may come from another;
// requests run on the server's own pool.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "host/live/live_camera.h"
#include "host/live/live_options.h"
#include "host/live/property_feed.h"

namespace httplib {
class Server;
}

namespace qv::host::live {

class LiveApi;
class ViewApi;

class LiveServer {
 public:
  LiveServer(LiveCamera& camera, PropertyFeed& feed, const LiveOptions& options);
  ~LiveServer();
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // The bound port (the system's choice for port 0), or -1 with the reason.
  int Bind(const std::string& address, int port, std::string* error);
  // Serves until Stop; false when the server failed.
  bool Serve();
  void Stop();

 private:
  std::unique_ptr<LiveApi> api;
  std::unique_ptr<ViewApi> viewApi;
  std::unique_ptr<httplib::Server> http;
};

}  // namespace qv::host::live
