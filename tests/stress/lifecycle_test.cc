// Devices created, initialised, used, shut down and deleted over and over,
// several at once: nothing may be left behind (threads, open SDK cameras,
// memory under AddressSanitizer) and nothing may race (ThreadSanitizer).
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_support.h"

namespace qv::stress {
namespace {

// The four models the lifecycle tests open. SoakCameras makes three copies of each, and kModels[0]
// is the model the pair tests open twice under one name.
constexpr const char* kModels[] = {"Quorvex M5 Cool", "Quorvex C8 ISP", "Quorvex G3 GigE",
                                   "Quorvex C4 HDR"};

// OneLife and PairLife each keep only the first failure and return it as text, with empty meaning
// success. The soak test runs them on worker threads, stores each thread's text and checks all of
// them after the joins.
class Lifecycle : public ModuleTest {
 protected:
  using ModuleExports = qv::host::ModuleExports;

  // One whole life of a device; the first failure, or empty.
  std::string OneLife(const std::string& name) {
    const ModuleExports& exports = loader->exports();
    auto* camera = static_cast<MM::Camera*>(Bounded(
        "CreateDevice(" + name + ")", 10, [&] { return exports.createDevice(name.c_str()); }));
    // A null device ends the life at once; nothing was created, so nothing is deleted.
    if (camera == nullptr) return "CreateDevice(" + name + ") gave no device";
    // The host is set as callback before Initialize, so host's per-camera push counts include
    // every frame the sequences below deliver.
    camera->SetCallback(&host);
    std::string failure;
    // check records a message only while no failure is stored, but always returns ok, so later
    // steps can still branch on the result without overwriting the first failure.
    auto check = [&](bool ok, const std::string& what) {
      if (!ok && failure.empty()) failure = name + ": " + what;
      return ok;
    };
    auto accepted = [&](int result, const std::string& what) {
      return check(result == 0, what + " answered " + std::to_string(result));
    };
    // The snap, both sequences and Shutdown run only when Initialize answered 0; a failed
    // Initialize still falls through to DeleteDevice.
    if (accepted(Bounded("Initialize(" + name + ")", 10, [&] { return camera->Initialize(); }),
                 "Initialize")) {
      accepted(Bounded("CaptureImage(" + name + ")", 10, [&] { return camera->CaptureImage(); }),
               "the snap");
      // Baseline taken after the snap, so only pushes from the 3-frame sequence are compared. For
      // example, a baseline of 4 expects 7 afterwards.
      const size_t pushed = host.PushCount(camera);
      if (accepted(Bounded("StartSequence(" + name + ")", 10,
                           [&] { return camera->StartSequence(3, 0, true); }),
                   "StartSequence")) {
        check(WaitUntil([&] { return !camera->IsSequenceRunning(); }, 5),
              "a 3-frame sequence did not end");
        // This runs even when the wait above timed out, so the message then reports how many
        // frames did arrive.
        check(host.PushCount(camera) == pushed + 3,
              "a 3-frame sequence pushed " + std::to_string(host.PushCount(camera) - pushed));
      }
      // A continuous sequence stopped at once, before or after its first frame.
      if (accepted(Bounded("StartContinuousSequence(" + name + ")", 10,
                           [&] { return camera->StartContinuousSequence(0); }),
                   "StartContinuousSequence")) {
        // No wait between start and stop, so the stop can land before or after the first frame,
        // whichever the timing gives.
        check(
            Bounded("StopSequence(" + name + ")", 10, [&] { return camera->StopSequence(); }) == 0,
            "StopSequence failed");
      }
      check(Bounded("Shutdown(" + name + ")", 10, [&] { return camera->Shutdown(); }) == 0,
            "Shutdown failed");
    }
    // Runs for every created device, initialised or not, so each life releases what CreateDevice
    // made.
    Bounded("DeleteDevice(" + name + ")", 10, [&] { exports.deleteDevice(camera); });
    return failure;
  }

