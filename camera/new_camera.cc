/*
 * Creates the module's Camera device and returns it as MM::Device.
 */
#include "camera/new_camera.h"

#include "camera/camera.h"

namespace qv {

MM::Device* NewCameraDevice(const char* name, const module::SdkLibrary& library) {
  return new Camera(name, library);
}

}  // namespace qv
