// What every stress test needs: time limits that grow under the sanitizers,
// a watchdog that turns a hang into a failed test, bounded waits, the number
// of threads of the process, the simulator's control API and a fixture that
// loads the built module next to the simulated SDK.
//
// Every module call that might hang runs under Watchdog::Arm (or Bounded):
// when it does not return in time the watchdog prints what hung and aborts
// the process, so CTest reports a failure instead of waiting for its timeout.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/module_loader.h"
#include "interface/mm_device.h"
#include "sim/sim_control.h"
#include "tests/support/frame_probe.h"
#include "tests/support/recording_host.h"
#include "tests/support/wait.h"

namespace qv::stress {

// ---- time ----------------------------------------------------------------

using qv::test::Change;
using qv::test::Clock;
using qv::test::Finish;
using qv::test::FrameProbe;
using qv::test::kAddressSanitizer;
using qv::test::kSlowdown;
using qv::test::kThreadSanitizer;
using qv::test::Limit;
using qv::test::ProbeFrame;
using qv::test::Push;
using qv::test::WaitUntil;

// The fixture's host core reads every pushed frame (ProbePushedFrames).
using qv::test::RecordingHost;

// Picks a repetition count for the build: soak loops stay within seconds.
constexpr int ForBuild(int plain, int address, int thread) {
  return kThreadSanitizer ? thread : kAddressSanitizer ? address : plain;
}

// Sleeps `ms` milliseconds (not scaled).
void SleepMs(int ms);

// ---- watchdog ------------------------------------------------------------

// One thread per process, started before any test measures threads. A hang
// past an armed limit prints "<what> did not return within N s" and aborts;
// so does a process whose resident memory grows past kMemoryLimitMb (a
// runaway allocation fails its test in seconds instead of exhausting the
// machine).
constexpr long kMemoryLimitMb = kThreadSanitizer ? 4096 : kAddressSanitizer ? 3072 : 1536;

class Watchdog {
 public:
  static Watchdog& Instance();

  class Guard {
   public:
    Guard(Guard&& other) noexcept : armedId(other.armedId) { other.armedId = 0; }
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class Watchdog;
    explicit Guard(uint64_t id) : armedId(id) {}
    uint64_t armedId;
  };

  // `seconds` of the plain build, scaled for the sanitizers.
  Guard Arm(std::string what, double seconds);

 private:
  Watchdog();
  void Loop();
  void Disarm(uint64_t id);

  std::mutex mutex;
  std::condition_variable changed;
  struct Entry {
    std::string what;
    Clock::time_point deadline;
    double seconds;
  };
  std::map<uint64_t, Entry> armed;
  uint64_t nextId = 1;
};

// Runs f() under the watchdog.
template <class F>
auto Bounded(const std::string& what, double seconds, F&& f) -> decltype(f()) {
  Watchdog::Guard guard = Watchdog::Instance().Arm(what, seconds);
  return f();
}

// Joins a test thread that was asked to finish; aborts through the watchdog
// when it does not.
void BoundedJoin(std::thread& thread, const std::string& what, double seconds);

// ---- process ----------------------------------------------------------------

// Threads of this process (entries of /proc/self/task).
int ThreadCount();

// ---- the simulator's control API --------------------------------------------

// The QvSim* functions of the simulated SDK instance this process uses.
struct Sim {
  // Binds every function from a handle of libQuorvex.so; false if one is missing.
  bool Bind(void* handle, std::string* missing);

  decltype(&QvSimConfigure) Configure = nullptr;
  decltype(&QvSimCallLog) CallLog = nullptr;
  decltype(&QvSimCallCount) CallCount = nullptr;
  decltype(&QvSimClearCallLog) ClearCallLog = nullptr;
  decltype(&QvSimSetFault) SetFault = nullptr;
  decltype(&QvSimClearFaults) ClearFaults = nullptr;
  decltype(&QvSimSetOption) SetOption = nullptr;
  decltype(&QvSimSetNamedValue) SetNamedValue = nullptr;
  decltype(&QvSimGetState) GetState = nullptr;
  decltype(&QvSimTriggerMode) TriggerMode = nullptr;
  decltype(&QvSimFramesProduced) FramesProduced = nullptr;
  decltype(&QvSimOpenCount) OpenCount = nullptr;
  decltype(&QvSimCloseCount) CloseCount = nullptr;
  decltype(&QvSimCallsAfterClose) CallsAfterClose = nullptr;
  decltype(&QvSimFireEvent) FireEvent = nullptr;

  // The call log lines of one camera (null: everything).
  std::vector<std::string> CallLines(const char* camera) const;
  // A state value by name, -1 when unknown.
  int State(const char* camera, const char* name) const;
};

// Small frames keep the soak and sweep loops fast: every model with two
// resolutions, 640 x 480 and 320 x 240 (ids "st-m5", "st-c8", "st-g3",
// "st-c4", display names the model names).
extern const char* const kSmallCameras;

// ---- the fixture ----------------------------------------------------------

// Loads libQuorvex.so first (so a test can configure it before the module
// enumerates), then the module with the host's loader. Devices made with
// Create are deleted, under the watchdog, in TearDown if the test did not.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Configures the simulator (empty: its default four cameras) and loads the
  // module; the offered devices are in `offered`.
  void Load(const std::string& simConfig = "");
  // A new device, not initialised, with this fixture's host core.
  MM::Camera* Create(const std::string& name);
  // Deletes a device under the watchdog.
  void Delete(MM::Camera* camera);
  // Initialize under the watchdog.
  int Initialize(MM::Camera* camera);

  // WriteProperty under the watchdog.
  int Write(MM::Camera* camera, const char* name, const std::string& value);

  std::unique_ptr<qv::host::ModuleLoader> loader;
  std::vector<std::string> offered;
  Sim sim;
  RecordingHost host;
  std::vector<MM::Camera*> created;
  int threadsAtStart = 0;

 private:
  void* simHandle = nullptr;
};

// Every result code a device may answer.
bool IsDeviceCode(int code);

}  // namespace qv::stress
