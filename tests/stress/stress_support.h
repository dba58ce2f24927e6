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

#include "host/core/module_loader.h"
#include "interface/mm_device.h"
#include "tests/support/built_module.h"
#include "tests/support/frame_probe.h"
#include "tests/support/recording_host.h"
#include "tests/support/sim_control.h"
#include "tests/support/wait.h"
#include "tests/support/watchdog.h"

namespace qv::stress {

// ---- time ----------------------------------------------------------------

using qv::test::Bounded;
using qv::test::BoundedJoin;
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
using qv::test::Watchdog;

// The fixture's host core reads every pushed frame (ProbePushedFrames).
using qv::test::RecordingHost;

// Picks a repetition count for the build: soak loops stay within seconds.
constexpr int ForBuild(int plain, int address, int thread) {
  return kThreadSanitizer ? thread : kAddressSanitizer ? address : plain;
}

// Sleeps `ms` milliseconds (not scaled).
void SleepMs(int ms);

// ---- process ----------------------------------------------------------------

// Threads of this process (entries of /proc/self/task).
int ThreadCount();

// ---- the simulator's control API --------------------------------------------

using Sim = qv::test::SimControl;

// Small frames keep the soak and sweep loops fast: every built-in model
// (sim/catalogue.h) with two resolutions, 640 x 480 and 320 x 240; ids "st-"
// and the model's short name in lower case ("st-m5", "st-c8", "st-g3",
// "st-c4"), display names the model names.
extern const std::string kSmallCameras;

// ---- the fixture ----------------------------------------------------------

// The built module (tests/support/built_module.h), configured by the test.
// Devices made with Create are deleted, under the watchdog, in TearDown if
// the test did not.
class ModuleTest : public ::testing::Test, protected qv::test::BuiltModule {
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

  std::vector<std::string> offered;
  RecordingHost host;
  std::vector<MM::Camera*> created;
  int threadsAtStart = 0;
};

// Every result code a device may answer.
bool IsDeviceCode(int code);

}  // namespace qv::stress
