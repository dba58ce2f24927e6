// The nine C exports, the top of the module: the host sees nothing else.
// Nothing thrown inside the module crosses them.
#include "interface/exports.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ctype_cache.h"
#include "camera/new_camera.h"
#include "module/device_registry.h"
#include "module/sdk_library.h"

namespace {

using qv::module::EnsureSdkLibraryBound;
using qv::module::DeviceEntry;
using qv::module::FindRegisteredDevice;
using qv::NewCameraDevice;
using qv::module::PinModule;
using qv::module::RegisteredDevices;

constexpr int kModuleVersion = 10;
constexpr int kDeviceInterfaceVersion = 73;

// Pins the module while it is being loaded, before any export runs, and
// fills the locale's narrowing cache before any thread of the module formats.
struct ModulePin {
  ModulePin() {
    PinModule();
    qv::FillCtypeNarrowCache();
  }
} modulePin;

}  // namespace

// Hosts may initialise from several threads at once (one per camera they
// open): every caller returns with the registry a whole binding pass filled.
void InitializeModuleData() {
  try {
    EnsureSdkLibraryBound();
  } catch (...) {
    // Nothing registered beyond what was: the host finds fewer devices.
  }
}

unsigned GetNumberOfDevices() { return static_cast<unsigned>(RegisteredDevices().size()); }

bool GetDeviceName(unsigned index, char* buffer, unsigned bufferLength) {
  const std::vector<DeviceEntry>& devices = RegisteredDevices();
  if (buffer == nullptr || index >= devices.size()) return false;
  const std::string& name = devices[index].name;
  // Strict: the terminator must fit too. A name is never handed over cut.
  if (name.size() >= bufferLength) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

bool GetDeviceType(const char* name, int* type) {
  if (name == nullptr || type == nullptr) return false;
  const DeviceEntry* entry = FindRegisteredDevice(name);
  *type = entry != nullptr ? entry->type : 0;
  return entry != nullptr;
}

bool GetDeviceDescription(const char* name, char* buffer, unsigned bufferLength) {
  if (name == nullptr || buffer == nullptr || bufferLength == 0) return false;
  const DeviceEntry* entry = FindRegisteredDevice(name);
  if (entry == nullptr) return false;
  // Cut to fit; a cut description still counts as success.
  size_t length = std::min<size_t>(entry->description.size(), bufferLength - 1);
  std::memcpy(buffer, entry->description.data(), length);
  buffer[length] = '\0';
  return true;
}

MM::Device* CreateDevice(const char* name) {
  if (name == nullptr) return nullptr;
  try {
    return NewCameraDevice(name, qv::module::BoundSdkLibrary());
  } catch (...) {
    return nullptr;
  }
}

void DeleteDevice(MM::Device* device) { delete device; }

int GetModuleVersion() { return kModuleVersion; }

int GetDeviceInterfaceVersion() { return kDeviceInterfaceVersion; }
