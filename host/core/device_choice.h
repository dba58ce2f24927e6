// Which of a module's devices a tool opens.
// Thread-safety: a pure function.
#pragma once

#include <string>
#include <vector>

#include "host/core/exit_codes.h"
#include "host/core/module_loader.h"

namespace qv::host {

// Picks the device: --device when the module offers it, else the first
// camera; "" with an error otherwise.
std::string ChooseDevice(const std::vector<OfferedDevice>& offered, const std::string& wanted,
                         ToolError* error);

}  // namespace qv::host