  // One life of two devices of the same name, which share one SDK camera:
  // both snap and stream, whichever started streaming last, and either may go
  // first (`firstGoes` 0 or 1) while the other keeps working. With
  // `countOpens` (no other device opens or closes meanwhile) the SDK camera
  // must be opened once and closed with its last user.
  std::string PairLife(const std::string& name, int firstGoes, bool countOpens) {
    const ModuleExports& exports = loader->exports();
    std::string failure;
    auto check = [&](bool ok, const std::string& what) {
      if (!ok && failure.empty()) failure = name + " pair: " + what;
      return ok;
    };
    // Open and close counts are read before either device exists. With countOpens, the later
    // checks are relative to them: one open for both devices, no close while one remains, and
    // exactly one close once both are gone.
    const int opens = sim.OpenCount(), closes = sim.CloseCount();
    MM::Camera* devices[2] = {};
    for (MM::Camera*& device : devices) {
      device = static_cast<MM::Camera*>(Bounded(
          "CreateDevice(" + name + ")", 10, [&] { return exports.createDevice(name.c_str()); }));
      if (device == nullptr) return name + " pair: CreateDevice gave no device";
      device->SetCallback(&host);
    }
    // A failed start returns without further checks. Otherwise StopSequence is still called after
    // the sequence has ended by itself and must answer 0, then the pushes must equal count
    // exactly.
    auto sequence = [&](int d, long count) {
      const size_t pushed = host.PushCount(devices[d]);
      const std::string which = "device " + std::to_string(d) + ": ";
      if (!check(Bounded("StartSequence", 10,
                         [&] { return devices[d]->StartSequence(count, 0, true); }) == 0,
                 which + "StartSequence failed")) {
        return;
      }
      check(WaitUntil([&] { return !devices[d]->IsSequenceRunning(); }, 3),
            which + "a " + std::to_string(count) + "-frame sequence did not end; it pushed " +
                std::to_string(host.PushCount(devices[d]) - pushed));
      check(Bounded("StopSequence", 10, [&] { return devices[d]->StopSequence(); }) == 0,
            which + "StopSequence failed");
      check(host.PushCount(devices[d]) == pushed + static_cast<size_t>(count),
            which + "a " + std::to_string(count) + "-frame sequence pushed " +
                std::to_string(host.PushCount(devices[d]) - pushed));
    };
    auto snap = [&](int d) {
      check(Bounded("CaptureImage", 10, [&] { return devices[d]->CaptureImage(); }) == 0,
            "the snap of device " + std::to_string(d) + " failed");
    };
    // The && short-circuits, so the second device initialises only after the first did. Both
    // failures record the same text.
    if (check(Bounded("Initialize", 10, [&] { return devices[0]->Initialize(); }) == 0,
              "Initialize failed") &&
        check(Bounded("Initialize", 10, [&] { return devices[1]->Initialize(); }) == 0,
              "Initialize failed")) {
      check(!countOpens || sim.OpenCount() == opens + 1,
            "the second device opened the camera again");
      snap(0);
      snap(1);
      sequence(0, 5);
      sequence(1, 5);
      // firstGoes 0 leaves device 1 working, and firstGoes 1 leaves device 0.
      const int second = 1 - firstGoes;
      check(Bounded("Shutdown", 10, [&] { return devices[firstGoes]->Shutdown(); }) == 0,
            "Shutdown failed");
      Bounded("DeleteDevice", 10, [&] { exports.deleteDevice(devices[firstGoes]); });
      // Nulled so the cleanup loop below does not delete it a second time.
      devices[firstGoes] = nullptr;
      // With one device gone, the close count must still equal the baseline; the remaining device
      // then snaps and streams 3 frames.
      check(!countOpens || sim.CloseCount() == closes,
            "the camera closed while a device still uses it");
      snap(second);
      sequence(second, 3);
    }
    // The remaining device is deleted without Shutdown, so deletion alone must release the shared
    // camera, which the close check below expects. When Initialize failed, both devices are
    // deleted here.
    for (MM::Camera* device : devices) {
      if (device != nullptr)
        Bounded("DeleteDevice", 10, [&] { exports.deleteDevice(device); });  // no Shutdown
    }
    check(!countOpens || sim.CloseCount() == closes + 1,
          "the shared camera was not closed with its last device");
    return failure;
  }
};

// Thirteen simulated cameras: three of each model ("Soak <model> <n>"), one
// thread of lives each, and "Soak pair", whose thread lives pairs of devices
// that share it.
std::string SoakCameras() {
  // n counts from 1, so ids run soak-1 to soak-12 and only the first entry has no leading comma.
  // Adding the pair gives the 13 cameras the soak test asserts. Each entry limits its model to 640
  // x 480 and 320 x 240.
  std::string json = R"({"cameras": [)";
  int n = 0;
  for (const char* model : kModels) {
    for (int copy = 1; copy <= 3; ++copy) {
      ++n;
      json += std::string(n == 1 ? "" : ", ") + R"({"model": ")" + model +
              R"(", "displayName": "Soak )" + model + " " + std::to_string(copy) +
              R"(", "id": "soak-)" + std::to_string(n) +
              R"(", "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}})";
    }
  }
  return json + R"(, {"model": "Quorvex M5 Cool", "displayName": "Soak pair", "id": "soak-pair",
                      "modelOverrides": {"resolutions": [[640, 480], [320, 240]]}}]})";
}

