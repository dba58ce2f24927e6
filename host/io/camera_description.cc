/*
 * Collects what a saved image needs to say about its camera. DescribeCamera gathers every property
 * as a name and text pair, the image pixel size, the bit depth, a channel name and a UTC
 * acquisition time into an AcquisitionInfo. CaptureText writes exposure, binning, bit depth and
 * image size as one line of JSON.
 */
#include "host/io/camera_description.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "host/io/frame_stamp.h"

namespace qv::host {
namespace {

constexpr const char* kPixelSizeProperty = "PixelSize(um)";
constexpr unsigned kColourBytesPerPixel = 4;

// A host buffer's text, whether or not the device ended it.
std::string Terminated(const char* buffer) {
  // strnlen stops at HostStringLimit - 1, so a buffer the device left unterminated is not read
  // past its end.
  return std::string(buffer, strnlen(buffer, HostStringLimit - 1));
}

std::string PropertyText(MM::Device& device, const char* name) {
  char value[HostStringLimit] = {};
  // A property that cannot be read gives "" rather than an error.
  if (device.ReadProperty(name, value) != 0) return "";
  return Terminated(value);
}

std::vector<std::pair<std::string, std::string>> AllProperties(MM::Device& device) {
  std::vector<std::pair<std::string, std::string>> properties;
  const unsigned count = device.PropertyCount();
  for (unsigned i = 0; i < count; ++i) {
    char name[HostStringLimit] = {};
    // Names that cannot be read are skipped, so the list may be shorter than PropertyCount.
    if (!device.PropertyNameAt(i, name)) continue;
    const std::string terminated = Terminated(name);
    properties.emplace_back(terminated, PropertyText(device, terminated.c_str()));
  }
  return properties;
}

}  // namespace

double ImagePixelSizeUm(double sensorPixelUm, int binFactor) {
  // For example, 6.5 µm at binning 2 gives 13 µm; a factor of 1 or less leaves the size unchanged.
  return binFactor > 1 ? sensorPixelUm * binFactor : sensorPixelUm;
}

double ImagePixelSizeUm(MM::Camera& camera) {
  if (!camera.PropertyExists(kPixelSizeProperty)) return 0.0;
  // Text that strtod cannot read gives 0.
  return ImagePixelSizeUm(std::strtod(PropertyText(camera, kPixelSizeProperty).c_str(), nullptr),
                          camera.BinFactor());
}

AcquisitionInfo DescribeCamera(MM::Camera& camera, const std::string& name,
                               const std::string& creator) {
  AcquisitionInfo info;
  info.name = name;
  info.creator = creator;
  info.acquired = UtcNow();
  info.properties = AllProperties(camera);
  info.pixelSizeUm = ImagePixelSizeUm(camera);
  info.significantBits = camera.ImageBitDepth();
  char channel[HostStringLimit] = {};
  camera.ChannelName(0, channel);
  const bool colour = camera.ImageBytesPerPixel() >= kColourBytesPerPixel;
  // When the device gives no channel name, 4 or more bytes per pixel is named "RGB" and anything
  // less "Grey".
  info.channelNames.push_back(channel[0] != '\0' ? Terminated(channel) : colour ? "RGB" : "Grey");
  return info;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the caller's struct instead of a shared one. The format gives seconds precision
  // with a trailing "Z".
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string CaptureText(MM::Camera& camera, const std::string& name) {
  const nlohmann::json description = {{"Camera", name},
                                      {kExposureKey, camera.GetExposure()},
                                      {kBinningKey, camera.BinFactor()},
                                      {"BitDepth", camera.ImageBitDepth()},
                                      {kWidthKey, camera.ImageWidth()},
                                      {kHeightKey, camera.ImageHeight()}};
  // An indent of -1 writes everything on one line. The replace handler writes invalid UTF-8 in a
  // name as replacement characters instead of throwing.
  return description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qv::host
