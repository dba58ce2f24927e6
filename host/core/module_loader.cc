/*
 * Locates the adapter directory and loads the module library from it. Open checks that the file
 * exists, dlopens it and binds all nine exports by name, closing the handle again if any export is
 * missing. The directory search tries an environment variable, then paths relative to the running
 * executable, then a directory fixed at build time. ListDevices drives the module's listing
 * exports, and the destructor closes the handle.
 */
#include "host/core/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/format.hpp>
#include <cstdlib>

#ifndef QUORVEX_BUILT_ADAPTER_DIR
#define QUORVEX_BUILT_ADAPTER_DIR "adapters"
#endif
// Relative to the program's directory: where an installed mmgr-host finds the
// adapters (cmake/Install.cmake defines it from the install layout).
#ifndef QUORVEX_INSTALLED_ADAPTER_DIR
#define QUORVEX_INSTALLED_ADAPTER_DIR "../lib/mmgr/adapters"
#endif

namespace qv::host {
namespace {

template <typename Fn>
bool Bind(void* handle, const char* name, Fn* slot, const std::string& path, std::string* error) {
  // The symbol is cast to the slot's function pointer type; a null result stops binding with an
  // error naming the module and the export.
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) {
    *error = (boost::format("module %s lacks the export %s") % path % name).str();
    return false;
  }
  *slot = reinterpret_cast<Fn>(symbol);
  return true;
}

bool BindAll(void* handle, const std::string& path, ModuleExports* e, std::string* error) {
  // The && chain stops at the first missing export, so the error names only that one and the later
  // slots stay null.
  return Bind(handle, "InitializeModuleData", &e->initializeModuleData, path, error) &&
         Bind(handle, "GetNumberOfDevices", &e->getNumberOfDevices, path, error) &&
         Bind(handle, "GetDeviceName", &e->getDeviceName, path, error) &&
         Bind(handle, "GetDeviceType", &e->getDeviceType, path, error) &&
         Bind(handle, "GetDeviceDescription", &e->getDeviceDescription, path, error) &&
         Bind(handle, "CreateDevice", &e->createDevice, path, error) &&
         Bind(handle, "DeleteDevice", &e->deleteDevice, path, error) &&
         Bind(handle, "GetModuleVersion", &e->getModuleVersion, path, error) &&
         Bind(handle, "GetDeviceInterfaceVersion", &e->getDeviceInterfaceVersion, path, error);
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  // Falls back to the path as given when it cannot be resolved.
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

}  // namespace

std::string DefaultAdapterDir(const std::string& programDir) {
  const char* fromEnvironment = std::getenv(kAdapterDirVariable);
  if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
  if (!programDir.empty()) {
    // Installed first: a build tree never has lib/mmgr/adapters beside bin/.
    for (const char* relative : {QUORVEX_INSTALLED_ADAPTER_DIR, "../adapters"}) {
      const std::string dir = programDir + "/" + relative;
      if (FileExists(ModulePathIn(dir))) return Canonical(dir);
    }
  }
  return BuiltAdapterDir();
}

std::string RunningProgramDir() {
  char path[PATH_MAX];
  // readlink does not terminate the text, so one byte is kept free for the terminator written
  // below.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  path[length] = '\0';
  const std::string text(path);
  // Strips the file name: /opt/x/bin/tool gives /opt/x/bin.
  return text.substr(0, text.rfind('/'));
}

std::string DefaultAdapterDir() { return DefaultAdapterDir(RunningProgramDir()); }

std::string BuiltAdapterDir() { return QUORVEX_BUILT_ADAPTER_DIR; }

std::string ModulePathIn(const std::string& adapterDir) {
  return adapterDir + "/" + kModuleFileName;
}

std::unique_ptr<ModuleLoader> ModuleLoader::Open(const std::string& path, std::string* error) {
  struct stat info;
  // Checked before dlopen so that a missing file gets its own message rather than the loader's.
  if (stat(path.c_str(), &info) != 0) {
    *error = (boost::format("module not found: %s") % path).str();
    return nullptr;
  }
  // RTLD_NOW resolves every undefined symbol at load, so a module with an unresolved dependency
  // fails here rather than at a first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = (boost::format("cannot load module %s: %s") % path % (why ? why : "unknown")).str();
    return nullptr;
  }
  ModuleExports exports;
  if (!BindAll(handle, path, &exports, error)) {
    dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<ModuleLoader>(new ModuleLoader(handle, path, exports));
}

ModuleLoader::~ModuleLoader() { dlclose(handle); }

std::vector<OfferedDevice> ModuleLoader::ListDevices() const {
  // Initialises the module on every listing, before asking how many devices it has.
  boundExports.initializeModuleData();
  std::vector<OfferedDevice> devices;
  const unsigned count = boundExports.getNumberOfDevices();
  for (unsigned i = 0; i < count; ++i) {
    char buffer[HostStringLimit] = {};
    // An index whose name cannot be read is skipped, so the list may be shorter than the count.
    if (!boundExports.getDeviceName(i, buffer, sizeof buffer)) continue;
    OfferedDevice device;
    device.name = buffer;
    boundExports.getDeviceType(buffer, &device.type);
    char description[HostStringLimit] = {};
    // A description that cannot be read is left empty, and the device is still listed.
    if (boundExports.getDeviceDescription(device.name.c_str(), description, sizeof description)) {
      device.description = description;
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace qv::host
