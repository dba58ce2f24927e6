// Loads a device-adapter module file the way the host application does:
// dlopen with RTLD_NOW | RTLD_LOCAL, then the nine exports bound by name.
//
// Contract: Open() either returns a loader whose every export pointer is
// bound, or null with a one-line error text naming the cause (file missing,
// not loadable, export missing). The loader only binds; it calls nothing,
// not even InitializeModuleData. Destroying it releases the handle (a module
// that pins itself stays loaded); delete every device it created first.
// Thread-safety: immutable after Open(); the export pointers may be called
// from any thread, with the module's own rules about calling order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/exports.h"

namespace qv::host {

// File name of the Quorvex module inside an adapter directory.
constexpr const char* kModuleFileName = "libmmgr_dal_Quorvex.so";

// The adapter directory of the build this library was compiled in
// (<build>/adapters), for tests and as the CLI's last fallback.
std::string BuiltAdapterDir();

// <dir>/libmmgr_dal_Quorvex.so
std::string ModulePathIn(const std::string& adapterDir);

// Environment variable naming the adapter directory; wins over the defaults.
constexpr const char* kAdapterDirVariable = "QUORVEX_ADAPTERS";

// The adapter directory a program uses when it is told none: $QUORVEX_ADAPTERS
// when set and not empty; else, where the module is there, the installed
// layout beside the program's directory (<prefix>/bin -> <prefix>/lib/mmgr/
// adapters), then a build tree's (<build>/bin -> <build>/adapters); else
// BuiltAdapterDir(). `programDir` is the directory of the running executable.
std::string DefaultAdapterDir(const std::string& programDir);
// As above, for the running executable (/proc/self/exe).
std::string DefaultAdapterDir();

// The directory of the running executable (/proc/self/exe); empty when it
// cannot be read.
std::string RunningProgramDir();

struct ModuleExports {
  InitializeModuleDataFn initializeModuleData = nullptr;
  GetNumberOfDevicesFn getNumberOfDevices = nullptr;
  GetDeviceNameFn getDeviceName = nullptr;
  GetDeviceTypeFn getDeviceType = nullptr;
  GetDeviceDescriptionFn getDeviceDescription = nullptr;
  CreateDeviceFn createDevice = nullptr;
  DeleteDeviceFn deleteDevice = nullptr;
  GetModuleVersionFn getModuleVersion = nullptr;
  GetDeviceInterfaceVersionFn getDeviceInterfaceVersion = nullptr;
};

// One offered device, as the listing exports describe it.
struct OfferedDevice {
  std::string name;
  int type = 0;
  std::string description;
};

class ModuleLoader {
 public:
  static std::unique_ptr<ModuleLoader> Open(const std::string& path, std::string* error);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  const ModuleExports& exports() const { return boundExports; }
  const std::string& path() const { return modulePath; }

  // Calls InitializeModuleData, then lists the registry through
  // GetNumberOfDevices / GetDeviceName / GetDeviceType / GetDeviceDescription.
  std::vector<OfferedDevice> ListDevices() const;

 private:
  ModuleLoader(void* library, std::string path, const ModuleExports& exports)
      : handle(library), modulePath(std::move(path)), boundExports(exports) {}

  void* handle;
  std::string modulePath;
  ModuleExports boundExports;
};

}  // namespace qv::host
