// A tool's --config FILE: a camera settings file (host/io/camera_settings.h)
// applied to an open device, its refusals reported the way every tool
// reports them.
// Thread-safety: the thread that drives the device.
#pragma once

#include <string>

#include "host/core/device_session.h"
#include "host/core/exit_codes.h"

namespace qv::host {

// Applies the settings file at `path` to the session's device. False with a
// ToolError when the file cannot be read (kExitFailure) or a value could not be applied (kExitProperty; each
// one is named on stderr with its reason, the error names them all).
bool ApplyConfigFile(const DeviceSession& session, const std::string& path, ToolError* error);

}  // namespace qv::host
