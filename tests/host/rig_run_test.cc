// Several cameras of the real module in one process: a rig run in which one
// camera is unplugged mid-run (the others stop or go on as asked, and every
// frame received reaches its sink), and several threads opening, running and
// closing cameras at once without losing a device or a frame.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/core/camera_rig.h"
#include "host/core/device_session.h"
#include "host/core/frame_stamps.h"
#include "host/core/module_loader.h"
#include "host/core/session_camera.h"
#include "host/core/trigger_bus.h"
#include "tests/host/e2e_fixture.h"
#include "tests/support/sim_control.h"

namespace qv::host::e2e {
namespace {

constexpr int kCameras = 4;

// Small M5 frames that carry the whole time stamp, named cam-1 ... cam-4.
std::string CamerasConfig() {
  std::string entries;
  for (int i = 1; i <= kCameras; ++i) {
    if (!entries.empty()) entries += ", ";
    entries += R"({"id": "cam-)" + std::to_string(i) + R"(", "displayName": "Cam)" +
               std::to_string(i) + R"(", "modelOverrides": {"resolutions": [[768, 16]]}})";
  }
  return R"({"noise": false, "timeStamp": true, "cameras": [)" + entries + "]}";
}

// Counts the frames it is handed; after `unplugAfter` frames (0: never) it
// makes every further pull of its camera fail, as an unplugged camera's do.
class CountingSink final : public RigSink {
 public:
  CountingSink(const test::SimControl& sim, std::string id, uint64_t unplugAfter)
      : control(sim), cameraId(std::move(id)), unplugAt(unplugAfter) {}
  bool Take(ImageFrame&, const FrameTiming&, std::string*) override {
    if (++taken == unplugAt) control.SetFault(cameraId.c_str(), "PullFrame", -1, -1);
    return true;
  }
  uint64_t taken = 0;

 private:
  const test::SimControl& control;
  const std::string cameraId;
  const uint64_t unplugAt;
};

class RigRunTest : public MmgrHostTest {
 protected:
  void SetUp() override {
    MmgrHostTest::SetUp();
    if (IsSkipped()) return;
    setenv("HOME", scratch.c_str(), 1);
    // The simulator loaded first, so the module finds it configured.
    const std::string sdk = std::string(QUORVEX_ADAPTER_DIR) + "/libQuorvex.so";
    sdkHandle = dlopen(sdk.c_str(), RTLD_NOW);
    ASSERT_NE(sdkHandle, nullptr) << dlerror();
    std::string missing;
    ASSERT_TRUE(sim.Bind(sdkHandle, &missing)) << missing;
    ASSERT_EQ(sim.Configure(CamerasConfig().c_str()), 0);
    std::string error;
    module = ModuleLoader::Open(ModulePathIn(QUORVEX_ADAPTER_DIR), &error);
    ASSERT_NE(module, nullptr) << error;
    for (const OfferedDevice& device : module->ListDevices()) names.push_back(device.name);
    ASSERT_EQ(names.size(), static_cast<size_t>(kCameras));
  }
  void TearDown() override {
    sessions.clear();
    cores.clear();
    module.reset();
    // A fault switched on by a test stays in the simulator, which outlives
    // the test when the tests share a process.
    if (sdkHandle != nullptr) sim.ClearFaults();
    if (sdkHandle != nullptr) dlclose(sdkHandle);
    MmgrHostTest::TearDown();
  }

  // Opens the first n cameras, each with a host core of its own.
  void OpenCameras(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      cores.push_back(std::make_unique<StampedHostCore>());
      std::string error;
      sessions.push_back(DeviceSession::Open(*module, names[i], cores.back().get(), {}, &error));
      ASSERT_NE(sessions.back(), nullptr) << error;
      ASSERT_EQ(sessions.back()->device()->WriteProperty("Exposure", "2"), 0);
      rigCameras.push_back(std::make_unique<SessionCamera>(*sessions.back(), *cores.back()));
    }
  }

  std::vector<RigCamera*> Cameras() {
    std::vector<RigCamera*> list;
    for (auto& camera : rigCameras) list.push_back(camera.get());
    return list;
  }

  void* sdkHandle = nullptr;
  test::SimControl sim;
  std::unique_ptr<ModuleLoader> module;
  std::vector<std::string> names;
  std::vector<std::unique_ptr<StampedHostCore>> cores;
  std::vector<std::unique_ptr<DeviceSession>> sessions;
  std::vector<std::unique_ptr<SessionCamera>> rigCameras;
};

