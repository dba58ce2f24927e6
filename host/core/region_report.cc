#include "host/core/region_report.h"

#include <boost/format.hpp>
#include <cstdio>

namespace qv::host {
namespace {

// The device's code for a refused value.
constexpr int kInvalidValue = 3;

// How the sides changed: "grown to W x H", "cut to W x H", "resized to
// W x H" (one side grown, the other cut), or "" when they did not.
std::string SizeChange(const Region& asked, const Region& applied) {
  if (asked.width == applied.width && asked.height == applied.height) return "";
  const bool grown = applied.width >= asked.width && applied.height >= asked.height;
  const bool cut = applied.width <= asked.width && applied.height <= asked.height;
  const char* verb = grown ? "grown" : cut ? "cut" : "resized";
  return (boost::format("%s to %u x %u") % verb % applied.width % applied.height).str();
}

std::string OriginChange(const Region& asked, const Region& applied) {
  if (asked.x == applied.x && asked.y == applied.y) return "";
  return (boost::format("moved to %u,%u") % applied.x % applied.y).str();
}

}  // namespace

bool AsksForFullFrame(const Region& region) { return region.width == 0 && region.height == 0; }

std::string RegionText(const Region& region) {
  return (boost::format("%u,%u,%u,%u") % region.x % region.y % region.width % region.height).str();
}

std::string RegionNote(const Region& asked, const Region& applied) {
  if (AsksForFullFrame(asked) || asked == applied) return "";
  const std::string size = SizeChange(asked, applied);
  const std::string origin = OriginChange(asked, applied);
  const std::string changes = size.empty()     ? origin
                              : origin.empty() ? size
                                               : size + " and " + origin;
  return "region " + RegionText(asked) + " " + changes + " by the camera";
}

std::string RegionRefusal(const Region& asked, int code, const std::string& errorText,
                          unsigned sensorWidth, unsigned sensorHeight) {
  if (code != kInvalidValue) {
    return (boost::format("cannot set the region %s: %s (code %d)") % RegionText(asked) %
            errorText % code)
        .str();
  }
  // The device's text for this code names the property it last touched,
  // which a region is not: the rule says more.
  const std::string sensor =
      sensorWidth != 0 && sensorHeight != 0
          ? (boost::format("the %u x %u sensor") % sensorWidth % sensorHeight).str()
          : "the sensor";
  return (boost::format("cannot set the region %s (code %d): a region needs a width, a height "
                        "and its origin on %s") %
          RegionText(asked) % code % sensor)
      .str();
}

bool SensorSize(MM::Device& device, unsigned* width, unsigned* height) {
  if (!device.PropertyExists("Resolution")) return false;
  char text[HostStringLimit] = {};
  if (device.ReadProperty("Resolution", text) != 0) return false;
  text[HostStringLimit - 1] = '\0';
  return std::sscanf(text, "%u x %u", width, height) == 2 && *width > 0 && *height > 0;
}

}  // namespace qv::host
