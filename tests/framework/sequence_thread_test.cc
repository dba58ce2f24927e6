// The sequence run loop on the test camera: counts, logs, overflow handling,
// stops, failures and restarts.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <stdexcept>
#include <thread>

#include "test_camera.h"
#include "tests/support/recording_host.h"

namespace qv {

namespace {

using namespace std::chrono_literals;

class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test's camera reports to the recording host and carries the label "Cam1", which appears
    // in every pushed image's metadata.
    camera.SetCallback(&host);
    camera.SetLabel("Cam1");
  }

  // Waits until the run has reported its end to the host.
  void WaitForFinished(std::size_t runs = 1) {
    // Polls every millisecond for up to ten seconds; finishes accumulate in the host, so callers
    // pass the total number of runs expected so far.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (host.FinishCount() >= runs) return;
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "the run did not finish";
  }
  std::size_t Pushes() { return host.PushCount(); }
  bool Logged(const std::string& text) {
    // Searches a snapshot copy of the logs for an exact match, trailing newline included.
    const std::vector<std::string> logs = host.LogTexts();
    return std::find(logs.begin(), logs.end(), text) != logs.end();
  }

  test::RecordingHost host;
  TestCamera camera;
};

TEST_F(SequenceTest, DeliversTheRequestedCountWithItsMetadata) {
  ASSERT_EQ(camera.StartSequence(3, 50.0, true), 0);
  WaitForFinished();
  EXPECT_EQ(Pushes(), 3u);
  EXPECT_EQ(camera.SequenceImageCounter(), 3);
  EXPECT_EQ(camera.SequenceLength(), 3);
  EXPECT_EQ(camera.SequenceIntervalMs(), 50.0);
  EXPECT_TRUE(camera.StopOnOverflow());
  EXPECT_FALSE(camera.IsSequenceRunning());
  const std::vector<test::Push> pushes = host.Pushes();
  // Every image carries the single-tag text built from the camera's label.
  for (const test::Push& push : pushes) EXPECT_EQ(push.metadata, "1\ns\nCamera\n_\n1\nCam1\n");
  // The host receives the camera's own buffer pointer, not a copy.
  EXPECT_EQ(pushes[0].pixels, camera.pixels);
  const test::Push& last = pushes.back();
  EXPECT_EQ((std::vector<unsigned>{last.width, last.height, last.bytes}),
            (std::vector<unsigned>{2, 1, 2}));
  EXPECT_TRUE(last.process);
  // A run that ends normally logs only the exit line, and then reports status 0 with the camera as
  // caller.
  EXPECT_EQ(host.LogTexts(), (std::vector<std::string>{"Sequence thread exiting"}));
  EXPECT_EQ(host.FinishStatuses(), (std::vector<int>{0}));
  EXPECT_EQ(host.Finishes().back().device, &camera);
}

TEST_F(SequenceTest, CountsOfOneOrLessGiveOneImageAndRunsCanFollowEachOther) {
  std::size_t runs = 0;
  // Counts of 0, 1, -5 and LONG_MIN each deliver exactly one image, and a new run can start once
  // the previous one has finished.
  for (long count : {0L, 1L, -5L, LONG_MIN}) {
    const std::size_t before = Pushes();
    ASSERT_EQ(camera.StartSequence(count, 10.0, false), 0);
    // The pre-increment makes each wait require one more finished run than the last.
    WaitForFinished(++runs);
    EXPECT_EQ(Pushes(), before + 1) << count;
  }
}

TEST_F(SequenceTest, OverflowClearsTheQueueAndPushesOnceMore) {
  host.AnswerPushesWith({22, 0, 22, 22});
  ASSERT_EQ(camera.StartSequence(5, 1.0, false), 0);
  WaitForFinished();
  // Step 1: 22 then 0; step 2: 22 then 22, which ends the run.
  EXPECT_EQ(Pushes(), 4u);
  EXPECT_EQ(host.Clears(), 2);
  // Only step 1's retry was delivered, so the counter stops at 1.
  EXPECT_EQ(camera.SequenceImageCounter(), 1);
  // The retry pushes the same metadata text as the refused push.
  EXPECT_EQ(host.PushedMetadata()[1], host.PushedMetadata()[0]);
}

TEST_F(SequenceTest, OverflowEndsTheRunWhenAskedToStop) {
  host.AnswerPushesWith({22});
  ASSERT_EQ(camera.StartSequence(5, 1.0, true), 0);
  WaitForFinished();
  // With stopOnOverflow set, the first 22 ends the run at once, without clearing the queue or
  // retrying.
  EXPECT_EQ(Pushes(), 1u);
  EXPECT_EQ(host.Clears(), 0);
}

TEST_F(SequenceTest, AFailingCaptureEndsTheRunWithoutDelivery) {
  camera.captureAnswer = 1;
  ASSERT_EQ(camera.StartSequence(5, 1.0, false), 0);
  WaitForFinished();
  // A non-zero capture answer ends the run after one capture. Nothing is pushed, no interruption
  // is logged and the finish status is still 0.
  EXPECT_EQ(Pushes(), 0u);
  EXPECT_EQ(camera.captures, 1);
  EXPECT_FALSE(Logged("SeqAcquisition interrupted by the user\n"));
  EXPECT_EQ(host.FinishStatuses(), (std::vector<int>{0}));
}

TEST_F(SequenceTest, StopInterruptsAContinuousRun) {
  ASSERT_EQ(camera.StartContinuousSequence(20.0), 0);
  EXPECT_EQ(camera.SequenceLength(), LONG_MAX);
  EXPECT_EQ(camera.SequenceIntervalMs(), 20.0);
  EXPECT_FALSE(camera.StopOnOverflow());
  EXPECT_TRUE(camera.IsSequenceRunning());
  // Starting while a run is active is refused with 30 and leaves the continuous run going.
  EXPECT_EQ(camera.StartSequence(1, 1.0, true), 30);
  while (Pushes() < 5) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(camera.StopSequence(), 0);
  EXPECT_FALSE(camera.IsSequenceRunning());
  EXPECT_TRUE(Logged("SeqAcquisition interrupted by the user\n"));
  EXPECT_EQ(host.LogTexts().back(), "Sequence thread exiting");
  EXPECT_EQ(host.FinishStatuses(), (std::vector<int>{0}));
  EXPECT_EQ(camera.StopSequence(), 0);  // nothing running: nothing to do
}

TEST_F(SequenceTest, AnExceptionInAStepIsLoggedAndTheRunEnds) {
  // The throw comes from inside CaptureImage, on the sequence thread; the run catches it, logs it
  // and exits.
  camera.captureHook = [] { throw std::runtime_error("boom"); };
  ASSERT_EQ(camera.StartSequence(5, 1.0, false), 0);
  WaitForFinished();
  EXPECT_EQ(host.LogTexts(), (std::vector<std::string>{"Exception in the thread function.",
                                                       "Sequence thread exiting"}));
  EXPECT_FALSE(camera.IsSequenceRunning());
}

TEST_F(SequenceTest, DestroyingTheCameraStopsARunningSequence) {
  // The second host is declared first, so it outlives the inner camera and can still receive the
  // finish report from its destructor.
  test::RecordingHost otherHost;
  bool destroyed = false;
  {
    TestCamera running;
    running.SetCallback(&otherHost);
    running.destroyed = &destroyed;
    ASSERT_EQ(running.StartContinuousSequence(1.0), 0);
  }
  // The destructor stopped the continuous run and joined it before setting the flag, which is why
  // exactly one finish is recorded.
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(otherHost.FinishStatuses(), (std::vector<int>{0}));
}

}  // namespace

}  // namespace qv