// The second camera is unplugged after its fifth frame. With Continue the
// first records its whole count; with Stop it is stopped early. Either way
// the unplugged camera is named with its time, and each sink got exactly
// the frames its camera's run counts.
TEST_F(RigRunTest, ACameraUnpluggedMidRunStopsOrSparesTheOthers) {
  struct Case {
    const char* name;
    CameraErrorPolicy policy;
    long count;
  };
  OpenCameras(2);
  // Counts far above the five frames, so the unplug comes while both run
  // even when a loaded machine lets the consumer fall behind the camera.
  for (const Case& c : {Case{"continue", CameraErrorPolicy::Continue, 300},
                        Case{"stop", CameraErrorPolicy::Stop, 5000}}) {
    SCOPED_TRACE(c.name);
    sim.ClearFaults();
    CountingSink first(sim, "cam-1", 0), second(sim, "cam-2", 5);
    RigOptions options;
    options.count = c.count;
    options.onCameraError = c.policy;
    const RigResult result = RunRig(Cameras(), {&first, &second}, options, {});
    ASSERT_TRUE(result.startError.empty()) << result.startError;
    const CameraRun& left = result.cameras[0];
    const CameraRun& right = result.cameras[1];
    ASSERT_EQ(result.firstFailure, std::optional<size_t>(1));
    EXPECT_TRUE(right.failed);
    EXPECT_NE(right.failure.find("ended its sequence after"), std::string::npos) << right.failure;
    EXPECT_GE(right.frames, 5u);
    EXPECT_LT(right.frames, static_cast<uint64_t>(c.count));
    EXPECT_GT(right.failedAtSeconds, 0.0);
    EXPECT_FALSE(left.failed);
    if (c.policy == CameraErrorPolicy::Continue) {
      EXPECT_EQ(left.frames, static_cast<uint64_t>(c.count));
      EXPECT_FALSE(left.stopped);
    } else {
      EXPECT_TRUE(left.stopped);
      EXPECT_LT(left.frames, static_cast<uint64_t>(c.count));
    }
    EXPECT_EQ(first.taken, left.frames);
    EXPECT_EQ(second.taken, right.frames);
    for (auto& session : sessions) session->camera()->StopSequence();
  }
}

// Four cameras on one 20 Hz trigger bus, each with its own trigger delay:
// every pulse gives one complete set, and the spread within a set is the
// spread of the delays (taken from the frames' stamps, the cameras' clock
// offsets removed).
TEST_F(RigRunTest, TriggeredSetsAreCompleteAndSpreadByTheDelays) {
  constexpr long kPulses = 10;
  const int delaysUs[kCameras] = {0, 3000, 6000, 9000};
  OpenCameras(kCameras);
  for (int i = 0; i < kCameras; ++i) {
    MM::Device& device = *sessions[i]->device();
    ASSERT_EQ(device.WriteProperty("IO:Trigger Source", "Opto-isolated input"), 0);
    ASSERT_EQ(device.WriteProperty("IO:Trigger Delay", std::to_string(delaysUs[i]).c_str()), 0);
  }
  std::string error;
  const auto bus = TriggerBus::Bind(QUORVEX_ADAPTER_DIR, &error);
  ASSERT_NE(bus, nullptr) << error;
  std::vector<std::unique_ptr<CountingSink>> sinks;
  std::vector<RigSink*> sinkList;
  for (int i = 0; i < kCameras; ++i) {
    sinks.push_back(std::make_unique<CountingSink>(sim, "", 0));
    sinkList.push_back(sinks.back().get());
  }
  RigOptions options;
  options.count = kPulses;
  const RigResult result =
      RunRig(Cameras(), sinkList, options, {}, [&] { ASSERT_TRUE(bus->Start(20)); });
  bus->Stop();
  ASSERT_TRUE(result.startError.empty()) << result.startError;
  // Neither the module nor the host may lose a frame. A camera whose frame
  // was not pulled in time (a machine starved for seconds) loses that
  // pulse's set and takes a later pulse instead: every pulse but those
  // gives a complete set.
  std::vector<std::vector<FrameTiming>> timings;
  uint64_t notPulled = 0;
  for (const CameraRun& run : result.cameras) {
    EXPECT_EQ(run.frames, static_cast<uint64_t>(kPulses)) << run.name;
    const CameraDrops drops = DropsOf(run);
    EXPECT_EQ(drops.refused + drops.cleared, 0u) << run.name;
    notPulled += drops.skipped;
    timings.push_back(run.timings);
  }
  const std::vector<FrameSet> sets = MatchFrameSets(timings, MatchRule::Pulse);
  const MatchSummary summary = SummariseSets(sets, kCameras);
  EXPECT_GE(summary.complete + notPulled, static_cast<size_t>(kPulses));
  // The offsets are measured from arrivals, which a loaded machine delays
  // unevenly: the spread is the delays' within a few milliseconds.
  for (const FrameSet& set : sets) {
    if (set.complete()) {
      EXPECT_NEAR(set.spreadUs, 9000, 3000) << set.pulse;
    }
  }
  for (auto& session : sessions) session->camera()->StopSequence();
}

// Every camera opened, run and closed by a thread of its own, several rounds
// at once: each round of each camera delivers its frames, and every camera
// the simulator opened was closed again (no device lost or left open).
TEST_F(RigRunTest, ThreadsOpenRunAndCloseCamerasAtOnce) {
  constexpr int kRounds = 3;
  constexpr long kFrames = 5;
  std::atomic<int> failures{0};
  const int openedBefore = sim.OpenCount(), closedBefore = sim.CloseCount();
  const auto cycle = [&](const std::string& name) {
    for (int round = 0; round < kRounds; ++round) {
      StampedHostCore core;
      std::string error;
      auto session = DeviceSession::Open(*module, name, &core, {}, &error);
      if (session == nullptr || session->camera()->StartSequence(kFrames, 0.0, true) != 0) {
        ++failures;
        continue;
      }
      ImageFrame frame;
      long frames = 0;
      while (core.images().Pop(&frame, std::chrono::seconds(10)) == PopResult::Frame) ++frames;
      if (frames != kFrames) ++failures;
    }
  };
  std::vector<std::thread> threads;
  for (const std::string& name : names) threads.emplace_back(cycle, name);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(sim.OpenCount() - openedBefore, kCameras * kRounds);
  EXPECT_EQ(sim.CloseCount() - closedBefore, kCameras * kRounds);
  EXPECT_EQ(sim.FailedOpenCount(), 0);
}

}  // namespace
}  // namespace qv::host::e2e
