// Opens a bench camera through the module and applies the settings a run
// needs, in order, through the host device interface.
//
// Contract: returns null with a one-line error (naming the refused setting)
// when the device cannot be opened or a setting is refused.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/device_session.h"
#include "host/core/module_loader.h"

namespace qv::bench {

using Settings = std::vector<std::pair<std::string, std::string>>;

std::unique_ptr<host::DeviceSession> OpenCamera(const host::ModuleLoader& module,
                                                const std::string& device, HostCore* core,
                                                const Settings& settings, std::string* error);

// Applies one setting; false with the error when the device refuses it.
bool Apply(host::DeviceSession& session, const std::string& name, const std::string& value,
           std::string* error);

}  // namespace qv::bench