TEST_F(Lifecycle, ManyDevicesLiveAndDieTogetherLeavingNothingBehind) {
  ASSERT_NO_FATAL_FAILURE(Load(SoakCameras()));
  ASSERT_EQ(offered.size(), 13u);
  // A life takes about a second, most of it waiting for the status monitor;
  // a pair's life is two device lives.
  const int lives = ForBuild(10, 8, 5);
  std::vector<std::string> failures(offered.size());
  std::vector<std::thread> workers;
  for (size_t i = 0; i < offered.size(); ++i) {
    workers.emplace_back([&, i] {
      const bool pair = offered[i] == "Soak pair";
      // The pair thread runs (lives + 1) / 2 pair lives, for example 3 when lives is 5,
      // alternating firstGoes by life % 2. Every thread stops after its first failure.
      for (int life = 0; life < (pair ? (lives + 1) / 2 : lives) && failures[i].empty(); ++life) {
        const std::string failure =
            pair ? PairLife(offered[i], life % 2, false) : OneLife(offered[i]);
        if (!failure.empty()) failures[i] = "life " + std::to_string(life) + ": " + failure;
      }
    });
  }
  // The join limit grows with the life count: 20 per life, so 200 for 10 lives.
  for (std::thread& worker : workers) BoundedJoin(worker, "a thread of device lives", 20.0 * lives);
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  // Checked only after every thread has joined, when each device has been deleted.
  EXPECT_EQ(sim.OpenCount(), sim.CloseCount()) << "SDK cameras left open";
  EXPECT_EQ(sim.CallsAfterClose(), 0) << "SDK calls on closed cameras";
  // Threads may take time to wind down after the last delete, so the count is polled for up to 3
  // rather than read once.
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsAtStart; }, 3))
      << ThreadCount() << " threads after the last device went, " << threadsAtStart
      << " before the first";
}

// The pair alone, where the SDK camera's opens and closes can be counted.
TEST_F(Lifecycle, TwoDevicesSharingOneSdkCameraBothSnapAndStream) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  // Both orders of going, with counting on, since no other device exists here.
  for (int firstGoes : {0, 1}) EXPECT_EQ(PairLife(kModels[0], firstGoes, true), "");
  EXPECT_EQ(sim.CallsAfterClose(), 0) << "SDK calls on closed cameras";
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsAtStart; }, 3))
      << ThreadCount() << " threads after the last device went, " << threadsAtStart
      << " before the first";
}

// Two devices of one SDK camera, the first streaming a continuous sequence
// while the second does one thing: the first device's sequence keeps
// delivering frames, each one what its declared geometry says, and its next
// snap is sound. "ClearRegion" clears a region the second device had set
// before the first one initialised (and fitted its frame buffer to it).
enum class Other {
  Initialize,
  Snap,
  StopSequence,
  Shutdown,
  Delete,
  SetRegion,
  ClearRegion,
  Binning,
  PixelType
};

// These names become the parameterised test names and appear in failure messages, so each is a
// single word of letters.
const char* NameOf(Other other) {
  switch (other) {
    case Other::Initialize:
      return "Initialize";
    case Other::Snap:
      return "Snap";
    case Other::StopSequence:
      return "StopSequenceWithoutSequence";
    case Other::Shutdown:
      return "Shutdown";
    case Other::Delete:
      return "DeleteWithoutShutdown";
    case Other::SetRegion:
      return "SetRegion";
    case Other::ClearRegion:
      return "ClearRegionSetBeforeTheFirstInitialised";
    case Other::Binning:
      return "WriteBinning";
    case Other::PixelType:
      return "WritePixelType";
  }
  // Reached only by a value outside the listed enumerators.
  return "?";
}

class SharedCamera : public ModuleTest, public ::testing::WithParamInterface<Other> {};

