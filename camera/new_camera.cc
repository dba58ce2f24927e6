#include "camera/new_camera.h"

#include "camera/camera.h"

namespace qv {

MM::Device* NewCameraDevice(const char* name) { return new Camera(name); }

}  // namespace qv
