// The action of every catalogue property: runs the property's control, but
// only while the camera has an open SDK camera.
//
// Why here: a property outlives the SDK camera it was created for (Shutdown
// keeps the properties, a failed initialisation leaves them), and the host
// may read or write them at any time. This one gate keeps every control from
// calling through a null `sdkCamera`; a gated control answers 0 and touches
// nothing, as a handler whose SDK read fails would. The controls themselves
// may assume `HasSdk()`.
#pragma once

#include "camera/camera.h"
#include "framework/action.h"

namespace qv {

// A property's control: a Camera handler (Member) or a shape of
// camera/controls run with one setting. Answers a device code.
using Control = int (*)(Camera&, MM::PropertyBase*, MM::ActionKind);

template <Camera::Handler H>
int Member(Camera& camera, MM::PropertyBase* property, MM::ActionKind kind) {
  return (camera.*H)(property, kind);
}

class CameraAction final : public MM::ActionFunctor {
 public:
  CameraAction(Camera* camera, Control control) : camera(camera), control(control) {}

  int Execute(MM::PropertyBase* property, MM::ActionKind kind) override {
    if (!camera->HasSdk()) return DeviceError::Ok;
    return control(*camera, property, kind);
  }

 private:
  Camera* const camera;
  const Control control;
};

}  // namespace qv
