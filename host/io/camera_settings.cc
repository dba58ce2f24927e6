#include "host/io/camera_settings.h"

#include <algorithm>
#include <array>
#include <boost/format.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qv::host {
namespace {

constexpr int kFloatKind = 2;
constexpr int kIntegerKind = 3;

// Written first, in this order: each may change the limits or the meaning of
// what comes after it (sensor size and format, then the binning and the
// orientation the region depends on, then the modes that bound gain,
// exposure and frame rate, the white balance mode that decides which
// interval "AutoWhiteBalanceInterval" is, the I/O line the other I/O
// properties describe and the trigger source).
constexpr const char* kWrittenFirst[] = {
    "Resolution",       "PixelType",      "Mode",           "Binning",
    "BinningMethod",    "Rotate",         "FlipHorizontal", "FlipVertical",
    "GainMode",         "ConversionGain", "Speed",          "Bandwidth",
    "AutoWhiteBalance", "IO:Line Select", "IO:GPIO Mode",   "IO:Trigger Source",
};

// Written last: automatic exposure takes over the exposure and gain written
// before it.
constexpr const char* kWrittenLast[] = {"AutoExposure"};

// The values an automatic mode sets by itself while it is on. A file saved
// with the mode on holds whatever the mode had chosen at that moment; applied
// again, the mode chooses anew, so what the camera then shows is the mode's
// choice, not a refusal. (The value is still written, as the mode's start.)
struct AutomaticMode {
  const char* mode;
  const char* on;
  std::array<const char*, 3> driven;  // nullptr: no more
};
constexpr AutomaticMode kAutomaticModes[] = {
    {"AutoExposure", "ON", {"Exposure", "Gain", nullptr}},
    {"AutoWhiteBalance", "Continuous",
     {"WhiteBalanceRGain", "WhiteBalanceGGain", "WhiteBalanceBGain"}},
};

// Rounds of "read back, write again what differs" after the first pass.
constexpr int kRetryRounds = 4;

std::string Terminated(const char* buffer) {
  return std::string(buffer, strnlen(buffer, HostStringLimit - 1));
}

bool ReadValue(MM::Device& device, const std::string& name, std::string* value) {
  char text[HostStringLimit] = {};
  if (device.ReadProperty(name.c_str(), text) != 0) return false;
  *value = Terminated(text);
  return true;
}

bool IsDashes(const std::string& text) {
  return !text.empty() && text.find_first_not_of('-') == std::string::npos;
}

// A number read back may be written differently from the saved text
// ("10" and "10.0000"); for numeric properties the numbers are compared.
bool SameValue(int kind, const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (kind != kFloatKind && kind != kIntegerKind) return false;
  if (!DecimalText(a, true) || !DecimalText(b, true)) return false;
  const double x = std::strtod(a.c_str(), nullptr);
  const double y = std::strtod(b.c_str(), nullptr);
  return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

// Where a property goes in the first pass: the listed first ones by their
// place, the rest in the file's order, the automatic modes at the end.
int Rank(const std::string& name) {
  constexpr int kFirstCount = static_cast<int>(std::size(kWrittenFirst));
  for (int i = 0; i < kFirstCount; ++i) {
    if (name == kWrittenFirst[i]) return i;
  }
  for (const char* last : kWrittenLast) {
    if (name == last) return kFirstCount + 2;
  }
  return kFirstCount + 1;
}

// One saved value on its way into the device.
struct Pending {
  std::string name;
  std::string value;
  PropertyRules rules;
  std::string refusal;  // the latest reason it does not hold; "" once it does
  bool modeChooses = false;  // an automatic mode the file turns on sets it (kAutomaticModes)
};

// True when the settings turn on an automatic mode that sets `name`.
bool ChosenByAutomaticMode(const CameraSettings& settings, const std::string& name) {
  for (const AutomaticMode& automatic : kAutomaticModes) {
    const bool drives = std::find_if(automatic.driven.begin(), automatic.driven.end(),
                                     [&name](const char* driven) {
                                       return driven != nullptr && name == driven;
                                     }) != automatic.driven.end();
    if (!drives) continue;
    for (const auto& [setting, value] : settings.values) {
      if (setting == automatic.mode && value == automatic.on) return true;
    }
  }
  return false;
}

// Why the device cannot take this value at all, whatever else is written:
// such a value is reported without being written.
std::string FixedProblem(MM::Device& device, const std::string& name, const std::string& value,
                         const PropertyRules& rules) {
  if (!device.PropertyExists(name.c_str())) return "unknown property";
  bool readOnly = false;
  device.IsPropertyReadOnly(name.c_str(), readOnly);
  if (readOnly) return "read-only";
  if (IsPushButton(rules)) return "a push button, not a setting: it is never applied from a file";
  const bool number = rules.kind == kFloatKind || rules.kind == kIntegerKind;
  if (number && !DecimalText(value, rules.kind == kFloatKind)) {
    return ValueProblem(rules, value);
  }
  return "";
}

// Writes the value unless the device has it already; records why it does
// not hold afterwards ("" when it does).
void WriteOne(MM::Device& device, Pending* item, const std::function<std::string(int)>& errorText) {
  std::string current;
  if (ReadValue(device, item->name, &current) &&
      SameValue(item->rules.kind, current, item->value)) {
    item->refusal.clear();
    return;
  }
  // Limits and allowed values may have moved with an earlier write.
  item->rules = ReadRules(device, item->name.c_str());
  const std::string problem = ValueProblem(item->rules, item->value);
  if (!problem.empty()) {
    item->refusal = problem;
    return;
  }
  const int code = device.WriteProperty(item->name.c_str(), item->value.c_str());
  if (code != 0) {
    const std::string rulesText = RulesText(item->rules);
    item->refusal = (boost::format("%s (code %d)%s") % errorText(code) % code %
                     (rulesText.empty() ? "" : "; " + rulesText))
                        .str();
    return;
  }
  if (ReadValue(device, item->name, &current) &&
      !SameValue(item->rules.kind, current, item->value)) {
    item->refusal = (boost::format("the camera keeps \"%s\"") % current).str();
    return;
  }
  item->refusal.clear();
}

// Reads every value back; true when one that held before no longer does
// (a later write changed it) or one still fails.
bool Unsettled(MM::Device& device, std::vector<Pending>* items) {
  bool unsettled = false;
  for (Pending& item : *items) {
    if (item.modeChooses) {
      item.refusal.clear();
      continue;
    }
    std::string current;
    if (!ReadValue(device, item.name, &current)) continue;
    if (SameValue(item.rules.kind, current, item.value)) {
      item.refusal.clear();
      continue;
    }
    if (item.refusal.empty()) {
      item.refusal = (boost::format("changed to \"%s\" by another setting") % current).str();
    }
    unsettled = true;
  }
  return unsettled;
}

}  // namespace

bool IsPushButton(const PropertyRules& rules) {
  if (rules.allowed.size() == 1) return true;
  if (rules.allowed.size() != 2) return false;
  return IsDashes(rules.allowed[0]) != IsDashes(rules.allowed[1]);
}

CameraSettings ReadSettings(MM::Device& device, const std::string& deviceName) {
  CameraSettings settings;
  settings.device = deviceName;
  const unsigned count = device.PropertyCount();
  for (unsigned i = 0; i < count; ++i) {
    char buffer[HostStringLimit] = {};
    if (!device.PropertyNameAt(i, buffer)) continue;
    const std::string name = Terminated(buffer);
    bool readOnly = false, preInit = false;
    device.IsPropertyReadOnly(name.c_str(), readOnly);
    device.IsPropertyPreInit(name.c_str(), preInit);
    if (readOnly || preInit || IsPushButton(ReadRules(device, name.c_str()))) continue;
    std::string value;
    if (ReadValue(device, name, &value)) settings.values.emplace_back(name, value);
  }
  return settings;
}

std::string SettingsText(const CameraSettings& settings) {
  nlohmann::ordered_json properties = nlohmann::ordered_json::object();
  for (const auto& [name, value] : settings.values) properties[name] = value;
  const nlohmann::ordered_json document = {{"device", settings.device}, {"properties", properties}};
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string ParseSettings(const std::string& text, CameraSettings* settings) {
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text, nullptr, false);
  if (document.is_discarded()) return "not a JSON document";
  if (!document.is_object()) return "not a JSON object";
  const auto properties = document.find("properties");
  if (properties == document.end() || !properties->is_object()) {
    return "no \"properties\" object";
  }
  CameraSettings parsed;
  const auto device = document.find("device");
  if (device != document.end() && device->is_string()) parsed.device = device->get<std::string>();
  for (const auto& [name, value] : properties->items()) {
    if (value.is_string()) {
      parsed.values.emplace_back(name, value.get<std::string>());
    } else if (value.is_number()) {
      parsed.values.emplace_back(name, value.dump());
    } else {
      return (boost::format("the value of \"%s\" is not a text or a number") % name).str();
    }
  }
  *settings = std::move(parsed);
  return "";
}

std::string SaveSettingsFile(const std::string& path, const CameraSettings& settings) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << SettingsText(settings);
  if (file) file.close();
  if (!file) return (boost::format("cannot write %s: %s") % path % std::strerror(errno)).str();
  return "";
}

