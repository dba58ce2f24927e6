// The SDK library as focused camera tests see it: one enumerated camera of
// `model`, opened as a FakeSdkCamera. A Camera linked directly into the test
// is made on `library` (Camera(name, sdk.library)). Every Install gives the
// camera a fresh id, so the process-wide table of open SDK cameras never
// hands one test's SDK camera to another.
//
// Thread safety: set up and inspected on the test's thread; the module calls
// the entry points from the thread that initialises a Camera.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "module/sdk_library.h"
#include "tests/support/fake_sdk_camera.h"

namespace qv::test {

inline uint64_t Bit(unsigned bit) { return uint64_t{1} << bit; }

// What tells the fake models apart; each has fan levels 0 to 3 and two
// resolutions, `full` and half of it.
struct FakeModelTraits {
  const char* name;
  uint64_t capabilities;
  uint32_t ioLines;
  uint32_t maxSpeed;
  float pixelSize;
  SdkResolution full;
};

inline SdkModel FakeModel(const FakeModelTraits& traits) {
  SdkModel model{};
  model.modelName = traits.name;
  model.capabilities = traits.capabilities;
  model.maxSpeed = traits.maxSpeed;
  model.maxFanSpeed = 3;
  model.ioLineCount = traits.ioLines;
  model.pixelSize = traits.pixelSize;
  model.resolutionCount = 2;
  model.resolutions[0] = traits.full;
  model.resolutions[1] = {traits.full.width / 2, traits.full.height / 2};
  return model;
}

struct FakeSdk {
  SdkModel model{};
  std::string displayName = "Cam";
  std::string id;
  unsigned count = 1;       // cameras DllEnumCamera reports: 0 or 1
  bool exportsOpen = true;  // false: DllOpen cannot be bound
  std::vector<std::unique_ptr<FakeSdkCamera>> opened;
  std::vector<std::string> openTexts;
  // Runs on the state of each newly opened camera, before the module sees it;
  // what it leaves is also the camera's factory state.
  std::function<void(FakeSdkCamera::State&)> prepare;
  // The library a Camera is made on; filled by Install.
  module::SdkLibrary library;

  ~FakeSdk() { Uninstall(); }

  // Becomes the bound SDK, its camera named idPrefix + a serial number.
  void Install(const std::string& idPrefix) {
    static int serial = 0;
    id = idPrefix + std::to_string(++serial);
    // The SDK's entry points take no context: they find the installed one.
    Current() = this;
    library = module::SdkLibrary{};
    library.handle = this;
    library.enumCamera = &FakeSdk::Enumerate;
    library.adapterName = "Quorvex";
    library.vendorName = "Quorvex Imaging";
    library.sdkVersion = "1.0";
    library.lookup = &FakeSdk::Lookup;
  }
  void Uninstall() {
    if (Current() == this) Current() = nullptr;
  }
  // The camera opened index-th (0: the first).
  FakeSdkCamera& Camera(size_t index = 0) { return *opened.at(index); }

 private:
  static FakeSdk*& Current() {
    static FakeSdk* current = nullptr;
    return current;
  }
  static unsigned Enumerate(SdkDeviceEntry entries[MaxCameras]) {
    FakeSdk& sdk = *Current();
    if (sdk.count == 0) return 0;
    std::memset(&entries[0], 0, sizeof entries[0]);
    std::strncpy(entries[0].displayName, sdk.displayName.c_str(),
                 sizeof entries[0].displayName - 1);
    std::strncpy(entries[0].id, sdk.id.c_str(), sizeof entries[0].id - 1);
    entries[0].model = &sdk.model;
    return 1;
  }
  static SdkCamera* Open(const char* text) {
    FakeSdk& sdk = *Current();
    sdk.openTexts.emplace_back(text);
    sdk.opened.push_back(std::make_unique<FakeSdkCamera>(&sdk.model));
    FakeSdkCamera& camera = *sdk.opened.back();
    camera.With([&](FakeSdkCamera::State& state) {
      if (sdk.prepare) sdk.prepare(state);
      return 0;
    });
    camera.SaveFactoryState();
    return &camera;
  }
  static void* Lookup(const module::SdkLibrary& library, const char* name) {
    const FakeSdk& sdk = *static_cast<const FakeSdk*>(library.handle);
    if (std::strcmp(name, "DllOpen") == 0 && sdk.exportsOpen) {
      return reinterpret_cast<void*>(&FakeSdk::Open);
    }
    return nullptr;
  }
};

}  // namespace qv::test
