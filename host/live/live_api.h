// The handlers behind the live view's HTTP routes (see live_server.h for
// the list). Each takes what it needs from the request and fills the
// response; failures are answered with a status and {"error": reason}.
// Thread-safety: every handler may run on any server thread at once.
#pragma once

#include <atomic>
#include <string>

#include "host/io/tiff_writer.h"
#include "host/live/live_camera.h"
#include "host/live/live_options.h"
#include "host/live/property_feed.h"
#include "host/live/rate_meter.h"
#include "host/live/view_cache.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace qv::host::live {

class LiveApi {
 public:
  LiveApi(LiveCamera& liveCamera, PropertyFeed& propertyFeed, const LiveOptions& liveOptions)
      : camera(liveCamera), feed(propertyFeed), options(liveOptions) {}

  void Asset(const std::string& name, httplib::Response& res);
  void Properties(httplib::Response& res);
  void Property(const std::string& name, httplib::Response& res);
  void WriteProperty(const std::string& name, const httplib::Request& req, httplib::Response& res);
  void Frame(const httplib::Request& req, httplib::Response& res);
  void Histogram(httplib::Response& res);
  void Pixel(const httplib::Request& req, httplib::Response& res);
  void GetRegion(httplib::Response& res);
  void PutRegion(const httplib::Request& req, httplib::Response& res);
  void DeleteRegion(const httplib::Request& req, httplib::Response& res);
  void Snap(const httplib::Request& req, httplib::Response& res);
  void Record(const httplib::Request& req, httplib::Response& res);
  void Status(httplib::Response& res);
  void Events(httplib::Response& res);

  // Ends the waits of long requests and event streams (shutdown).
  void Stop() { stopping = true; }

 private:
  LiveFrame NewestFrame();
  // A file name the server gives: with several cameras, the camera's name
  // goes into it (camera_file_name.h), so snaps and recordings of cameras
  // made in the same second never share a name.
  std::string CameraOwnName(const std::string& name);
  // What an OME-TIFF file says about the camera and the frame's bits.
  AcquisitionInfo Acquisition(const LiveFrame& frame);
  void Reply(httplib::Response& res, const ChangeResult& result);
  // The applied region with "note", RegionNote(asked, applied).
  // The change goes to the event streams too, in the name of the viewer
  // that asked.
  void SendRegionChange(const httplib::Request& req, httplib::Response& res, const Region& asked);

  LiveCamera& camera;
  PropertyFeed& feed;
  const LiveOptions options;
  ViewCache views;
  RateMeter viewerRate;
  std::atomic<bool> stopping{false};
  // Event streams open now: each holds one of the server's request threads
  // for as long as the viewer stays, so their number is capped (live_api.cc).
  std::atomic<int> openEventStreams{0};
};

// {"error": message} with that status.
void Fail(httplib::Response& res, int status, const std::string& message);

}  // namespace qv::host::live
