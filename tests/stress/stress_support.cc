/*
 * Supports the module stress tests: a thread count read from /proc, a simulator configuration that
 * gives every built-in model a camera with small resolutions, and the ModuleTest fixture. The
 * fixture loads the module and creates devices wired to the recording host. It runs each device
 * call through Bounded with a limit of 10 and deletes every device still tracked at teardown.
 * IsDeviceCode accepts Ok and the codes listed in the standard error texts.
 */
#include "tests/stress/stress_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "framework/device_error.h"
#include "sim/catalogue.h"

namespace qv::stress {

// ---- time ----------------------------------------------------------------

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- process ----------------------------------------------------------------

int ThreadCount() {
  // Each entry except . and .. is one thread of this process; -1 means the directory could not be
  // read.
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

namespace {

// "Quorvex M5 Cool" -> "st-m5": the word after the maker's name.
std::string SmallCameraId(const std::string& model) {
  // With no space in the name, start is 0 and the id is built from the whole lowercased name.
  const size_t start = model.find(' ') + 1;
  std::string id = "st-" + model.substr(start, model.find(' ', start) - start);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

std::string SmallCamerasConfig() {
  std::string cameras;
  for (const sim::ModelInfo* model : sim::BuiltInModels()) {
    if (!cameras.empty()) cameras += ",\n";
    // Each camera is limited to the resolutions 640 x 480 and 320 x 240.
    cameras += R"(  {"id": ")" + SmallCameraId(model->name) + R"(", "model": ")" + model->name +
               R"(", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}})";
  }
  return "{\"cameras\": [\n" + cameras + "\n]}";
}

}  // namespace

const std::string kSmallCameras = SmallCamerasConfig();

// ---- the fixture ----------------------------------------------------------

void ModuleTest::SetUp() {
  Watchdog::Instance();
  host.ProbePushedFrames(true);
}

// Devices are deleted newest first, because Delete removes each one from created.
void ModuleTest::TearDown() {
  // Reactions may refer to the test body's locals, which are gone by now.
  host.ReactToPush(nullptr);
  host.ReactToChange(nullptr);
  host.ReactToFinish(nullptr);
  while (!created.empty()) Delete(created.back());
}

void ModuleTest::Load(const std::string& simConfig) {
  ASSERT_NO_FATAL_FAILURE(BuiltModule::Load(simConfig));
  for (const qv::host::OfferedDevice& device : devices) offered.push_back(device.name);
  // Taken after loading, this is the baseline that tests compare against to show no thread is left
  // behind.
  threadsAtStart = ThreadCount();
}

MM::Camera* ModuleTest::Create(const std::string& name) {
  auto* camera = static_cast<MM::Camera*>(Bounded("CreateDevice(" + name + ")", 10, [&] {
    return loader->exports().createDevice(name.c_str());
  }));
  EXPECT_NE(camera, nullptr) << name;
  if (camera == nullptr) return nullptr;
  // The callback is set before the device is handed out, so all of its callbacks reach the host.
  // Tracking the device lets TearDown delete it if the test does not.
  camera->SetCallback(&host);
  created.push_back(camera);
  return camera;
}

void ModuleTest::Delete(MM::Camera* camera) {
  // Only the first matching entry is removed; an untracked camera is still passed to deleteDevice.
  for (auto it = created.begin(); it != created.end(); ++it) {
    if (*it == camera) {
      created.erase(it);
      break;
    }
  }
  Bounded("DeleteDevice", 10, [&] { loader->exports().deleteDevice(camera); });
}

int ModuleTest::Initialize(MM::Camera* camera) {
  return Bounded("Initialize", 10, [&] { return camera->Initialize(); });
}

int ModuleTest::Write(MM::Camera* camera, const char* name, const std::string& value) {
  return Bounded(std::string("WriteProperty(") + name + ", " + value + ")", 10,
                 [&] { return camera->WriteProperty(name, value.c_str()); });
}

bool IsDeviceCode(int code) {
  // Ok is accepted before the table is searched.
  if (code == qv::DeviceError::Ok) return true;
  for (const qv::DeviceError::StandardText& known : qv::DeviceError::kStandardTexts) {
    if (known.code == code) return true;
  }
  return false;
}

}  // namespace qv::stress
