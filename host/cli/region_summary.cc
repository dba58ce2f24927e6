/*
 * Renders the camera's current region as a summary line, adding the sensor's size when SensorSize
 * reports it, and as JSON fields.
 */
#include "host/cli/region_summary.h"

#include <boost/format.hpp>

#include "host/core/region_report.h"

namespace qv::host::cli {

std::string RegionSummaryText(const CameraContext& context) {
  const std::string text = "region: " + RegionText(context.CurrentRegion());
  unsigned width = 0, height = 0;
  if (!SensorSize(context.device(), &width, &height)) return text;
  return text + (boost::format(" of the %u x %u sensor") % width % height).str();
}

void AddRegionJson(const CameraContext& context, nlohmann::json* out) {
  // The region is read once, so all four JSON fields come from the same answer.
  const Region region = context.CurrentRegion();
  (*out)["region"] = {
      {"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
  (*out)["regionNote"] = context.regionNote();
}

}  // namespace qv::host::cli
