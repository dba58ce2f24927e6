// The routes that help a viewer read the image: the geometry that relates
// image pixels to the sensor and to micrometres (GET /api/geometry) and the
// saturated pixels of the newest frame (GET /api/saturation). Failures are
// answered with a status and {"error": reason}, as every route.
// Thread-safety: every handler may run on any server thread at once.
#pragma once

#include "host/live/live_camera.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace qv::host::live {

// The coarsest saturation mask a viewer may ask for: one bit per 64 x 64
// pixels.
constexpr unsigned kMaxSaturationBlock = 64;

class ViewApi {
 public:
  explicit ViewApi(LiveCamera& liveCamera) : camera(liveCamera) {}

  // {"region", "binFactor", "pixelSizeUm", "sensor": {"width", "height"},
  //  "frame": {"serial", "width", "height"} of the newest frame or null}.
  void Geometry(httplib::Response& res);
  // ?block=N (1 ... kMaxSaturationBlock, default 1): {"serial", "width",
  // "height", "bitDepth", "pixels", "block", "maskWidth", "maskHeight",
  // "mask": base64 of SaturationMask::bits} of the newest frame; 400 for a
  // bad block, 503 before the first frame.
  void Saturation(const httplib::Request& req, httplib::Response& res);

 private:
  LiveCamera& camera;
};

}  // namespace qv::host::live
