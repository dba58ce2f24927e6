/*
 * Opens one device of a module and ties its shutdown to the session's lifetime. Open creates the
 * device and wraps it in a session at once, so every later return deletes it. It then sets the
 * callback, label, module name and description, and initialises the device. The destructor undoes
 * these steps in reverse order.
 */
#include "host/core/device_session.h"

#include <boost/format.hpp>

namespace qv::host {
namespace {

// The device's answer when it cannot reach its camera.
constexpr int kCommunicationFailed = 35;

}  // namespace

std::unique_ptr<DeviceSession> DeviceSession::Open(const ModuleLoader& module,
                                                   const std::string& name, HostCore* core,
                                                   const SessionOptions& options,
                                                   std::string* error, bool* noCamera) {
  MM::Device* device = module.exports().createDevice(name.c_str());
  if (device == nullptr) {
    *error = (boost::format("the module could not create the device \"%s\"") % name).str();
    return nullptr;
  }
  // The device is owned from here on: every return below runs the destructor, which deletes it.
  std::unique_ptr<DeviceSession> session(new DeviceSession(module, device, name));
  device->SetCallback(core);
  device->SetLabel((options.label.empty() ? name : options.label).c_str());
  device->SetModuleName(kModuleFileName);
  if (!options.description.empty()) device->SetDescription(options.description.c_str());
  char ownName[HostStringLimit] = {};
  device->GetName(ownName);
  // The last byte is forced to zero, so a name that fills the buffer still ends.
  ownName[HostStringLimit - 1] = '\0';
  // Set before Initialize, so a failed Initialize still gets Shutdown in the destructor.
  session->initialized = true;
  const int code = device->Initialize();
  if (code != 0) {
    const bool standIn = code == kCommunicationFailed && name == ownName;
    if (noCamera != nullptr) *noCamera = standIn;
    if (standIn) {
      *error = (boost::format("no camera connected: the module found none and offers only its "
                              "stand-in device \"%s\" (%s, code %d)") %
                name % session->ErrorText(code) % code)
                   .str();
    } else {
      *error = (boost::format("device \"%s\" failed to initialise: %s (code %d)") % name %
                session->ErrorText(code) % code)
                   .str();
    }
    return nullptr;  // the destructor shuts the device down and deletes it
  }
  return session;
}

DeviceSession::~DeviceSession() {
  // Only an initialised camera whose sequence still runs is stopped, and this happens before
  // Shutdown.
  if (MM::Camera* cam = camera(); cam != nullptr && initialized && cam->IsSequenceRunning()) {
    cam->StopSequence();
  }
  if (initialized) openedDevice->Shutdown();
  // The callback is cleared before the module deletes the device.
  openedDevice->SetCallback(nullptr);
  module.exports().deleteDevice(openedDevice);
}

MM::Camera* DeviceSession::camera() const {
  // The host's device interface is single inheritance: a device that reports
  // the camera type is an MM::Camera at the same address.
  if (openedDevice->DeviceType() != CameraDeviceType) return nullptr;
  return static_cast<MM::Camera*>(openedDevice);
}

std::string DeviceSession::ErrorText(int code) const {
  char text[HostStringLimit] = {};
  openedDevice->ErrorText(code, text);
  text[HostStringLimit - 1] = '\0';
  // An empty text from the device falls back to "error <code>", for example "error 12".
  if (text[0] == '\0') return (boost::format("error %d") % code).str();
  return text;
}

}  // namespace qv::host
