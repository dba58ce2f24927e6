/*
 * Turns a camera property into the JSON the page shows, and checks a value a viewer wants to
 * write. ToJson files each property under a page group through GroupOf, which walks an ordered
 * table of exact names and prefixes and falls back to the last group. CheckValue tests access, the
 * value's JSON type, its length, the allowed list, then number and limits. It stops at the first
 * failure with a status and a message.
 */
#include "host/live/property_info.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <cstdlib>

#include "interface/mm_device.h"

namespace qv::host::live {
namespace {

constexpr int kBadRequest = 400;
constexpr int kForbidden = 403;

// With `exact` false, any name starting with `prefix` matches; an exact rule such as "Gain" leaves
// "GainMode" to its own rule.
struct GroupRule {
  const char* prefix;  // a name starting with this text (whole name when `exact`)
  bool exact;
  const char* group;
};

constexpr const char* kExposureGain = "Exposure and gain";
constexpr const char* kGeometry = "Geometry and format";
constexpr const char* kColour = "Colour";
constexpr const char* kSensor = "Sensor and thermal";
constexpr const char* kIo = "I/O and trigger";
constexpr const char* kCorrections = "Corrections";
constexpr const char* kCamera = "Camera";

// First match wins.
constexpr GroupRule kGroupRules[] = {
    {"AutoExposure", false, kExposureGain},
    {"Exposure", true, kExposureGain},
    {"RealExposure", true, kExposureGain},
    {"Gain", true, kExposureGain},
    {"ConversionGain", true, kExposureGain},
    {"FrameRate", true, kExposureGain},
    {"Speed", true, kExposureGain},
    {"Bandwidth", true, kExposureGain},
    {"Resolution", true, kGeometry},
    {"Binning", false, kGeometry},
    {"Mode", true, kGeometry},
    {"PixelType", true, kGeometry},
    {"GainMode", true, kGeometry},
    {"Rotate", true, kGeometry},
    {"Flip", false, kGeometry},
    {"Transpose", false, kGeometry},
    {"PixelSize(um)", true, kGeometry},
    {"FactorySettings", true, kGeometry},
    {"AutoWhiteBalance", false, kColour},
    {"WhiteBalance", false, kColour},
    {"Hue", true, kColour},
    {"Saturation", true, kColour},
    {"Brightness", true, kColour},
    {"Contrast", true, kColour},
    {"Gamma", true, kColour},
    {"ToneMapping", true, kColour},
    {"Negative", true, kColour},
    {"Denoise", true, kColour},
    {"Sharpening", true, kColour},
    {"Temperature", true, kSensor},
    {"Fan", true, kSensor},
    {"TEC", false, kSensor},
    {"Heat", true, kSensor},
    {"LowNoise", true, kSensor},
    {"Correlated Double Sampling", true, kSensor},
    {"GlobalResetMode", true, kSensor},
    {"LowPowerConsumption", true, kSensor},
    {"PowerConsumption(mw)", true, kSensor},
    {"PowerFrequency", true, kSensor},
    {"ReadoutMode", true, kSensor},
    {"Lane", true, kSensor},
    {"AntiBlooming", true, kSensor},
    {"VoltageBias", true, kSensor},
    {"MechanicalShutter", true, kSensor},
    {"AntiShutterEffect", true, kSensor},
    {"IO:", false, kIo},
    {"FFC", false, kCorrections},
    {"DFC", false, kCorrections},
    {"FPNC", false, kCorrections},
    {"DynamicDefect:", false, kCorrections},
    {"HDR:", false, kCorrections},
};

// rfind from position 0 can only find the text at the start, so this is a prefix test: "FFCMode"
// matches "FFC", "MyFFC" does not.
bool Matches(const GroupRule& rule, const std::string& name) {
  return rule.exact ? name == rule.prefix : name.rfind(rule.prefix, 0) == 0;
}

const char* KindName(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::String:
      return "String";
    case PropertyKind::Float:
      return "Float";
    case PropertyKind::Integer:
      return "Integer";
    case PropertyKind::Unknown:
      break;
  }
  return "Unknown";
}

// The text of a JSON value a viewer sent; false for anything but a string
// or a number.
bool TextOf(const nlohmann::json& value, std::string* text) {
  // Booleans, null, arrays and objects fail. An integer keeps its JSON text (5 gives "5"). A float
  // is printed with %.10g, so 2.0 becomes "2" and later passes as a whole number, and 0.1 stays
  // "0.1".
  if (value.is_string()) {
    *text = value.get<std::string>();
  } else if (value.is_number_integer()) {
    *text = value.dump();
  } else if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) return false;
    *text = (boost::format("%.10g") % number).str();
  } else {
    return false;
  }
  return true;
}

