/*
 * Picks the device name a tool opens from a module's offered devices. When none fits, it returns
 * an error that lists the offered names.
 */
#include "host/core/device_choice.h"

#include <boost/format.hpp>

namespace qv::host {
namespace {

std::string OfferedNames(const std::vector<OfferedDevice>& offered) {
  std::string names;
  for (const OfferedDevice& device : offered) {
    // Quotes and comma-joins the names: devices a and b give "a", "b".
    names += (names.empty() ? "" : ", ") + ("\"" + device.name + "\"");
  }
  return names.empty() ? "none" : names;
}

}  // namespace

std::string ChooseDevice(const std::vector<OfferedDevice>& offered, const std::string& wanted,
                         ToolError* error) {
  for (const OfferedDevice& device : offered) {
    // Without a wanted name, the first camera-typed device wins; with one, only an exact name
    // match, whatever its type.
    if (wanted.empty() ? device.type == CameraDeviceType : device.name == wanted) {
      return device.name;
    }
  }
  if (wanted.empty()) {
    *error = {kExitNoCamera, "no camera: the module offers no camera device"};
  } else {
    *error = {kExitNoCamera, (boost::format("unknown device \"%s\" (offered: %s)") % wanted %
                              OfferedNames(offered))
                                 .str()};
  }
  return "";
}

}  // namespace qv::host
