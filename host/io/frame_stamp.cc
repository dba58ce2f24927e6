/*
 * Turns a FrameStamp into per-frame metadata. Entries builds an ordered list of name and value
 * pairs: elapsed time, exposure, number, start time, camera counters and geometry. A NaN or empty
 * field is left out. StampedText merges the list into the frame's own text. A serialised store,
 * whose first line is a tag count, gets tags appended and its count raised. Any other text becomes
 * or joins a JSON object. StampedPage also keeps the entries alone as JSON in page.fields, and
 * Entries is rebuilt in each call.
 */
#include "host/io/frame_stamp.h"

#include <boost/format.hpp>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "host/io/camera_stamp.h"

namespace qv::host {
namespace {

// The stamp's device label in a store: none, as for the module's own tags.
constexpr const char* kNoDevice = "_";

// Milliseconds to the microsecond: finer than any clock the stamp comes from.
double RoundedMs(double ms) { return std::round(ms * 1000.0) / 1000.0; }

// Ten significant digits: 12345.678901234 prints as "12345.6789".
std::string NumberText(double value) { return (boost::format("%.10g") % value).str(); }

using EntryList = std::vector<std::pair<std::string, nlohmann::json>>;

void AddCameraEntries(const FrameStamp& stamp, EntryList* entries) {
  // The camera's own frame number when ReadCameraFacts found one, else the stamp's number.
  entries->emplace_back(kCameraFrameKey, stamp.cameraNumber.value_or(stamp.number));
  // The camera's clock is preferred; otherwise the host's elapsed time stands in, and the source
  // entry says which. With neither, no time entries are added.
  if (!std::isnan(stamp.cameraTimeMs)) {
    entries->emplace_back(kCameraTimeKey, RoundedMs(stamp.cameraTimeMs));
    entries->emplace_back(kCameraTimeSourceKey, kCameraClock);
  } else if (!std::isnan(stamp.elapsedSeconds)) {
    entries->emplace_back(kCameraTimeKey, RoundedMs(stamp.elapsedSeconds * 1000.0));
    entries->emplace_back(kCameraTimeSourceKey, kHostClock);
  }
}

void AddGeometryEntries(const FrameGeometry& g, EntryList* entries) {
  // Stored as unsigned JSON numbers, so EntryText prints them as exact integers rather than
  // through NumberText.
  entries->emplace_back(kWidthKey, uint64_t{g.width});
  entries->emplace_back(kHeightKey, uint64_t{g.height});
  entries->emplace_back(kBinningKey, uint64_t{g.binning});
  entries->emplace_back(kRegionXKey, uint64_t{g.regionX});
  entries->emplace_back(kRegionYKey, uint64_t{g.regionY});
  entries->emplace_back(kPixelTypeKey, PixelTypeName(g.bytesPerPixel));
}

// The stamp's entries, as texts and as JSON values.
EntryList Entries(const FrameStamp& stamp) {
  EntryList entries;
  if (!std::isnan(stamp.elapsedSeconds)) {
    // Seconds to rounded milliseconds: 1.2345678 s gives 1234.568.
    entries.emplace_back(kElapsedKey, RoundedMs(stamp.elapsedSeconds * 1000.0));
  }
  if (!std::isnan(stamp.exposureMs)) entries.emplace_back(kExposureKey, stamp.exposureMs);
  entries.emplace_back(kFrameNumberKey, stamp.number);
  if (!stamp.startTime.empty()) entries.emplace_back(kStartTimeKey, stamp.startTime);
  AddCameraEntries(stamp, &entries);
  if (stamp.geometry) AddGeometryEntries(*stamp.geometry, &entries);
  return entries;
}

std::string EntryText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  return NumberText(value.get<double>());
}

// The tag count a serialised store starts with; false for any other text.
bool StoreCount(const std::string& text, unsigned long* count) {
  const size_t end = text.find('\n');
  // The first line must be 1 to 9 characters, all digits, so strtoul cannot overflow. "12\n..."
  // gives 12, while JSON text fails, since it has no leading digits line.
  if (end == 0 || end == std::string::npos || end > 9) return false;
  if (text.find_first_not_of("0123456789") < end) return false;
  *count = std::strtoul(text.c_str(), nullptr, 10);
  return true;
}

std::string StampedStore(const std::string& store, unsigned long count, const FrameStamp& stamp) {
  const auto entries = Entries(stamp);
  // The count grows by the tags appended: a store of 12 tags with 9 entries now starts "21".
  std::string out = std::to_string(count + entries.size());
  out += store.substr(store.find('\n'));
  for (const auto& [name, value] : entries) {
    // Each tag takes five lines: "s", its name, the device label, "1" and its value.
    out += "s\n" + name + "\n" + kNoDevice + "\n1\n" + EntryText(value) + "\n";
  }
  return out;
}

std::string Dump(const nlohmann::json& object) {
  // Compact output; invalid UTF-8 is replaced instead of throwing.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

const char* PixelTypeName(unsigned bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1:
      return "GRAY8";
    case 2:
      return "GRAY16";
    case 4:
      return "RGB32";
    case 8:
      return "RGB64";
    default:
      return "unknown";
  }
}

void ReadCameraFacts(const ImageView& image, FrameStamp* stamp) {
  const std::optional<CameraStamp> read = ReadCameraStamp(image);
  // Without a camera stamp, the stamp is left as it was, so AddCameraEntries falls back to the
  // stamp's number and host time.
  if (!read) return;
  stamp->cameraNumber = read->frameNumber;
  if (read->timed) stamp->cameraTimeMs = static_cast<double>(read->exposureStartUs) / 1000.0;
}

FrameGeometry GeometryOf(const ImageView& image, unsigned binning, unsigned regionX,
                         unsigned regionY) {
  return {image.width, image.height, binning, regionX, regionY, image.bytesPerPixel};
}

std::string StampedText(const std::string& frameText, const FrameStamp& stamp) {
  unsigned long count = 0;
  if (StoreCount(frameText, &count)) return StampedStore(frameText, count, stamp);
  // Parsing without exceptions: invalid text, or JSON that is not an object, is replaced by a new
  // object. That object keeps the original text under kFrameTextKey unless it was empty.
  nlohmann::json object = nlohmann::json::parse(frameText, nullptr, false);
  if (!object.is_object()) {
    object = nlohmann::json::object();
    if (!frameText.empty()) object[kFrameTextKey] = frameText;
  }
  // Stamp entries overwrite any key of the same name in the frame's text.
  for (const auto& [name, value] : Entries(stamp)) object[name] = value;
  return Dump(object);
}

PageInfo StampedPage(const std::string& frameText, const FrameStamp& stamp) {
  PageInfo page;
  page.text = StampedText(frameText, stamp);
  page.deltaTSeconds = stamp.elapsedSeconds;
  page.exposureMs = stamp.exposureMs;
  nlohmann::json fields = nlohmann::json::object();
  for (const auto& [name, value] : Entries(stamp)) fields[name] = value;
  page.fields = Dump(fields);
  return page;
}

}  // namespace qv::host
