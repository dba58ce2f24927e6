// The simulator numbers its frames (per opened camera, from 1) and paints the
// number into each one. A sequence must deliver each frame it pulled once, in
// order, and skip only frames the SDK itself dropped: the SDK keeps four
// ready frames and drops the oldest when a fifth arrives, so a frame n can
// follow a gap only when at least n + 3 frames had been produced by then.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_support.h"

namespace qv::stress {
namespace {

class FrameIdentity : public ModuleTest {
 protected:
  struct Delivered {
    uint32_t id;
    int producedAtPush;
    std::string problem;
  };

  // Records every push of `camera` with the SDK's production count then.
  void RecordWithProduction(const char* cameraId) {
    host.ReactToPush([this, cameraId](const Push& p) {
      std::lock_guard<std::mutex> hold(deliveredMutex);
      delivered.push_back({p.frame.id, sim.FramesProduced(cameraId), p.frame.problem});
    });
  }
  std::vector<Delivered> DeliveredSince(size_t first) {
    std::lock_guard<std::mutex> hold(deliveredMutex);
    return std::vector<Delivered>(delivered.begin() + static_cast<long>(first), delivered.end());
  }
  size_t DeliveredCount() {
    std::lock_guard<std::mutex> hold(deliveredMutex);
    return delivered.size();
  }

  // Every frame once, in order, newer than `after`, a gap only behind a
  // dropped frame (before the first one too when `firstFollows`). Returns the
  // last frame number.
  uint32_t CheckOrder(const std::vector<Delivered>& frames, uint32_t after, bool firstFollows,
                      const std::string& run) {
    uint32_t previous = after;
    for (size_t i = 0; i < frames.size(); ++i) {
      const Delivered& f = frames[i];
      std::ostringstream where;
      where << run << ", push " << i << " (frame " << f.id << ", after " << previous << "): ";
      if (!f.problem.empty()) {
        ADD_FAILURE() << where.str() << f.problem;
        continue;
      }
      if (f.id == previous) {
        ADD_FAILURE() << where.str() << "the same frame delivered again";
      } else if (f.id < previous) {
        ADD_FAILURE() << where.str() << "an older frame delivered after a newer one";
      } else if (f.id > previous + 1 && (i > 0 || firstFollows) &&
                 f.producedAtPush < static_cast<int>(f.id) + 3) {
        ADD_FAILURE() << where.str() << "frames " << previous + 1 << " to " << f.id - 1
                      << " were skipped, yet the SDK had produced only " << f.producedAtPush
                      << " frames, so it dropped none of them";
      }
      previous = std::max(previous, f.id);
    }
    return previous;
  }

