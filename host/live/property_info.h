// A camera property as the live view shows it: kind, access, value, limits or
// allowed values, and the group of the page it belongs in; and the check of
// a value a viewer wants to write, before it reaches the device.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::host::live {

// The host's property kinds, as PropertyKindOf reports them.
enum class PropertyKind { Unknown = 0, String = 1, Float = 2, Integer = 3 };

struct PropertyInfo {
  std::string name;
  PropertyKind kind = PropertyKind::Unknown;
  bool readOnly = false;
  bool readable = true;  // false: `value` holds the device's error text
  std::string value;
  bool hasLimits = false;
  double lower = 0.0;
  double upper = 0.0;
  std::vector<std::string> allowed;
};

// The page's groups, in page order; the last takes everything else.
const std::vector<std::string>& PropertyGroups();
const std::string& GroupOf(const std::string& name);

nlohmann::json ToJson(const PropertyInfo& info);

// The device text for a JSON value (a string, or a number for numeric and
// numbered properties) once it passes the property's access, kind, allowed
// values and limits. Returns 0, or an HTTP status (400, 403) with the reason.
int CheckValue(const PropertyInfo& info, const nlohmann::json& value, std::string* text,
               std::string* error);

}  // namespace qv::host::live
