// The action of every catalogue property: runs the property's control, but
// only while the device has an open SDK camera.
//
// Why here: a property outlives the SDK camera it was created for (Shutdown
// keeps the properties, a failed initialisation leaves them), and the host
// may read or write them at any time. This one gate keeps every control from
// calling through a null `sdkCamera`; a gated control answers 0 and touches
// nothing, as a handler whose SDK read fails would. The controls themselves
// may assume `HasSdk()`.
//
// Thread safety: as the control it runs; the gate reads `sdkCamera`, which
// changes only while no property is being read or written (Context).
#pragma once

#include "camera/controls/context.h"
#include "framework/action.h"
#include "framework/device_error.h"

namespace qv::controls {

// A property's control: a family's handler, or a shape of handler_kit.h run
// with one setting. Answers a device code.
using Control = int (*)(Context&, MM::PropertyBase*, MM::ActionKind);

class ControlAction final : public MM::ActionFunctor {
 public:
  ControlAction(Context* context, Control control) : context(context), control(control) {}

  int Execute(MM::PropertyBase* property, MM::ActionKind kind) override {
    if (!context->HasSdk()) return DeviceError::Ok;
    return control(*context, property, kind);
  }

 private:
  Context* const context;
  const Control control;
};

}  // namespace qv::controls
