// A free-running colour sequence while a host thread reads and writes
// properties, the SDK raises exposure and white-balance events as fast as it
// can deliver them, and the host moves the region of interest back and forth;
// and snaps while another thread keeps restarting the stream.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/stress/stress_support.h"

namespace qv::stress {
namespace {

constexpr const char* kColour = "Quorvex C8 ISP";
constexpr const char* kColourId = "st-c8";
// A stream that starves never delivers again; a slow one (a sanitizer
// build on a busy machine) takes a few seconds for five frames.
constexpr double kStarvedAfterSeconds = 5 * kSlowdown;

struct Region {
  unsigned x, y, width, height;
};

using Geometry = std::tuple<unsigned, unsigned, unsigned>;  // width, height, bytes per pixel

// Failures seen on the test's helper threads, reported once each.
class FailureSet {
 public:
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex);
    seen.insert(text);
  }
  std::set<std::string> All() const {
    std::lock_guard<std::mutex> hold(mutex);
    return seen;
  }

 private:
  mutable std::mutex mutex;
  std::set<std::string> seen;
};

class Concurrency : public ModuleTest {};

TEST_F(Concurrency, ColourSequenceUnderPropertyTrafficEventsAndRegionChanges) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create(kColour);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  ASSERT_EQ(Write(camera, "PixelType", "RAW8"), 0);

  std::set<Geometry> inForce{Geometry{640, 480, 4}};  // every geometry the host set
  ASSERT_EQ(
      Bounded("StartContinuousSequence", 10, [&] { return camera->StartContinuousSequence(0); }),
      0);
  ASSERT_TRUE(host.WaitFor([&] { return host.PushCount() >= 3; }, 5))
      << "the sequence delivers no frames";

  std::atomic<bool> stop{false};
  FailureSet failures;
  std::atomic<int> eventsDelivered{0};
  std::atomic<int> propertyRounds{0};

  // The SDK's exposure and white-balance events, one pair per millisecond at most.
  std::thread events([&] {
    while (!stop.load()) {
      for (unsigned event : {1u, 6u}) {
        if (sim.FireEvent(kColourId, event) == 0) ++eventsDelivered;
      }
      SleepMs(1);
    }
  });

  // The host's property traffic: reads, writes that are allowed while a
  // sequence runs, and geometry writes that must be refused with 30.
  std::thread properties([&] {
    const char* reads[] = {
        "Exposure",         "Gain",       "RealExposure", "FrameStat", "SnapStat",
        "Binning",          "Resolution", "PixelType",    "Rotate",    "WhiteBalanceRGain",
        "AutoWhiteBalance", "Hue"};
    const char* writes[][3] = {{"Exposure", "8", "10"},      {"Hue", "10", "0"},
                               {"Saturation", "100", "128"}, {"Gamma", "90", "100"},
                               {"Contrast", "5", "0"},       {"Rotate", "180", "0"}};
    const char* refused[][2] = {
        {"Binning", "2"}, {"Resolution", "320 x 240"}, {"PixelType", "RAW12"}, {"Rotate", "90"}};
    for (int round = 0; !stop.load(); ++round) {
      char value[HostStringLimit];
      for (const char* name : reads) {
        if (camera->ReadProperty(name, value) != 0)
          failures.Add(std::string("read of ") + name + " failed");
      }
      for (const auto& w : writes) {
        const int result = camera->WriteProperty(w[0], w[1 + round % 2]);
        if (result != 0)
          failures.Add(std::string("write ") + w[0] + " answered " + std::to_string(result));
      }
      for (const auto& r : refused) {
        const int result = camera->WriteProperty(r[0], r[1]);
        if (result != 30) {
          failures.Add(std::string("geometry write ") + r[0] + "=" + r[1] +
                       " during the sequence answered " + std::to_string(result) + ", not 30");
        }
      }
      const int binResult = camera->SetBinFactor(2);
      if (binResult != 30)
        failures.Add("SetBinFactor(2) during the sequence answered " + std::to_string(binResult));
      if (!camera->IsSequenceRunning()) failures.Add("the sequence stopped by itself");
      ++propertyRounds;
    }
  });

  // Region changes from the test thread, twice over: each must be applied with
  // frames continuing in the new geometry.
  const Region regions[] = {{0, 0, 320, 240},
                            {320, 240, 320, 240},
                            {100, 60, 256, 200},
                            {0, 0, 640, 240},
                            {200, 100, 160, 128}};
  auto framesOf = [&](size_t since, unsigned width, unsigned height) {
    size_t matching = 0;
    const std::vector<Push> pushes = host.Pushes();
    for (size_t i = since; i < pushes.size(); ++i) {
      if (pushes[i].width == width && pushes[i].height == height) ++matching;
    }
    return matching;
  };
  bool starved = false;
  for (int pass = 0; pass < 2 && !starved; ++pass) {
    for (const Region& r : regions) {
      std::ostringstream what;
      what << "SetRegion(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
      inForce.insert(Geometry{r.width, r.height, 4});
      size_t before = host.PushCount();
      EXPECT_EQ(
          Bounded(what.str(), 10, [&] { return camera->SetRegion(r.x, r.y, r.width, r.height); }),
          0)
          << what.str();
      EXPECT_EQ(sim.State(kColourId, "roiWidth"), static_cast<int>(r.width)) << what.str();
      if (!host.WaitFor([&] { return framesOf(before, r.width, r.height) >= 5; },
                        kStarvedAfterSeconds)) {
        ADD_FAILURE() << "no frame of " << r.width << " x " << r.height << " arrived within "
                      << kStarvedAfterSeconds << " s after " << what.str()
                      << " while IsSequenceRunning() is " << camera->IsSequenceRunning()
                      << " (sim trigger mode " << sim.TriggerMode(kColourId) << ")";
        starved = true;
        break;
      }
      before = host.PushCount();
      EXPECT_EQ(Bounded("ClearRegion", 10, [&] { return camera->ClearRegion(); }), 0);
      if (!host.WaitFor([&] { return framesOf(before, 640, 480) >= 5; }, kStarvedAfterSeconds)) {
        ADD_FAILURE() << "no full frame arrived within " << kStarvedAfterSeconds
                      << " s after ClearRegion while IsSequenceRunning() is "
                      << camera->IsSequenceRunning() << " (sim trigger mode "
                      << sim.TriggerMode(kColourId) << ")";
        starved = true;
        break;
      }
    }
  }
  // Let the traffic run a little even when the regions failed early.
  WaitUntil([&] { return propertyRounds.load() >= 20 && eventsDelivered.load() >= 40; }, 5);

  stop = true;
  BoundedJoin(events, "the event thread", 10);
  BoundedJoin(properties, "the property thread", 20);
  EXPECT_GE(propertyRounds.load(), 5);
  EXPECT_GE(eventsDelivered.load(), 20) << "the SDK events were not delivered";
  for (const std::string& failure : failures.All()) ADD_FAILURE() << failure;

  ASSERT_EQ(Bounded("StopSequence", 10, [&] { return camera->StopSequence(); }), 0);
  EXPECT_FALSE(camera->IsSequenceRunning());
  EXPECT_TRUE(host.WaitFor([&] { return host.FinishCount(camera) == 1; }, 2))
      << "AcquisitionFinished reported " << host.FinishCount(camera) << " times";
  const size_t afterStop = host.PushCount();
  SleepMs(100);
  EXPECT_EQ(host.PushCount(), afterStop) << "frames were pushed after StopSequence returned";

  // Every frame: pixels that agree with its declared geometry, a geometry
  // the host had set, and numbers that only grow.
  const std::vector<Push> pushes = host.Pushes(camera);
  int reported = 0;
  uint32_t previous = 0;
  for (size_t i = 0; i < pushes.size() && reported < 5; ++i) {
    const Push& p = pushes[i];
    std::ostringstream where;
    where << "push " << i << " (" << p.width << " x " << p.height << " x " << p.bytes << ", frame "
          << p.frame.id << "): ";
    if (!p.frame.problem.empty()) {
      ADD_FAILURE() << where.str() << p.frame.problem;
      ++reported;
      continue;
    }
    if (inForce.count(Geometry{p.width, p.height, p.bytes}) == 0) {
      ADD_FAILURE() << where.str() << "a geometry the host never set";
      ++reported;
    }
    if (p.frame.decoded && p.frame.id <= previous) {
      ADD_FAILURE() << where.str() << "follows frame " << previous;
      ++reported;
    }
    if (p.frame.decoded) previous = p.frame.id;
  }
  EXPECT_EQ(Bounded("Shutdown", 10, [&] { return camera->Shutdown(); }), 0);
  Delete(camera);
}