  std::mutex deliveredMutex;
  std::vector<Delivered> delivered;
};

struct Stream {
  const char* name;
  const char* model;
  const char* id;
  const char* pixelType;
};

class FiniteSequences : public FrameIdentity, public ::testing::WithParamInterface<Stream> {};

// Several finite sequences in a row, with a snap between them: each delivers
// exactly its count, every frame once, in order, none from before its start.
TEST_P(FiniteSequences, DeliverEveryFrameOnceInOrder) {
  const Stream& s = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create(s.model);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  ASSERT_EQ(Write(camera, "PixelType", s.pixelType), 0);
  ASSERT_EQ(Write(camera, "Exposure", "20"), 0);  // 50 frames a second: a drop needs an 80 ms stall
  RecordWithProduction(s.id);
  uint32_t last = 0;
  for (const long count : {1L, 2L, 25L, 7L}) {
    ASSERT_EQ(Bounded("CaptureImage", 10, [&] { return camera->CaptureImage(); }), 0);
    const FrameProbe snap = ProbeFrame(camera->ImagePixels(), camera->ImageWidth(),
                                       camera->ImageHeight(), camera->ImageBytesPerPixel());
    EXPECT_EQ(snap.problem, "");
    EXPECT_GT(snap.id, last) << "the snap returned an old frame";
    const uint32_t producedAtStart = static_cast<uint32_t>(sim.FramesProduced(s.id));
    const size_t first = DeliveredCount();
    const size_t finished = host.FinishCount(camera);
    ASSERT_EQ(Bounded("StartSequence", 10, [&] { return camera->StartSequence(count, 0, true); }),
              0);
    EXPECT_TRUE(host.WaitFor([&] { return host.FinishCount(camera) > finished; }, 5))
        << "a " << count << "-frame sequence did not finish";
    EXPECT_EQ(Bounded("StopSequence", 10, [&] { return camera->StopSequence(); }), 0);
    const std::vector<Delivered> frames = DeliveredSince(first);
    std::ostringstream run;
    run << count << "-frame sequence";
    EXPECT_EQ(frames.size(), static_cast<size_t>(count)) << run.str();
    last = CheckOrder(frames, producedAtStart, true, run.str());
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, FiniteSequences,
                         ::testing::Values(Stream{"Mono8", "Quorvex M5 Cool", "st-m5", "RAW8"},
                                           Stream{"Mono16", "Quorvex M5 Cool", "st-m5", "RAW16"},
                                           Stream{"Colour8", "Quorvex C8 ISP", "st-c8", "RAW8"},
                                           Stream{"Colour16", "Quorvex C4 HDR", "st-c4", "RAW12"}),
                         [](const ::testing::TestParamInfo<Stream>& info) {
                           return std::string(info.param.name);
                         });

// A stop that arrives while the sequence waits for its next frame ends the
// sequence without delivering the frame it already delivered once more; so
// does a stop at any other moment, right after the start included.
TEST_F(FrameIdentity, StopDeliversNoFrameAgain) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  const char* id = "st-m5";
  MM::Camera* camera = Create("Quorvex M5 Cool");
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  ASSERT_EQ(Write(camera, "Exposure", "300"), 0);  // one frame every 300 ms
  std::atomic<int> pullsAtPush{0};
  host.ReactToPush([&](const Push& p) {
    pullsAtPush = sim.CallCount(id, "PullFrame(");
    std::lock_guard<std::mutex> hold(deliveredMutex);
    delivered.push_back({p.frame.id, sim.FramesProduced(id), p.frame.problem});
  });
  uint32_t last = 0;
  // Stopped while waiting for the second frame, 20 ms after the wait began.
  for (int round = 0; round < 3; ++round) {
    const size_t first = DeliveredCount();
    ASSERT_EQ(
        Bounded("StartContinuousSequence", 10, [&] { return camera->StartContinuousSequence(0); }),
        0);
    ASSERT_TRUE(WaitUntil([&] { return DeliveredCount() > first; }, 3))
        << "round " << round << ": no frame";
    ASSERT_TRUE(WaitUntil([&] { return sim.CallCount(id, "PullFrame(") > pullsAtPush.load(); }, 2))
        << "round " << round << ": the sequence did not go back to pulling";
    SleepMs(20);
    EXPECT_EQ(Bounded("StopSequence", 10, [&] { return camera->StopSequence(); }), 0);
    const size_t afterStop = DeliveredCount();
    SleepMs(50);
    EXPECT_EQ(DeliveredCount(), afterStop)
        << "round " << round << ": a push after StopSequence returned";
    last = CheckOrder(DeliveredSince(first), last, false, "round " + std::to_string(round));
  }
  // Stopped at other moments of a fast stream, right after the start included.
  ASSERT_EQ(Write(camera, "Exposure", "5"), 0);
  for (int delayMs : {0, 1, 3, 7, 15, 40}) {
    const size_t first = DeliveredCount();
    ASSERT_EQ(
        Bounded("StartContinuousSequence", 10, [&] { return camera->StartContinuousSequence(0); }),
        0);
    SleepMs(delayMs);
    EXPECT_EQ(Bounded("StopSequence", 10, [&] { return camera->StopSequence(); }), 0);
    last = CheckOrder(DeliveredSince(first), last, false,
                      "stop after " + std::to_string(delayMs) + " ms");
  }
}

// The probe the tests rely on sees pixels read with a geometry they were not
// made for.
TEST_F(FrameIdentity, ProbeSeesPixelsReadWithAnotherGeometry) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create("Quorvex C4 HDR");
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  for (const char* type : {"RAW8", "RAW12"}) {
    ASSERT_EQ(Write(camera, "PixelType", type), 0);
    ASSERT_EQ(Bounded("CaptureImage", 10, [&] { return camera->CaptureImage(); }), 0);
    const unsigned w = camera->ImageWidth(), h = camera->ImageHeight(),
                   b = camera->ImageBytesPerPixel();
    const std::vector<unsigned char> pixels(camera->ImagePixels(),
                                            camera->ImagePixels() + size_t{w} * h * b);
    const FrameProbe right = ProbeFrame(pixels.data(), w, h, b);
    EXPECT_TRUE(right.decoded) << type;
    EXPECT_EQ(right.problem, "") << type;
    EXPECT_NE(ProbeFrame(pixels.data(), w - 2, h, b).problem, "")
        << type << ": two columns narrower";
    EXPECT_NE(ProbeFrame(pixels.data(), w / 2, h, b).problem, "") << type << ": half as wide";
    EXPECT_NE(ProbeFrame(pixels.data(), w / 2, h, b * 2).problem, "") << type << ": wider pixels";
  }
}

}  // namespace
}  // namespace qv::stress
