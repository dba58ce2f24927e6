// Where each camera of a live view is served, and the route that lists them
// (GET /api/cameras), for the page that shows every camera at once.
//
// Camera N's page and API live under CameraPrefix(N) ("/cameras/N/": its
// page there, its API at "/cameras/N/api/..."); the first camera's are also
// at the top ("/", "/api/..."), so a single-camera view keeps its URLs.
// Thread-safety: the handler may run on any server thread at once (it reads
// only what the rig fixed at open).
#pragma once

#include <string>

#include "host/live/live_rig.h"

namespace httplib {
struct Response;
}  // namespace httplib

namespace qv::host::live {

// "/cameras/N/".
std::string CameraPrefix(size_t index);

// {"cameras": [{"index", "name", "model", "prefix"}, ...]} in the rig's order.
void ListCameras(LiveRig& rig, httplib::Response& res);

}  // namespace qv::host::live
