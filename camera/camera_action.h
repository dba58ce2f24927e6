// The action of every catalogue property: runs a Camera handler, but only
// while the camera has an open SDK camera.
//
// Why here: a property outlives the SDK camera it was created for (Shutdown
// keeps the properties, a failed initialisation leaves them), and the host
// may read or write them at any time. This one gate keeps every handler from
// calling through a null `sdk`; a gated handler answers 0 and touches
// nothing, as a handler whose SDK read fails would. The handlers themselves
// may assume `HasSdk()`.
#pragma once

#include "camera/camera.h"
#include "framework/action.h"

namespace qv {

class CameraAction final : public MM::ActionFunctor {
 public:
  CameraAction(Camera* camera, Camera::Handler handler) : camera(camera), handler(handler) {}

  int Execute(MM::PropertyBase* property, MM::ActionKind kind) override {
    if (!camera->HasSdk()) return DeviceError::Ok;
    return (camera->*handler)(property, kind);
  }

 private:
  Camera* const camera;
  const Camera::Handler handler;
};

}  // namespace qv
