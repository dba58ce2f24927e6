// One device of a loaded module, driven through its life the way the host
// application does: CreateDevice, SetCallback, SetLabel, Initialize ... and
// on destruction StopSequence (cameras), Shutdown, SetCallback(null),
// DeleteDevice. RAII: whatever path leaves the scope, nothing the device
// started is left running.
//
// Contract: Open() returns null with a one-line error when the device cannot
// be created or initialised (the device is then shut down and deleted
// already). A failed Initialize reports its code and the device's ErrorText,
// except on the module's stand-in device (below).
//
// No camera connected: a module whose SDK enumerates no camera offers one
// stand-in camera device named after itself, the name every one of its
// devices reports as its own (GetName); its Initialize fails with 35
// (communication failed). Open says "no camera connected" then, and sets
// *noCamera when given.
// The loader and the host core must outlive the session.
// Thread-safety: use a session from one host thread; the device calls the
// host core from its own threads.
#pragma once

#include <memory>
#include <string>

#include "host/core/module_loader.h"
#include "interface/host_core.h"
#include "interface/mm_device.h"

namespace qv::host {

struct SessionOptions {
  std::string label;        // defaults to the device name
  std::string description;  // handed to SetDescription; may be empty
};

class DeviceSession {
 public:
  static std::unique_ptr<DeviceSession> Open(const ModuleLoader& module, const std::string& name,
                                             HostCore* core, const SessionOptions& options,
                                             std::string* error, bool* noCamera = nullptr);
  ~DeviceSession();
  DeviceSession(const DeviceSession&) = delete;
  DeviceSession& operator=(const DeviceSession&) = delete;

  MM::Device* device() const { return openedDevice; }
  // The device as a camera; null when its DeviceType is not a camera's.
  MM::Camera* camera() const;
  const std::string& name() const { return deviceName; }

  // The device's ErrorText for a code ("error <code>" when it has none).
  std::string ErrorText(int code) const;

 private:
  DeviceSession(const ModuleLoader& loader, MM::Device* device, std::string name)
      : module(loader), openedDevice(device), deviceName(std::move(name)) {}

  const ModuleLoader& module;
  MM::Device* openedDevice;
  std::string deviceName;
  bool initialized = false;  // Initialize was called (whatever it answered)
};

}  // namespace qv::host
