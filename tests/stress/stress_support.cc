#include "tests/stress/stress_support.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/device_error.h"

namespace qv::stress {

// ---- time ----------------------------------------------------------------

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- watchdog ------------------------------------------------------------

Watchdog& Watchdog::Instance() {
  // Lives until the process ends; its thread is never joined.
  static Watchdog* const instance = new Watchdog();
  return *instance;
}

Watchdog::Watchdog() {
  std::thread([this] { Loop(); }).detach();
}

Watchdog::Guard::~Guard() {
  if (armedId != 0) Watchdog::Instance().Disarm(armedId);
}

Watchdog::Guard Watchdog::Arm(std::string what, double seconds) {
  std::lock_guard<std::mutex> hold(mutex);
  const uint64_t id = nextId++;
  armed[id] = Entry{std::move(what), Clock::now() + Limit(seconds), seconds * kSlowdown};
  changed.notify_all();
  return Guard(id);
}

void Watchdog::Disarm(uint64_t id) {
  std::lock_guard<std::mutex> hold(mutex);
  armed.erase(id);
  changed.notify_all();
}

namespace {

long ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

const char* CurrentTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? test->name() : "?";
}

}  // namespace

void Watchdog::Loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    const long resident = ResidentMb();
    if (resident > kMemoryLimitMb) {
      std::fprintf(stderr,
                   "\nWATCHDOG: the process holds %ld MB, more than %ld MB (test %s); aborting so "
                   "the runaway allocation fails the test\n",
                   resident, kMemoryLimitMb, CurrentTestName());
      std::fflush(stderr);
      std::abort();
    }
    const Clock::time_point nextLook = Clock::now() + std::chrono::milliseconds(100);
    if (armed.empty()) {
      changed.wait_until(lock, nextLook);
      continue;
    }
    auto first = armed.begin();
    for (auto it = armed.begin(); it != armed.end(); ++it) {
      if (it->second.deadline < first->second.deadline) first = it;
    }
    if (Clock::now() >= first->second.deadline) {
      std::fprintf(stderr,
                   "\nWATCHDOG: %s did not return within %.1f s (test %s); aborting so the hang "
                   "fails the test\n",
                   first->second.what.c_str(), first->second.seconds, CurrentTestName());
      std::fflush(stderr);
      std::abort();
    }
    changed.wait_until(lock, std::min(first->second.deadline, nextLook));
  }
}

void BoundedJoin(std::thread& thread, const std::string& what, double seconds) {
  if (!thread.joinable()) return;
  Watchdog::Guard guard = Watchdog::Instance().Arm("joining " + what, seconds);
  thread.join();
}

// ---- process ----------------------------------------------------------------

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// ---- the simulator's control API --------------------------------------------

bool Sim::Bind(void* handle, std::string* missing) {
  bool complete = true;
  auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr) {
      complete = false;
      *missing += std::string(missing->empty() ? "" : ", ") + name;
    }
  };
  bind(Configure, "QvSimConfigure");
  bind(CallLog, "QvSimCallLog");
  bind(CallCount, "QvSimCallCount");
  bind(ClearCallLog, "QvSimClearCallLog");
  bind(ClearFaults, "QvSimClearFaults");
  bind(SetFault, "QvSimSetFault");
  bind(SetOption, "QvSimSetOption");
  bind(SetNamedValue, "QvSimSetNamedValue");
  bind(GetState, "QvSimGetState");
  bind(TriggerMode, "QvSimTriggerMode");
  bind(FramesProduced, "QvSimFramesProduced");
  bind(OpenCount, "QvSimOpenCount");
  bind(CloseCount, "QvSimCloseCount");
  bind(CallsAfterClose, "QvSimCallsAfterClose");
  bind(FireEvent, "QvSimFireEvent");
  return complete;
}

std::vector<std::string> Sim::CallLines(const char* camera) const {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const int length = CallLog(camera, buffer.data(), static_cast<int>(buffer.size()));
    if (length < static_cast<int>(buffer.size())) break;
    buffer.resize(static_cast<size_t>(length) + 1);
  }
  std::vector<std::string> lines;
  const std::string all(buffer.data());
  for (size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

int Sim::State(const char* camera, const char* name) const {
  int value = -1;
  if (GetState(camera, name, &value) != 0) return -1;
  return value;
}

const char* const kSmallCameras = R"({"cameras": [
  {"id": "st-m5", "model": "Quorvex M5 Cool", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}},
  {"id": "st-c8", "model": "Quorvex C8 ISP", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}},
  {"id": "st-g3", "model": "Quorvex G3 GigE", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}},
  {"id": "st-c4", "model": "Quorvex C4 HDR", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}}
]})";

// ---- the fixture ----------------------------------------------------------

void ModuleTest::SetUp() {
  Watchdog::Instance();
  host.ProbePushedFrames(true);
}

void ModuleTest::TearDown() {
  // Reactions may refer to the test body's locals, which are gone by now.
  host.ReactToPush(nullptr);
  host.ReactToChange(nullptr);
  host.ReactToFinish(nullptr);
  while (!created.empty()) Delete(created.back());
}

void ModuleTest::Load(const std::string& simConfig) {
  const std::string dir = qv::host::BuiltAdapterDir();
  simHandle = dlopen((dir + "/libQuorvex.so").c_str(), RTLD_NOW);
  ASSERT_NE(simHandle, nullptr) << dlerror();
  std::string missing;
  ASSERT_TRUE(sim.Bind(simHandle, &missing)) << "the simulated SDK lacks " << missing;
  if (!simConfig.empty()) {
    ASSERT_EQ(sim.Configure(simConfig.c_str()), 0) << simConfig;
  }
  std::string error;
  loader = qv::host::ModuleLoader::Open(qv::host::ModulePathIn(dir), &error);
  ASSERT_NE(loader, nullptr) << error;
  for (const qv::host::OfferedDevice& device : loader->ListDevices())
    offered.push_back(device.name);
  ASSERT_FALSE(offered.empty());
  threadsAtStart = ThreadCount();
}

MM::Camera* ModuleTest::Create(const std::string& name) {
  auto* camera = static_cast<MM::Camera*>(Bounded("CreateDevice(" + name + ")", 10, [&] {
    return loader->exports().createDevice(name.c_str());
  }));
  EXPECT_NE(camera, nullptr) << name;
  if (camera == nullptr) return nullptr;
  camera->SetCallback(&host);
  created.push_back(camera);
  return camera;
}

void ModuleTest::Delete(MM::Camera* camera) {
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
  if (code == qv::DeviceError::Ok) return true;
  for (const qv::DeviceError::StandardText& known : qv::DeviceError::kStandardTexts) {
    if (known.code == code) return true;
  }
  return false;
}

}  // namespace qv::stress
