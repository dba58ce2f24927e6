// Sequences and the status monitor: delivery counts and metadata, overflow,
// a stop while the capture waits for a frame that never comes, the host-core
// requirement, and the order of the status notifications.
#include <chrono>
#include <thread>

#include "tests/camera/camera_fixture.h"
#include "tests/support/test_time.h"
#include "tests/support/wait.h"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;
using test::ForgetSleeps;
using test::SleepsAskedFor;
using test::WaitUntil;

// Runs sequences and the status monitor on a camera from CameraFixture, with a fake SDK and a
// recording host. The fake SDK's pull answer decides whether frames arrive or the capture keeps
// waiting. The recording host counts pushes and clears, can answer pushes with a code, and logs
// notifications, finish statuses and log lines. WaitForEnd polls until a run ends by itself, then
// calls StopSequence so the run's thread is joined before the next assertion. The monitor case
// uses the recorded sleeps to check the one-second pacing.
class SequenceTest : public CameraFixture {
 protected:
  void WaitForEnd(Camera& camera) {
    // Polls every 5 ms for at most 10 s, so a run that never ends fails its count checks instead
    // of hanging the test.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    while (camera.IsSequenceRunning() && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    camera.StopSequence();  // joins the finished run
  }
};

TEST_F(SequenceTest, ACountedRunDeliversEveryImageWithTheCameraTag) {
  const struct {
    long count;
    size_t delivered;
  } cases[] = {{3, 3}, {1, 1}, {0, 1}};
  for (const auto& c : cases) {
    Camera& camera = NewCamera();
    ASSERT_EQ(camera.Initialize(), 0);
    camera.SetLabel("Cam1");
    host.Clear();
    ASSERT_EQ(camera.StartSequence(c.count, 50.0, true), 0);
    WaitForEnd(camera);
    std::vector<std::string> pushed = host.PushedMetadata();
    ASSERT_EQ(pushed.size(), c.delivered) << c.count;
    EXPECT_NE(pushed[0].find("Camera"), std::string::npos) << pushed[0];
    EXPECT_NE(pushed[0].find("Cam1"), std::string::npos) << pushed[0];
    // A single 0 means exactly one finish notification, and it reports success.
    EXPECT_EQ(host.FinishStatuses(), std::vector<int>{0});
    for (const std::string& line : host.LogTexts()) {
      EXPECT_EQ(line.find("interrupted"), std::string::npos);
    }
    camera.Shutdown();
  }
}

TEST_F(SequenceTest, AFullHostBufferIsEmptiedOnceAndTheImagePushedAgain) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  // The host answers the next push with 22. The camera clears the host buffer once and pushes the
  // same image again, which gives 2 pushes for a one-image run.
  host.AnswerPushesWith({22});
  ASSERT_EQ(camera.StartSequence(1, 0.0, false), 0);
  WaitForEnd(camera);
  EXPECT_EQ(host.Clears(), 1);
  EXPECT_EQ(host.PushCount(), 2u);

  const size_t pushedBefore = host.PushCount();
  host.AnswerPushesWith({22});
  ASSERT_EQ(camera.StartSequence(5, 0.0, true), 0);  // stop on overflow: the run ends
  WaitForEnd(camera);
  // With stop-on-overflow the 22 ends the run: no further clear happens, and only the refused push
  // is counted.
  EXPECT_EQ(host.Clears(), 1);
  EXPECT_EQ(host.PushCount() - pushedBefore, 1u);
}

TEST_F(SequenceTest, StopReturnsPromptlyWhileTheCaptureWaitsForAFrameThatNeverComes) {
  sdk.model = MakeModel(Bit(SdkCapability::Monochrome), 4);
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  // External trigger, no pulse.
  Sdk().With([](FakeSdkCamera::State& s) { return s.pullAnswer = sdk::Status::PullPending; });
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(camera.StartContinuousSequence(20.0), 0);
    // Even rounds sleep first so the stop lands after the capture has begun waiting; odd rounds
    // stop at once, possibly before it waits.
    if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(camera.StopSequence(), 0);
    // A stop the waiting capture missed never returns; a heard one returns
    // in milliseconds, a few more seconds on a loaded machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << "round " << round;
    EXPECT_FALSE(camera.IsSequenceRunning());
  }
}

TEST_F(SequenceTest, StartingWithoutAHostCoreAnswers13AndChangesNothing) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  camera.SetCallback(nullptr);
  // The PutOption count before the start lets the test check that a refused start sends nothing to
  // the SDK.
  const int putsBefore = Sdk().Calls("PutOption");
  EXPECT_EQ(camera.StartSequence(3, 0.0, false), 13);
  EXPECT_FALSE(camera.IsSequenceRunning());
  EXPECT_EQ(Sdk().Calls("PutOption"), putsBefore);
}

TEST_F(SequenceTest, ASecondStartDuringARunAnswers30) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  Sdk().With([](FakeSdkCamera::State& s) { return s.pullAnswer = sdk::Status::PullPending; });
  ASSERT_EQ(camera.StartContinuousSequence(20.0), 0);
  EXPECT_EQ(camera.StartSequence(3, 0.0, false), 30);
  // The running continuous sequence keeps its 20 ms interval and its length, the largest 64-bit
  // long, despite the refused start.
  EXPECT_DOUBLE_EQ(camera.SequenceIntervalMs(), 20.0);
  EXPECT_EQ(camera.SequenceLength(), 9223372036854775807L);
  EXPECT_EQ(camera.StopSequence(), 0);
}

TEST_F(SequenceTest, TheStatusMonitorReportsInPollingOrderEverySecond) {
  const struct {
    uint64_t capabilities;
    std::vector<std::string> pass;
  } cases[] = {
      {Bit(SdkCapability::Monochrome),
       {"FFCStatus", "DFCStatus", "FPNCStatus", "SnapStat", "FrameStat"}},
      {Bit(SdkCapability::Monochrome) | Bit(SdkCapability::TemperatureSensor),
       {"Temperature", "FFCStatus", "DFCStatus", "FPNCStatus", "SnapStat", "FrameStat"}},
  };
  for (const auto& c : cases) {
    sdk.model = MakeModel(c.capabilities);
    Camera& camera = NewCamera();
    // Clears the recorded sleeps so that only sleeps asked for after Initialize are checked below.
    ForgetSleeps();
    ASSERT_EQ(camera.Initialize(), 0);
    host.Clear();
    // Waits for at least two passes' worth of notifications, so the pass order can be seen twice.
    ASSERT_TRUE(WaitUntil([&] { return host.ChangedNames().size() >= 2 * c.pass.size(); }, 5));
    camera.Shutdown();  // waits for the pass in progress
    // One second of sleep before every pass (shortened in tests).
    const std::vector<std::chrono::nanoseconds> sleeps = SleepsAskedFor();
    ASSERT_FALSE(sleeps.empty());
    for (std::chrono::nanoseconds asked : sleeps) EXPECT_EQ(asked, std::chrono::seconds(1));
    std::vector<std::string> changed = host.ChangedNames();
    ASSERT_GE(changed.size(), c.pass.size());
    EXPECT_EQ(std::vector<std::string>(changed.begin(), changed.begin() + c.pass.size()), c.pass);
    // A whole number of passes shows the shutdown never cut a pass short.
    EXPECT_EQ(changed.size() % c.pass.size(), 0u);
  }
}

}  // namespace

}  // namespace qv