// The whole text must be consumed, so "12abc" and "5 " fail; strtod skips leading spaces, and
// "inf" parses but is refused as not finite.
bool ParseNumber(const std::string& text, double* number) {
  if (text.empty()) return false;
  char* end = nullptr;
  *number = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(*number);
}

std::string AllowedList(const std::vector<std::string>& allowed) {
  std::string list;
  for (const std::string& value : allowed) list += (list.empty() ? "\"" : ", \"") + value + "\"";
  return list;
}

// Checks run in order and the first failure wins. For an Integer property limited to 0 ... 100,
// "2.5" fails as not whole, "150" as out of range, and "100" passes since both limits are
// inclusive.
int CheckNumber(const PropertyInfo& info, const std::string& text, std::string* error) {
  double number = 0.0;
  if (!ParseNumber(text, &number)) {
    *error = (boost::format("\"%s\" needs a number, not \"%s\"") % info.name % text).str();
    return kBadRequest;
  }
  if (info.kind == PropertyKind::Integer && std::floor(number) != number) {
    *error = (boost::format("\"%s\" needs a whole number, not %s") % info.name % text).str();
    return kBadRequest;
  }
  if (info.hasLimits && (number < info.lower || number > info.upper)) {
    *error = (boost::format("%s is out of range for \"%s\" (%g ... %g)") % text % info.name %
              info.lower % info.upper)
                 .str();
    return kBadRequest;
  }
  return 0;
}

}  // namespace

// Built once on the first call; no rule names kCamera, so it is the last group and catches every
// name no rule matches.
const std::vector<std::string>& PropertyGroups() {
  static const std::vector<std::string> groups = {kExposureGain, kGeometry,    kColour, kSensor,
                                                  kIo,           kCorrections, kCamera};
  return groups;
}

const std::string& GroupOf(const std::string& name) {
  const std::vector<std::string>& groups = PropertyGroups();
  for (const GroupRule& rule : kGroupRules) {
    // Every rule's group is in the list, and find compares by content, so this always dereferences
    // a real element of the static list.
    if (Matches(rule, name)) return *std::find(groups.begin(), groups.end(), rule.group);
  }
  return groups.back();
}

nlohmann::json ToJson(const PropertyInfo& info) {
  nlohmann::json out = {{"name", info.name},
                        {"kind", KindName(info.kind)},
                        {"readOnly", info.readOnly},
                        {"group", GroupOf(info.name)},
                        {"allowed", info.allowed}};
  // An unreadable property shows a null value, and the device's error text goes to "error".
  out["value"] = info.readable ? nlohmann::json(info.value) : nlohmann::json();
  if (!info.readable) out["error"] = info.value;
  out["limits"] = info.hasLimits ? nlohmann::json{{"lower", info.lower}, {"upper", info.upper}}
                                 : nlohmann::json();
  return out;
}

int CheckValue(const PropertyInfo& info, const nlohmann::json& value, std::string* text,
               std::string* error) {
  // Read-only is checked before the value is looked at, so any write to it gets 403.
  if (info.readOnly) {
    *error = (boost::format("property \"%s\" is read-only") % info.name).str();
    return kForbidden;
  }
  if (!TextOf(value, text)) {
    *error = "the value must be a JSON string or number";
    return kBadRequest;
  }
  if (text->size() >= HostStringLimit) {
    *error =
        (boost::format("the value is longer than %u characters") % (HostStringLimit - 1)).str();
    return kBadRequest;
  }
  // An allowed list replaces the number checks, and the text must equal an entry exactly: a JSON
  // 1.0 becomes "1" and matches "1", but the string "1.0" does not.
  if (!info.allowed.empty()) {
    if (std::find(info.allowed.begin(), info.allowed.end(), *text) != info.allowed.end()) return 0;
    *error = (boost::format("\"%s\" is not an allowed value of \"%s\" (allowed: %s)") % *text %
              info.name % AllowedList(info.allowed))
                 .str();
    return kBadRequest;
  }
  if (info.kind == PropertyKind::Float || info.kind == PropertyKind::Integer) {
    return CheckNumber(info, *text, error);
  }
  return 0;
}

}  // namespace qv::host::live
