// Loads libQuorvex.so with dlopen and binds its entry points and control API.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "interface/sdk_entry_points.h"
#include "tests/support/sim_control.h"

namespace simtest {

namespace sdk = qv::sdk;

// The library's entry points, and its control API (SimControl).
struct SimApi : qv::test::SimControl {
  void* handle = nullptr;
  DllMmgrNameFn mmgrName = nullptr;
  DllCompanyFn company = nullptr;
  DllVersionFn version = nullptr;
  DllAppNameFn appName = nullptr;
  DllEnumCameraFn enumCamera = nullptr;
  DllGigeEnableFn gigeEnable = nullptr;
  DllGetDefAEFn getDefAE = nullptr;
  DllOpenFn open = nullptr;
};

// The library under test, loaded once per process.
const SimApi& Sim();

// Open text for a camera id, as the module builds it.
std::string OpenTextFor(const std::string& id);

// A case's description as a test name: every character that is not a
// letter or digit becomes '_'.
std::string TestNameOf(std::string description);

// Fixture: resets the simulator, applies a configuration, opens the first
// enumerated camera (model chosen by the configuration) and closes it after.
class SimCameraTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Reconfigures with one camera of the given model and opens it; `extra`
  // holds more fields of the camera's entry (", \"noise\": true").
  void OpenModel(const std::string& model, const std::string& extra = "");
  void CloseCamera();

  SdkCamera* cam = nullptr;
};

// Polls `done` until it holds (true) or `ms` milliseconds passed (false);
// the default is generous for sanitizer builds, where a frame takes long.
bool WaitFor(const std::function<bool()>& done, int ms = 20000);

// Events counted by a test callback.
struct EventCounter {
  std::atomic<int> frames{0}, exposure{0}, whiteBalance{0}, other{0};
  static void Callback(unsigned event, void* context);
};

}  // namespace simtest
