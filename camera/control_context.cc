// The Camera's side of its controls: the device operations the Context
// offers the handlers, and the host camera interface's operations that a
// family implements (geometry and figures).
#include "camera/camera.h"
#include "camera/controls/operations.h"

namespace qv {

// ---- the Context's device operations ---------------------------------------------

void Camera::ControlContext::RefreshAndNotify(const char* name) { camera.RefreshAndNotify(name); }

// Each Context operation below hands its arguments to the owning camera's member of the same name
// and returns its status unchanged, so handlers reach the device only through these calls.
int Camera::ControlContext::RefreshProperty(std::string_view name) {
  return camera.RefreshProperty(name);
}

int Camera::ControlContext::RefreshAllProperties() { return camera.RefreshAllProperties(); }

int Camera::ControlContext::GetPropertyText(std::string_view name, std::string& value) {
  return camera.GetPropertyText(name, value);
}

int Camera::ControlContext::WriteProperty(const char* name, const char* value) {
  return camera.WriteProperty(name, value);
}

int Camera::ControlContext::SetAllowedValues(std::string_view name,
                                             const controls::Texts& values) {
  return camera.SetAllowedValues(name, values);
}

int Camera::ControlContext::SetPropertyLimits(std::string_view name, double lower,
                                              double upper) {
  return camera.SetPropertyLimits(name, lower, upper);
}

int Camera::ControlContext::CreateProperty(std::string_view name, std::string_view value,
                                           MM::PropertyKind kind, bool readOnly,
                                           MM::ActionFunctor* action) {
  // The Context always adds false as the final argument, so a handler has no way to pass another
  // value for it.
  return camera.CreateProperty(name, value, kind, readOnly, action, false);
}

bool Camera::ControlContext::IsSequenceRunning() { return camera.IsSequenceRunning(); }

// The change callback is passed by reference to the camera's RestartStream, which decides how it
// runs around the restart.
void Camera::ControlContext::RestartStream(const std::function<void()>& change) {
  camera.RestartStream(change);
}

double Camera::ControlContext::GetExposure() { return camera.GetExposure(); }

void Camera::ControlContext::SetExposure(double milliseconds) { camera.SetExposure(milliseconds); }

void Camera::ControlContext::AnnounceExposure(double milliseconds) {
  // With no host core callback nothing is announced; otherwise the host is given the camera itself
  // and the new time in milliseconds.
  if (HostCore* host = camera.GetCoreCallback()) host->OnExposureChanged(&camera, milliseconds);
}

// snapCount is an atomic, and load() returns its value at the moment of the call.
unsigned Camera::ControlContext::SnapCount() { return camera.snapCount.load(); }

// ---- host camera operations a family implements --------------------------------

int Camera::BinFactor() const { return controls::BinFactor(context); }

// These host operations hand the camera's control context to the shared controls functions, so
// binning, region and pixel size go through the same context as the property handlers.
int Camera::SetBinFactor(int factor) { return controls::SetBinFactor(context, factor); }

int Camera::SetRegion(unsigned x, unsigned y, unsigned width, unsigned height) {
  return controls::SetRegion(context, x, y, width, height);
}

int Camera::GetRegion(unsigned& x, unsigned& y, unsigned& width, unsigned& height) {
  return controls::GetRegion(context, x, y, width, height);
}

int Camera::ClearRegion() { return controls::ClearRegion(context); }

double Camera::PixelSizeUm() const { return controls::PixelSizeUm(context); }

}  // namespace qv
