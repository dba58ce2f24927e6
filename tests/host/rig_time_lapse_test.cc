// The time-lapse over several cameras (host/core/rig_time_lapse.h) with
// scripted cameras on a clock that moves only when the schedule sleeps or a
// capture takes time, so every time point's time is exact.
#include "host/core/rig_time_lapse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/mutex.h"

namespace qv::host {
namespace {

using std::chrono::milliseconds;

// Now() is called from the cameras' threads as well.
class FakeClock : public PacingClock {
 public:
  TimePoint Now() override {
    qv::MutexLock lock(mu);
    return now;
  }
  void SleepUntil(TimePoint when) override {
    qv::MutexLock lock(mu);
    if (when > now) now = when;
  }
  void Pass(milliseconds duration) {
    qv::MutexLock lock(mu);
    now += duration;
  }

 private:
  qv::Mutex mu;
  TimePoint now GUARDED_BY(mu){};
};

// A camera whose captures fail from `failFrom` on (its own count of
// attempts) and which may take time at one of them.
class ScriptedCamera : public TimePointCamera {
 public:
  ScriptedCamera(std::string name, FakeClock& clock) : cameraName(std::move(name)), clock(clock) {}
  std::string Name() const override { return cameraName; }
  bool Capture(ImageFrame* frame, double* exposureMs, std::string* error) override {
    const long attempt = attempts++;
    if (slowAt && *slowAt == attempt) clock.Pass(slowBy);
    if (failFrom && attempt >= *failFrom) {
      *error = "the capture failed: unplugged (code 7)";
      return false;
    }
    frame->width = frame->height = frame->bytesPerPixel = 1;
    frame->pixels = {static_cast<unsigned char>(attempt)};
    frame->metadata = cameraName;
    *exposureMs = 5;
    return true;
  }

  std::optional<long> failFrom;
  std::optional<long> slowAt;
  milliseconds slowBy{0};
  long attempts = 0;  // read once the run has ended

 private:
  const std::string cameraName;
  FakeClock& clock;
};

// Keeps what it is handed; refuses from `refuseFrom` on.
class KeepingSink : public TimePointSink {
 public:
  bool Take(TimePointCapture& capture, std::string* error) override {
    if (refuseFrom && static_cast<long>(taken.size()) >= *refuseFrom) {
      *error = "cannot write run-" + capture.frame.metadata + ".tiff: disk full";
      return false;
    }
    taken.push_back({capture.timePoint, capture.seconds, capture.frame.pixels.at(0)});
    return true;
  }