std::string LoadSettingsFile(const std::string& path, CameraSettings* settings) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return (boost::format("cannot read %s: %s") % path % std::strerror(errno)).str();
  std::ostringstream text;
  text << file.rdbuf();
  const std::string problem = ParseSettings(text.str(), settings);
  if (!problem.empty()) return (boost::format("%s is no settings file: %s") % path % problem).str();
  return "";
}

std::vector<SettingRefusal> ApplySettings(MM::Device& device, const CameraSettings& settings,
                                          const std::function<std::string(int)>& errorText) {
  std::vector<SettingRefusal> refused;
  std::vector<Pending> items;
  for (const auto& [name, value] : settings.values) {
    const PropertyRules rules =
        device.PropertyExists(name.c_str()) ? ReadRules(device, name.c_str()) : PropertyRules{};
    const std::string fixed = FixedProblem(device, name, value, rules);
    if (fixed.empty()) {
      items.push_back({name, value, rules, "", ChosenByAutomaticMode(settings, name)});
    } else {
      refused.push_back({name, value, fixed});
    }
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Pending& a, const Pending& b) { return Rank(a.name) < Rank(b.name); });
  for (Pending& item : items) WriteOne(device, &item, errorText);
  for (int round = 0; round < kRetryRounds && Unsettled(device, &items); ++round) {
    for (Pending& item : items) {
      if (!item.refusal.empty()) WriteOne(device, &item, errorText);
    }
  }
  Unsettled(device, &items);
  for (const Pending& item : items) {
    if (item.modeChooses) continue;
    if (!item.refusal.empty()) refused.push_back({item.name, item.value, item.refusal});
  }
  return refused;
}

std::string RefusalText(const SettingRefusal& refusal) {
  return (boost::format("cannot set \"%s\" to \"%s\": %s") % refusal.name % refusal.value %
          refusal.reason)
      .str();
}

}  // namespace qv::host
