/*
 * Rejects a device list that names any camera twice: the set's insert fails on the first repeat.
 * An empty list passes.
 */
#include "host/cli/distinct_devices.h"

#include <boost/format.hpp>
#include <set>

namespace qv::host::cli {

bool DevicesAreDistinct(const std::vector<std::string>& devices, ToolError* error) {
  std::set<std::string> seen;
  for (const std::string& device : devices) {
    if (!seen.insert(device).second) {
      *error = {kExitUsage, (boost::format("--device \"%s\" is given twice") % device).str()};
      return false;
    }
  }
  return true;
}

}  // namespace qv::host::cli
