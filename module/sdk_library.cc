// BindSdkLibrary: finds the SDK library next to the module, loads it, binds
// its entry points and registers one device per enumerated camera.
#include "module/sdk_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/mutex.h"
#include "base/sleep.h"
#include "interface/mm_device.h"
#include "module/device_registry.h"

namespace qv::module {

namespace {

// Module-wide binding state. Its handle field's address is what dladdr is
// asked about to find the module's own file.
SdkLibrary sdkLibrary;

// One binding pass at a time. `bindingPasses` counts the passes that ended;
// a caller that saw it change while it waited for the lock takes that pass's
// result instead of running one of its own.
Mutex bindingLock;
std::atomic<uint64_t> bindingPasses{0};

constexpr char kModulePrefix[] = "/libmmgr_dal_";
constexpr size_t kModulePrefixLength = sizeof(kModulePrefix) - 1;  // 13

// The sanitizer runtimes refuse RTLD_DEEPBIND, so sanitised builds load the
// SDK without it; the shipped module keeps the SDK's own symbols first.
#ifdef QUORVEX_SANITIZED
constexpr int kSdkLoadFlags = RTLD_NOW;
#else
constexpr int kSdkLoadFlags = RTLD_NOW | RTLD_DEEPBIND;
#endif

// GigE cameras answer the enumeration only a while after discovery is on.
constexpr std::chrono::seconds kGigeSettle{2};

// The canonical path of the file holding the module, or false.
bool ModuleFilePath(char (&resolved)[kPathBufferSize]) {
  Dl_info info{};
  if (dladdr(&sdkLibrary.handle, &info) == 0 || info.dli_fname == nullptr) return false;
  static_assert(kPathBufferSize >= PATH_MAX, "realpath writes up to PATH_MAX bytes");
  return realpath(info.dli_fname, resolved) != nullptr;
}

// Splits ".../libmmgr_dal_<Name>" into the directory and "lib<Name>". Only
// the file name counts: a directory of the path that happens to start with
// the prefix is no module name.
bool SplitModulePath(const std::string& path, std::string* directory, std::string* wanted) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.compare(slash, kModulePrefixLength, kModulePrefix) != 0)
    return false;
  *directory = path.substr(0, slash);
  *wanted = "lib" + path.substr(slash + kModulePrefixLength);
  return true;
}

// "libQuorvex.so.1" becomes "libQuorvex.so": the name is cut after the first
// ".so" that a version follows. Any other name stays as it is.
std::string WithoutSoVersion(const std::string& wanted) {
  const size_t so = wanted.find(".so.");
  return so == std::string::npos ? wanted : wanted.substr(0, so + 3);
}

bool LocateSdkLibrary(std::string* path) {
  char modulePath[kPathBufferSize];
  return ModuleFilePath(modulePath) && FindSdkLibraryFor(modulePath, path);
}

template <typename Fn>
Fn LookUp(const char* name) {
  return reinterpret_cast<Fn>(sdkLibrary.Symbol(name));
}

void BindEntryPoints() {
  auto mmgrName = LookUp<DllMmgrNameFn>("DllMmgrName");
  auto company = LookUp<DllCompanyFn>("DllCompany");
  auto version = LookUp<DllVersionFn>("DllVersion");
  auto appName = LookUp<DllAppNameFn>("DllAppName");
  sdkLibrary.enumCamera = LookUp<DllEnumCameraFn>("DllEnumCamera");
  sdkLibrary.getDefAE = LookUp<DllGetDefAEFn>("DllGetDefAE");
  sdkLibrary.logV = LookUp<DlllogVFn>("DlllogV");
  if (appName != nullptr) appName("mmgr");
  if (mmgrName != nullptr) sdkLibrary.adapterName = mmgrName();
  if (company != nullptr) sdkLibrary.vendorName = company();
  if (version != nullptr) sdkLibrary.sdkVersion = version();
}

bool RegisterCameras(const std::vector<SdkDeviceEntry>& entries, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // The SDK's 64 bytes are read no further, terminated or not.
    const char* displayName = entries[i].displayName;
    std::string name(displayName, strnlen(displayName, sizeof entries[i].displayName));
    RegisterDevice(name.c_str(), CameraDeviceType, sdkLibrary.vendorName);
  }
  return count > 0;
}

// GigE cameras may show up only after GigE discovery is switched on.
bool RegisterCamerasAfterGigeEnable(std::vector<SdkDeviceEntry>& entries) {
  auto gigeEnable = LookUp<DllGigeEnableFn>("DllGigeEnable");
  if (gigeEnable == nullptr || gigeEnable(nullptr, nullptr) != 0) return false;
  SleepFor(kGigeSettle);
  return RegisterCameras(entries, EnumerateSdkCameras(sdkLibrary, entries.data()));
}

void RegisterEnumeratedDevices() {
  std::vector<SdkDeviceEntry> entries(MaxCameras);
  if (RegisterCameras(entries, EnumerateSdkCameras(sdkLibrary, entries.data()))) return;
  if (RegisterCamerasAfterGigeEnable(entries)) return;
  RegisterDevice(sdkLibrary.adapterName, CameraDeviceType, sdkLibrary.vendorName);
}

}  // namespace

const SdkLibrary& BoundSdkLibrary() { return sdkLibrary; }

bool FindSdkLibraryFor(const std::string& modulePath, std::string* path) {
  std::string directory, wanted;
  if (!SplitModulePath(modulePath, &directory, &wanted)) return false;
  return FindLibraryFile(directory, wanted, path) ||
         FindLibraryFile(directory, WithoutSoVersion(wanted), path);
}

void EnsureSdkLibraryBound() {
  const uint64_t seen = bindingPasses.load(std::memory_order_acquire);
  MutexLock hold(bindingLock);
  if (bindingPasses.load(std::memory_order_relaxed) != seen) return;
  if (sdkLibrary.handle == nullptr) BindSdkLibrary();
  bindingPasses.fetch_add(1, std::memory_order_release);
}

void BindSdkLibrary() {
  std::string path;
  if (LocateSdkLibrary(&path)) {
    sdkLibrary.handle = dlopen(path.c_str(), kSdkLoadFlags);
    if (sdkLibrary.handle == nullptr) return;
    BindEntryPoints();
  }
  // Registration gate. When the library is loaded but unnamed it stays
  // loaded, so later InitializeModuleData calls do nothing.
  if (sdkLibrary.handle == nullptr || sdkLibrary.adapterName == nullptr ||
      sdkLibrary.vendorName == nullptr)
    return;
  RegisterEnumeratedDevices();
}

unsigned EnumerateSdkCameras(const SdkLibrary& library, SdkDeviceEntry entries[MaxCameras]) {
  if (library.enumCamera == nullptr) return 0;
  unsigned count = library.enumCamera(entries);
  return count < MaxCameras ? count : MaxCameras;
}

void* SdkLibrary::Symbol(const char* name) const {
  if (lookup != nullptr) return lookup(*this, name);
  return handle != nullptr ? dlsym(handle, name) : nullptr;
}

}  // namespace qv::module
