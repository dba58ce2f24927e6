/*
 * Answers the geometry and saturation routes for one camera from its current geometry and newest
 * frame, sending JSON that must not be cached. Saturation first validates the block parameter. It
 * then reads the newest frame once, so every field describes that same frame, and sends the mask
 * bits as base64.
 */
#include "host/live/view_api.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/live/frame_saturation.h"
#include "host/live/live_api.h"

namespace qv::host::live {
namespace {

using nlohmann::json;

constexpr int kBadRequest = 400;
constexpr int kUnavailable = 503;

// Standard base64 with '=' padding. For example, the bytes 0x4D 0x61 form the group 0x4D6100,
// whose sextets 19, 22 and 4 give "TWE" and then "=".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every three bytes, or a final partial group, become four characters, so 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const uint32_t group = uint32_t{bytes[i]} << 16 |
                           (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
    out += kDigits[group >> 18 & 63];
    out += kDigits[group >> 12 & 63];
    out += left > 1 ? kDigits[group >> 6 & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

// The "block" parameter: 1 when missing; false (response filled) when it is
// not a number from 1 to kMaxSaturationBlock.
bool BlockParam(const httplib::Request& req, httplib::Response& res, unsigned* block) {
  *block = 1;
  if (!req.has_param("block")) return true;
  const std::string text = req.get_param_value("block");
  // At most two digits, so stoul can neither throw nor overflow. "08" gives 8, while "100", "-1"
  // and "1.5" become 0 and fail the range check below.
  const bool digits = !text.empty() && text.size() <= 2 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  *block = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
  if (*block < 1 || *block > kMaxSaturationBlock) {
    Fail(res, kBadRequest,
         "\"block\" must be a number from 1 to " + std::to_string(kMaxSaturationBlock));
    return false;
  }
  return true;
}

void SendJson(httplib::Response& res, const json& document) {
  // The answer follows the camera's current state and newest frame, so a cached copy would be
  // stale.
  res.set_header("Cache-Control", "no-store");
  res.set_content(document.dump(), "application/json");
}

json RegionJson(const Region& region) {
  return {{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}};
}

}  // namespace

void ViewApi::Geometry(httplib::Response& res) {
  const ImageGeometry geometry = camera.Geometry();
  const LiveFrame frame = camera.frames().Latest();
  json frameJson;  // null before the first frame
  if (frame.valid()) {
    frameJson = {{"serial", frame.serial},
                 {"width", frame.image->width},
                 {"height", frame.image->height}};
  }
  SendJson(res, {{"region", RegionJson(geometry.region)},
                 {"binFactor", geometry.binFactor},
                 {"pixelSizeUm", geometry.pixelSizeUm},
                 {"sensor", {{"width", geometry.sensorWidth}, {"height", geometry.sensorHeight}}},
                 {"frame", frameJson}});
}

void ViewApi::Saturation(const httplib::Request& req, httplib::Response& res) {
  unsigned block = 1;
  if (!BlockParam(req, res, &block)) return;
  // The frame is taken once, so the mask and the serial, size and bit depth below all describe it
  // even if a newer frame arrives meanwhile.
  const LiveFrame frame = camera.frames().Latest();
  if (!frame.valid()) {
    // Before the first frame there is nothing to measure, so the route answers 503 rather than an
    // empty mask.
    Fail(res, kUnavailable, "no frame yet");
    return;
  }
  const SaturationMask mask = FindSaturated(*frame.image, frame.bitDepth, block);
  SendJson(res, {{"serial", frame.serial},
                 {"width", frame.image->width},
                 {"height", frame.image->height},
                 {"bitDepth", frame.bitDepth},
                 {"pixels", mask.pixels},
                 {"block", mask.block},
                 {"maskWidth", mask.width},
                 {"maskHeight", mask.height},
                 {"mask", Base64(mask.bits)}});
}

}  // namespace qv::host::live
