/*
 * Lists the devices a loaded module offers, either as one JSON document that also carries the
 * module's path and its module and interface versions, or as a NAME/TYPE/DESCRIPTION table. If the
 * module fails to load, the command returns the code that LoadModule left in error.
 */
#include <boost/format.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"

namespace qv::host::cli {

int RunDevices(const Options& options, ToolError* error) {
  const auto module = LoadModule(options, error);
  if (module == nullptr) return error->code;
  const std::vector<OfferedDevice> devices = module->ListDevices();
  const ModuleExports& e = module->exports();
  if (options.json) {
    nlohmann::json list = nlohmann::json::array();
    for (const OfferedDevice& d : devices) {
      list.push_back({{"name", d.name}, {"type", d.type}, {"description", d.description}});
    }
    const nlohmann::json out = {{"module", module->path()},
                                {"moduleVersion", e.getModuleVersion()},
                                {"interfaceVersion", e.getDeviceInterfaceVersion()},
                                {"devices", list}};
    PrintJson(out);
    return kExitOk;
  }
  // The name column is as wide as the longest name, and at least 4 so the NAME heading fits. For
  // example, names of 3 and 9 characters give "%-9s  %-4s  %s\n"; a type longer than 4 still
  // prints in full, just unpadded.
  size_t width = 4;
  for (const OfferedDevice& d : devices) width = std::max(width, d.name.size());
  const std::string row = "%-" + std::to_string(width) + "s  %-4s  %s\n";
  std::printf("%s", (boost::format(row) % "NAME" % "TYPE" % "DESCRIPTION").str().c_str());
  for (const OfferedDevice& d : devices) {
    std::printf("%s", (boost::format(row) % d.name % d.type % d.description).str().c_str());
  }
  if (devices.empty()) std::printf("(the module offers no device)\n");
  return kExitOk;
}

}  // namespace qv::host::cli
