// How the layer above makes a device: the module's one device class is the
// Camera, and its exports see it only as an MM::Device.
//
// Thread safety: may run on any host thread; builds an uninitialised device
// and shares nothing with other devices until Initialize.
#pragma once

#include "interface/mm_device.h"
#include "module/sdk_library.h"

namespace qv {

// A new Camera device for `name` on the SDK library `library` (never null for
// a non-null name). The library must outlive the device. Throws what the
// allocation throws; the caller keeps it from crossing the exports.
MM::Device* NewCameraDevice(const char* name, const module::SdkLibrary& library);

}  // namespace qv
