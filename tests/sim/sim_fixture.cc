/*
 * Loads the simulated SDK library once, binds its entry points into a shared SimApi, and gives the
 * tests what they build on: open text for a camera id, test names, a fixture that configures and
 * opens one camera, a polling wait and an event counter fed by the SDK callback.
 */
#include "tests/sim/sim_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace simtest {
namespace {

// A missing symbol fails the test and leaves *fn null; ASSERT_NE returns only from Bind, so Load
// goes on binding the rest.
template <typename T>
void Bind(void* handle, const char* name, T* fn) {
  *fn = reinterpret_cast<T>(dlsym(handle, name));
  ASSERT_NE(*fn, nullptr) << name;
}

SimApi Load() {
  SimApi api;
  api.handle = dlopen(QUORVEX_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(api.handle, nullptr) << dlerror();
  // Without the library nothing is bound; tests check handle before using the api.
  if (api.handle == nullptr) return api;
  void* h = api.handle;
  Bind(h, "DllMmgrName", &api.mmgrName);
  Bind(h, "DllCompany", &api.company);
  Bind(h, "DllVersion", &api.version);
  Bind(h, "DllAppName", &api.appName);
  Bind(h, "DllEnumCamera", &api.enumCamera);
  Bind(h, "DllGigeEnable", &api.gigeEnable);
  Bind(h, "DllGetDefAE", &api.getDefAE);
  Bind(h, "DllOpen", &api.open);
  std::string missing;
  // The control entry points are bound through the SimControl base, which names what it could not
  // find in missing.
  qv::test::SimControl& control = api;
  EXPECT_TRUE(control.Bind(h, &missing)) << "the simulated SDK lacks " << missing;
  return api;
}

}  // namespace

const SimApi& Sim() {
  // Loaded on the first call only; every later call returns the same api, a failed load with a
  // null handle included.
  static const SimApi api = Load();
  return api;
}

std::string OpenTextFor(const std::string& id) { return "@" + id + ";ini=/tmp/.mmgr/Sim.ini"; }

std::string TestNameOf(std::string description) {
  // Each character that is not a letter or digit becomes an underscore: "two cameras" gives
  // "two_cameras".
  std::replace_if(
      description.begin(), description.end(), [](unsigned char ch) { return !std::isalnum(ch); },
      '_');
  return description;
}

void SimCameraTest::SetUp() {
  ASSERT_NE(Sim().handle, nullptr);
  Sim().Reset();
  OpenModel("Quorvex M5 Cool");
}

void SimCameraTest::TearDown() { CloseCamera(); }

void SimCameraTest::OpenModel(const std::string& model, const std::string& extra) {
  CloseCamera();
  // The noiseless picture unless a test asks for the sensor model: the
  // picture tests compare exact values.
  const std::string json =
      R"({"noise": false, "cameras": [{"displayName": "Test", "id": "t-1", "model": ")" + model +
      "\"" + extra + "}]}";
  ASSERT_EQ(Sim().Configure(json.c_str()), 0);
  cam = Sim().open(OpenTextFor("t-1").c_str());
  ASSERT_NE(cam, nullptr);
}

void SimCameraTest::CloseCamera() {
  if (cam != nullptr) cam->Close();
  // Nulled so a second call, as TearDown makes after a test's own close, does nothing.
  cam = nullptr;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // done is checked before the deadline, so a condition already true returns true even with ms 0;
  // otherwise it is polled every 2 ms.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void EventCounter::Callback(unsigned event, void* context) {
  // context is the EventCounter given as the last StartStreaming argument.
  auto* c = static_cast<EventCounter*>(context);
  if (event == sdk::Event::FrameReady)
    ++c->frames;
  else if (event == sdk::Event::Exposure)
    ++c->exposure;
  else if (event == sdk::Event::WhiteBalance)
    ++c->whiteBalance;
  else
    ++c->other;
}

}  // namespace simtest
