// CreateDevice's constructor hook: the camera subsystem defines it.
#pragma once

#include "interface/mm_device.h"

namespace qv::module {

// A new Camera device for `name` (never null for a non-null name).
MM::Device* NewCameraDevice(const char* name);

}  // namespace qv::module
