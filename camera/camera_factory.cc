// CreateDevice's constructor hook.
#include "camera/camera.h"
#include "module/device_factory.h"

namespace qv {

MM::Device* module::NewCameraDevice(const char* name) { return new Camera(name); }

}  // namespace qv
