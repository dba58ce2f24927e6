// The time-lapse schedule (host/core/time_lapse.h) on a clock that only moves
// when the schedule sleeps or a capture "takes" time, so every time is exact.
#include "host/core/time_lapse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qv::host {
namespace {

using std::chrono::milliseconds;

class FakeClock : public PacingClock {
 public:
  TimePoint Now() override { return now; }
  void SleepUntil(TimePoint when) override {
    longestSleep = std::max(longestSleep, when - now);
    if (when > now) now = when;
  }
  void Pass(milliseconds duration) { now += duration; }

  TimePoint now{};
  std::chrono::nanoseconds longestSleep{0};
};

double Ms(double seconds) { return seconds * 1000.0; }

const auto kNeverStop = [] { return false; };

struct ScheduleCase {
  const char* name;
  double intervalMs;
  std::vector<int> captureMs;           // how long each capture takes
  std::vector<double> expectedStartMs;  // when each capture begins
  std::vector<long> expectedLate;       // the time points reported late
};

TEST(TimeLapseTest, CapturesBeginAtTheTimePointsCountedFromTheStart) {
  const std::vector<ScheduleCase> cases = {
      {"quick captures keep every time point",
       200,
       {10, 10, 10, 10, 10},
       {0, 200, 400, 600, 800},
       {}},
      // Waits added up after each capture would begin at 210, 420, ...
      {"the capture time does not push the schedule",
       200,
       {60, 60, 60, 60},
       {0, 200, 400, 600},
       {}},
      // 300 ms at time point 1 makes 2 late (500 for 400); 3 is on time again.
      {"a slow capture makes the next time point late, then the schedule catches up",
       200,
       {10, 300, 10, 10},
       {0, 200, 500, 600},
       {2}},
      // 450 ms at time point 0: 1 begins at 450 (250 late), 2 right after
      // it at 460, 60 ms late; none is skipped.
      {"several time points late in a row are all captured",
       200,
       {450, 10, 10, 10},
       {0, 450, 460, 600},
       {1, 2}},
      {"a start within the slack is on time", 200, {240, 10}, {0, 240}, {}},
      {"a long interval allows a twentieth of it", 10000, {10400, 10}, {0, 10400}, {}},
      {"beyond a twentieth of a long interval is late", 10000, {10600, 10}, {0, 10600}, {1}},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    TimeLapse lapse(static_cast<long>(c.captureMs.size()), c.intervalMs, clock);
    std::vector<double> startedMs;
    for (int capture : c.captureMs) {
      ASSERT_EQ(lapse.WaitForNext(kNeverStop), TimeLapse::Step::Due);
      EXPECT_EQ(lapse.index(), static_cast<long>(startedMs.size()));
      startedMs.push_back(Ms(lapse.startedSeconds()));
      clock.Pass(milliseconds(capture));
    }
    EXPECT_EQ(lapse.WaitForNext(kNeverStop), TimeLapse::Step::Done);
    EXPECT_EQ(startedMs, c.expectedStartMs);
    std::vector<long> late;
    for (const LateTimePoint& point : lapse.late()) late.push_back(point.index);
    EXPECT_EQ(late, c.expectedLate);
  }
}

TEST(TimeLapseTest, LateTimePointsSayHowLate) {
  FakeClock clock;
  TimeLapse lapse(3, 200, clock);
  ASSERT_EQ(lapse.WaitForNext(kNeverStop), TimeLapse::Step::Due);
  clock.Pass(milliseconds(470));
  ASSERT_EQ(lapse.WaitForNext(kNeverStop), TimeLapse::Step::Due);
  ASSERT_EQ(lapse.late().size(), 1u);
  EXPECT_DOUBLE_EQ(Ms(lapse.late()[0].lateSeconds), 270.0);
  EXPECT_EQ(LateTimePointText(lapse.late()[0], 3), "time point 1 (0 to 2) is 0.270 s late");
  EXPECT_EQ(LateText(lapse.late(), 3, 200),
            "1 of 3 time points was late (the latest by 0.27 s; time point 1): a frame took "
            "longer than the 200 ms interval, or the machine was busy");
  EXPECT_EQ(LateText({}, 3, 200), "");
}

// Ctrl-C during an hour's wait must be heard within a slice, not after the hour.
TEST(TimeLapseTest, AStopRequestEndsTheWaitWithinASlice) {
  FakeClock clock;
  TimeLapse lapse(2, 3600 * 1000.0, clock);
  ASSERT_EQ(lapse.WaitForNext(kNeverStop), TimeLapse::Step::Due);
  const auto asked = clock.now;
  int questions = 0;
  const auto stopOnThirdQuestion = [&questions] { return ++questions == 3; };
  EXPECT_EQ(lapse.WaitForNext(stopOnThirdQuestion), TimeLapse::Step::Interrupted);
  EXPECT_LE(clock.longestSleep, kStopPollSlice);
  EXPECT_EQ(clock.now - asked, 2 * kStopPollSlice);
  EXPECT_TRUE(lapse.late().empty());
}

}  // namespace
}  // namespace qv::host