TEST_P(SharedCamera, TheOtherDeviceLeavesTheStreamingOneSound) {
  const Other other = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* streaming = Create(kModels[0]);
  MM::Camera* second = Create(kModels[0]);
  ASSERT_NE(streaming, nullptr);
  ASSERT_NE(second, nullptr);
  // For Initialize the second device stays uninitialised, so its first Initialize is the action
  // taken while the other streams.
  if (other != Other::Initialize) {
    ASSERT_EQ(Initialize(second), 0);
  }
  // The region is set on the second device before the streaming one initialises, so the later
  // ClearRegion acts on a region already in place when the first device set up its frame buffer.
  if (other == Other::ClearRegion) {
    ASSERT_EQ(Bounded("SetRegion", 10, [&] { return second->SetRegion(0, 0, 320, 240); }), 0);
  }
  ASSERT_EQ(Initialize(streaming), 0);
  ASSERT_EQ(
      Bounded("StartContinuousSequence", 10, [&] { return streaming->StartContinuousSequence(0); }),
      0);
  // At least 3 frames must arrive before the other device acts, so a stall afterwards is not a
  // stream that never started.
  ASSERT_TRUE(host.WaitFor([&] { return host.PushCount(streaming) >= 3; }, 3))
      << "no frames before the other device acted";

  // Delete returns nothing, so result stays 0 for it and the code check passes.
  int result = 0;
  switch (other) {
    case Other::Initialize:
      result = Initialize(second);
      break;
    case Other::Snap:
      result = Bounded("CaptureImage", 10, [&] { return second->CaptureImage(); });
      break;
    case Other::StopSequence:
      result = Bounded("StopSequence", 10, [&] { return second->StopSequence(); });
      break;
    case Other::Shutdown:
      result = Bounded("Shutdown", 10, [&] { return second->Shutdown(); });
      break;
    case Other::Delete:
      Delete(second);
      break;
    case Other::SetRegion:
      result = Bounded("SetRegion", 10, [&] { return second->SetRegion(0, 0, 320, 240); });
      break;
    case Other::ClearRegion:
      result = Bounded("ClearRegion", 10, [&] { return second->ClearRegion(); });
      break;
    case Other::Binning:
      result = Write(second, "Binning", "2");
      break;
    case Other::PixelType:
      result = Write(second, "PixelType", "RAW16");
      break;
  }
  EXPECT_TRUE(IsDeviceCode(result)) << NameOf(other) << " answered " << result;
  // A fresh baseline after the action: 3 more pushes must follow within the wait, or the stream
  // counts as starved.
  const size_t before = host.PushCount(streaming);
  EXPECT_TRUE(host.WaitFor([&] { return host.PushCount(streaming) >= before + 3; }, 3))
      << "the first device's sequence starved after the other device's " << NameOf(other)
      << " (IsSequenceRunning() " << streaming->IsSequenceRunning() << ", sim trigger mode "
      << sim.TriggerMode("st-m5") << ")";
  EXPECT_EQ(Bounded("StopSequence", 10, [&] { return streaming->StopSequence(); }), 0);
  int reported = 0;
  // Every bad push is counted, but only the first 3 are reported, so one broken stream does not
  // flood the log.
  for (const Push& p : host.Pushes(streaming)) {
    if (!p.frame.problem.empty() && reported++ < 3) {
      ADD_FAILURE() << "after the other device's " << NameOf(other) << ", a frame of " << p.width
                    << " x " << p.height << " x " << p.bytes << ": " << p.frame.problem;
    }
  }
  // The snap comes after StopSequence, and its pixels must match the geometry the device now
  // declares.
  ASSERT_EQ(Bounded("CaptureImage", 10, [&] { return streaming->CaptureImage(); }), 0);
  EXPECT_EQ(ProbeFrame(streaming->ImagePixels(), streaming->ImageWidth(), streaming->ImageHeight(),
                       streaming->ImageBytesPerPixel())
                .problem,
            "")
      << "the first device's snap after the other device's " << NameOf(other);
}

// Lists all nine actions, each named by NameOf.
INSTANTIATE_TEST_SUITE_P(Other, SharedCamera,
                         ::testing::Values(Other::Initialize, Other::Snap, Other::StopSequence,
                                           Other::Shutdown, Other::Delete, Other::SetRegion,
                                           Other::ClearRegion, Other::Binning, Other::PixelType),
                         [](const ::testing::TestParamInfo<Other>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
}  // namespace qv::stress
