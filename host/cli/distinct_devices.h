// The rule for commands that open several cameras at once (sequence, live):
// each --device names a camera once, since a camera can be opened only once.
// Thread-safety: pure function.
#pragma once

#include <string>
#include <vector>

#include "host/core/exit_codes.h"

namespace qv::host::cli {

// False, with a usage error naming the first repeated device, when a name
// comes twice.
bool DevicesAreDistinct(const std::vector<std::string>& devices, ToolError* error);

}  // namespace qv::host::cli
