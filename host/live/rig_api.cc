/*
 * Answers the camera list request with each rig camera's index, device name, model and the URL
 * prefix its own routes sit under, as JSON the client must not cache.
 */
#include "host/live/rig_api.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace qv::host::live {

// Index 2 gives "/cameras/2/", trailing slash included.
std::string CameraPrefix(size_t index) { return "/cameras/" + std::to_string(index) + "/"; }

void ListCameras(LiveRig& rig, httplib::Response& res) {
  nlohmann::json cameras = nlohmann::json::array();
  for (size_t i = 0; i < rig.size(); ++i) {
    cameras.push_back({{"index", i},
                       {"name", rig.camera(i).deviceName()},
                       {"model", rig.model(i)},
                       {"prefix", CameraPrefix(i)}});
  }
  const nlohmann::json body = {{"cameras", cameras}};
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

}  // namespace qv::host::live
