// The applied region in the snap and sequence summaries of mmgr-host: what
// the camera applies now, whether or not --region asked for one, so a
// summary always says which part of the sensor the images show.
// Thread-safety: the host thread that drives the camera.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/cli/camera_context.h"

namespace qv::host::cli {

// "region: 100,200,640,480 of the 2448 x 2048 sensor" (the sensor's size
// left out when the camera does not say it).
std::string RegionSummaryText(const CameraContext& context);

// Adds "region" ({"x", "y", "width", "height"}, the applied one) and
// "regionNote" (the camera's change of --region, "" for none) to `out`.
void AddRegionJson(const CameraContext& context, nlohmann::json* out);

}  // namespace qv::host::cli