  struct Taken {
    long timePoint;
    double seconds;
    unsigned char pixel;
    bool operator==(const Taken& other) const {
      return timePoint == other.timePoint && seconds == other.seconds && pixel == other.pixel;
    }
  };
  std::vector<Taken> taken;
  std::optional<long> refuseFrom;
};

const auto kNeverStop = [] { return false; };

struct Rig {
  explicit Rig(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      cameras.emplace_back(std::string(1, static_cast<char>('A' + i)), clock);
    }
    sinks.resize(n);
  }
  RigTimeLapseResult Run(long count, CameraErrorPolicy policy = CameraErrorPolicy::Stop,
                         const std::function<bool()>& stop = kNeverStop) {
    std::vector<TimePointCamera*> cameraList;
    std::vector<TimePointSink*> sinkList;
    for (size_t i = 0; i < cameras.size(); ++i) {
      cameraList.push_back(&cameras[i]);
      sinkList.push_back(&sinks[i]);
    }
    RigTimeLapseOptions options;
    options.count = count;
    options.intervalMs = 200;
    options.onCameraError = policy;
    return RunRigTimeLapse(cameraList, sinkList, options, stop, clock);
  }
  FakeClock clock;
  std::vector<ScriptedCamera> cameras;
  std::vector<KeepingSink> sinks;
};

std::vector<std::vector<std::optional<size_t>>> MembersOf(const RigTimeLapseResult& result) {
  std::vector<std::vector<std::optional<size_t>>> members;
  for (const FrameSet& set : result.sets) members.push_back(set.members);
  return members;
}

// Every camera captures at every time point, the time point's own number
// and time go with each capture, and each time point is one complete set.
TEST(RigTimeLapseTest, EveryCameraCapturesAtEachTimePointAsOneSet) {
  Rig rig(2);
  const RigTimeLapseResult result = rig.Run(3);
  ASSERT_EQ(result.timePoints.size(), 3u);
  for (long k = 0; k < 3; ++k) {
    EXPECT_EQ(result.timePoints[k].index, k);
    EXPECT_DOUBLE_EQ(result.timePoints[k].seconds, 0.2 * k);
  }
  EXPECT_EQ(MembersOf(result), (std::vector<std::vector<std::optional<size_t>>>{
                                   {0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(result.summary.complete, 3u);
  EXPECT_EQ(result.summary.incomplete, 0u);
  for (const KeepingSink& sink : rig.sinks) {
    EXPECT_EQ(sink.taken, (std::vector<KeepingSink::Taken>{{0, 0.0, 0}, {1, 0.2, 1}, {2, 0.4, 2}}));
  }
  for (const CameraRun& camera : result.run.cameras) {
    EXPECT_EQ(camera.frames, 3u);
    EXPECT_FALSE(camera.failed || camera.stopped);
  }
  EXPECT_EQ(result.run.cameras[1].name, "B");
  EXPECT_TRUE(result.late.empty());
  EXPECT_TRUE(result.sinkError.empty());
}

// B fails at its second capture: it is named with when and why, and the
// other camera stops after that time point or goes on to the end.
TEST(RigTimeLapseTest, AFailingCameraStopsTheOthersOrLetsThemGoOn) {
  const struct {
    CameraErrorPolicy policy;
    uint64_t framesOfA;
    bool aStopped;
    std::vector<std::vector<std::optional<size_t>>> members;
  } cases[] = {
      {CameraErrorPolicy::Stop, 2, true, {{0, 0}, {1, std::nullopt}}},
      {CameraErrorPolicy::Continue,
       4,
       false,
       {{0, 0}, {1, std::nullopt}, {2, std::nullopt}, {3, std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy == CameraErrorPolicy::Stop ? "stop" : "continue");
    Rig rig(2);
    rig.cameras[1].failFrom = 1;
    const RigTimeLapseResult result = rig.Run(4, c.policy);
    const CameraRun& a = result.run.cameras[0];
    const CameraRun& b = result.run.cameras[1];
    EXPECT_EQ(a.frames, c.framesOfA);
    EXPECT_EQ(a.stopped, c.aStopped);
    EXPECT_TRUE(b.failed);
    EXPECT_EQ(b.failure, "the capture failed: unplugged (code 7)");
    EXPECT_DOUBLE_EQ(b.failedAtSeconds, 0.2);
    EXPECT_EQ(b.frames, 1u);
    EXPECT_EQ(result.run.firstFailure, std::optional<size_t>(1));
    EXPECT_EQ(rig.cameras[1].attempts, 2);  // a failed camera is not asked again
    EXPECT_EQ(MembersOf(result), c.members);
    EXPECT_EQ(result.summary.complete, 1u);
    EXPECT_EQ(result.summary.incomplete, c.members.size() - 1);
  }
}

// A file that cannot take a page ends the run after that time point, with
// the first refusal's words; the other camera's capture of that time point
// is still handed on.
TEST(RigTimeLapseTest, ARefusedCaptureEndsTheRun) {
  Rig rig(2);
  rig.sinks[0].refuseFrom = 1;
  rig.sinks[1].refuseFrom = 1;
  const RigTimeLapseResult result = rig.Run(5);
  EXPECT_EQ(result.sinkError, "cannot write run-A.tiff: disk full");
  EXPECT_EQ(result.timePoints.size(), 2u);
  for (const CameraRun& camera : result.run.cameras) {
    EXPECT_EQ(camera.frames, 2u);
    EXPECT_TRUE(camera.stopped);
  }
}

// A slow capture makes the next time point late: it is still captured, at
// once, and listed; the schedule after it is kept. Ctrl-C while waiting ends
// the run as interrupted, the cameras stopped short.
TEST(RigTimeLapseTest, LateTimePointsAreListedAndAStopEndsTheRun) {
  {
    Rig rig(2);
    rig.cameras[0].slowAt = 1;
    rig.cameras[0].slowBy = milliseconds(300);
    const RigTimeLapseResult result = rig.Run(4);
    ASSERT_EQ(result.late.size(), 1u);
    EXPECT_EQ(result.late[0].index, 2);
    EXPECT_NEAR(result.late[0].lateSeconds, 0.1, 1e-9);
    std::vector<double> seconds;
    for (const RigTimePoint& point : result.timePoints) seconds.push_back(point.seconds);
    EXPECT_EQ(seconds, (std::vector<double>{0.0, 0.2, 0.5, 0.6}));
    EXPECT_EQ(result.summary.complete, 4u);
  }
  {
    Rig rig(2);
    // Asked between time points only, when no capture runs.
    const auto afterTwoCaptures = [&rig] { return rig.cameras[0].attempts >= 2; };
    const RigTimeLapseResult result = rig.Run(5, CameraErrorPolicy::Stop, afterTwoCaptures);
    EXPECT_TRUE(result.run.interrupted);
    EXPECT_EQ(result.timePoints.size(), 2u);
    for (const CameraRun& camera : result.run.cameras) EXPECT_TRUE(camera.stopped);
  }
}

}  // namespace
}  // namespace qv::host