// A host snapping on one thread while another flips "Binning" every 15 ms:
// each write restarts the stream, which drops the trigger and any frame the
// SDK held. A snap beside a restart takes a frame (before or after it) or
// answers 1 at once; it never waits out its four-second time limit.
TEST_F(Concurrency, SnapsBesideGeometryRestartsNeverWaitOutTheirLimit) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create("Quorvex M5 Cool");
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  ASSERT_EQ(Write(camera, "Exposure", "2"), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> restarts{0};
  FailureSet failures;
  std::thread binning([&] {
    for (int i = 0; !stop.load(); ++i) {
      const int result = camera->WriteProperty("Binning", i % 2 == 0 ? "2" : "1");
      if (result != 0) failures.Add("Binning write answered " + std::to_string(result));
      ++restarts;
      SleepMs(15);
    }
  });

  // A healthy snap of these small frames takes milliseconds, even under the
  // sanitizers; a lost one takes the whole limit, four seconds past the
  // exposure.
  constexpr auto kLostSnap = std::chrono::seconds(4);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(2000);
  int snaps = 0, taken = 0;
  Clock::duration slowest{};
  while (Clock::now() < end && slowest < kLostSnap) {
    const Clock::time_point start = Clock::now();
    const int result = Bounded("CaptureImage beside Binning writes", 10,
                               [&] { return camera->CaptureImage(); });
    slowest = std::max(slowest, Clock::now() - start);
    ++snaps;
    if (result == 0) {
      ++taken;
    } else if (result != 1) {
      failures.Add("CaptureImage answered " + std::to_string(result));
    }
  }
  stop = true;
  BoundedJoin(binning, "the Binning writer", 10);
  for (const std::string& failure : failures.All()) ADD_FAILURE() << failure;

  const double slowestSeconds = std::chrono::duration<double>(slowest).count();
  EXPECT_LT(slowestSeconds, std::chrono::duration<double>(kLostSnap).count())
      << "a snap waited that long (snap " << snaps << ", after " << restarts.load()
      << " restarts)";
  EXPECT_GE(restarts.load(), 20) << "too few restarts to overlap the snaps";
  // How many snaps took a frame depends on the machine's speed (under a
  // sanitizer on a busy machine a restart may come before most frames); the
  // camera is sound afterwards whatever it was.
  EXPECT_EQ(Bounded("CaptureImage after the Binning writes", 10,
                    [&] { return camera->CaptureImage(); }),
            0)
      << "after " << snaps << " snaps beside the restarts, " << taken << " of them with a frame";
  EXPECT_EQ(Bounded("Shutdown", 10, [&] { return camera->Shutdown(); }), 0);
  Delete(camera);
}

}  // namespace
}  // namespace qv::stress
