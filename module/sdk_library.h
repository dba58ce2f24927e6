// Binding of the vendor SDK library.
//
// The module looks for lib<Name>.so next to itself (Name is what follows
// "libmmgr_dal_" in its own file name, compared ignoring case), loads it and
// binds its entry points by name. All of it is module-wide state that lives
// until process exit; the library is never closed.
//
// Thread safety: the fields are written only by a binding pass, which
// EnsureSdkLibraryBound runs under its lock; they are read after it returned.
#pragma once

#include <cstddef>
#include <string>

#include "interface/sdk_entry_points.h"

namespace qv::module {

struct SdkLibrary {
  void* handle = nullptr;  // null until the library is loaded (and after a failed load)
  DllEnumCameraFn enumCamera = nullptr;
  DllGetDefAEFn getDefAE = nullptr;
  // Looked up and kept with the other two, in the binding order the SDK
  // library is known to expect; the module makes no call through it.
  DlllogVFn logV = nullptr;
  const char* adapterName = nullptr;  // DllMmgrName(); names the fallback device and every Camera
  const char* vendorName = nullptr;   // DllCompany(); every device's description
  const char* sdkVersion = nullptr;   // DllVersion(); the "Version(Sdk)" property
  // How an entry point is found by name: dlsym in `handle` when null (the
  // binding's own way); a library made by hand (a test's) brings its own.
  void* (*lookup)(const SdkLibrary& library, const char* name) = nullptr;

  // The entry point `name`; null when nothing is loaded or it is missing.
  // Camera::Initialize looks up DllOpen through it every time.
  void* Symbol(const char* name) const;
};

// The module-wide binding state, for the exports: they hand it to every
// device they create, and nothing below them reaches it otherwise.
const SdkLibrary& BoundSdkLibrary();

// Finds, loads and binds the SDK library and registers its cameras (or the
// fallback device). Silent on every failure; run while the handle is null.
// Not safe to run from several threads at once: see EnsureSdkLibraryBound.
void BindSdkLibrary();

// InitializeModuleData's body, safe from any number of threads at once: one
// binding pass runs (BindSdkLibrary, while no library is loaded yet); callers
// that arrive while it runs wait for it and return with its result, the
// registry filled. A pass that found no library leaves the handle null, so the
// next call searches again.
void EnsureSdkLibraryBound();

// Searches one directory for a regular file or symbolic link whose name equals
// `wanted` ignoring ASCII case. On success stores directory + "/" + entry name.
// Fails, without storing anything, when that path would not fit the
// kPathBufferSize-byte path buffers of the binding.
bool FindLibraryFile(const std::string& directory, const std::string& wanted, std::string* path);

// The SDK library of the module file at modulePath (a canonical path): in
// the module's directory, the file "lib<Name>" for a module file named
// "libmmgr_dal_<Name>", found as FindLibraryFile finds it; failing that, the
// same name cut after its ".so" when a version follows ("libQuorvex.so.1"
// gives "libQuorvex.so"). False, with nothing stored, when the module's file
// name does not start with "libmmgr_dal_" or no such library is there.
bool FindSdkLibraryFor(const std::string& modulePath, std::string* path);

// Size of every path buffer of the binding, terminator included.
constexpr size_t kPathBufferSize = 4096;

// Runs the library's DllEnumCamera into `entries` and returns how many
// records it filled, never more than MaxCameras (a larger count from the SDK
// is capped), and 0 when the library does not export DllEnumCamera.
unsigned EnumerateSdkCameras(const SdkLibrary& library, SdkDeviceEntry entries[MaxCameras]);

// Makes the module file that contains this code impossible to unload
// (dlopen with RTLD_NODELETE, handle discarded). Run at static initialisation
// of the shared module, before any export is called.
void PinModule();

}  // namespace qv::module
