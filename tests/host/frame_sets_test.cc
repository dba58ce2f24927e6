// Matching the frames of several cameras into sets: by trigger pulse, or by
// the nearest start of exposure once each camera's clock offset is removed.
#include "host/core/frame_sets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace qv::host {
namespace {

constexpr int64_t kPeriodUs = 50000;
constexpr int64_t kLatencyUs = 3000;  // from start of exposure to arrival

// A camera whose clock reads `offsetUs` more than the host's, delivering
// each frame kLatencyUs (plus `late`) after its exposure began.
struct CameraTrack {
  int64_t offsetUs = 0;
  std::vector<FrameTiming> frames;

  CameraTrack& Frame(uint32_t pulse, int64_t hostStartUs, int64_t lateUs = 0) {
    FrameTiming t;
    t.index = frames.size();
    t.timed = true;
    t.pulse = pulse;
    t.exposureStartUs = hostStartUs + offsetUs;
    t.arrivalUs = hostStartUs + kLatencyUs + lateUs;
    frames.push_back(t);
    return *this;
  }
  CameraTrack& Untimed(int64_t arrivalUs) {
    FrameTiming t;
    t.index = frames.size();
    t.arrivalUs = arrivalUs;
    frames.push_back(t);
    return *this;
  }
};

// A set as text: per camera the frame's position or "-", e.g. "0 1 -".
std::string Members(const FrameSet& set) {
  std::string text;
  for (const std::optional<size_t>& m : set.members) {
    if (!text.empty()) text += ' ';
    text += m ? std::to_string(*m) : "-";
  }
  return text;
}

struct MatchCase {
  const char* name;
  MatchRule rule;
  std::vector<CameraTrack> cameras;
  std::vector<std::string> sets;  // Members() of each set, in time order
  int64_t largestSpreadUs;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchFrameSetsTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchFrameSetsTest, GroupsEveryFrameOnce) {
  const MatchCase& c = GetParam();
  std::vector<std::vector<FrameTiming>> cameras;
  for (const CameraTrack& track : c.cameras) cameras.push_back(track.frames);
  const std::vector<FrameSet> sets = MatchFrameSets(cameras, c.rule);
  std::vector<std::string> got;
  for (const FrameSet& set : sets) got.push_back(Members(set));
  EXPECT_EQ(got, c.sets);
  const MatchSummary summary = SummariseSets(sets, cameras.size());
  EXPECT_EQ(summary.largestSpreadUs, c.largestSpreadUs);
}

CameraTrack Track(int64_t offsetUs) { return CameraTrack{offsetUs, {}}; }

// Three pulses; the second camera (clock a quarter second behind, 12 ms
// trigger delay) missed pulse 2, and its first frame came late to the host.
MatchCase MissedPulse() {
  return {"missed pulse",
          MatchRule::Pulse,
          {Track(0).Frame(1, 0).Frame(2, kPeriodUs).Frame(3, 2 * kPeriodUs),
           Track(-250000).Frame(1, 12000, 900).Frame(3, 2 * kPeriodUs + 12000)},
          {"0 0", "1 -", "2 1"},
          12000};
}

// Free-running, the second camera's clock a second ahead and its frames
// 4 ms after the first's; the first frame of each arrived late (the offset
// is taken from the fastest of the first frames).
MatchCase FreeRunning() {
  return {"free-running, clocks apart",
          MatchRule::NearestStart,
          {Track(0).Frame(0, 0, 2000).Frame(0, kPeriodUs).Frame(0, 2 * kPeriodUs),
           Track(1000000).Frame(0, 4000, 5000).Frame(0, kPeriodUs + 4000).Frame(
               0, 2 * kPeriodUs + 4000)},
          {"0 0", "1 1", "2 2"},
          4000};
}

// A frame further than half a period from every reference frame stands
// alone, and the reference frame it would have joined stays incomplete.
MatchCase BeyondHalfAPeriod() {
  return {"beyond half a period",
          MatchRule::NearestStart,
          {Track(0).Frame(0, 0).Frame(0, kPeriodUs).Frame(0, 2 * kPeriodUs).Frame(0, 3 * kPeriodUs),
           Track(0).Frame(0, 0).Frame(0, 3 * kPeriodUs + kPeriodUs / 2 + 1000)},
          {"0 0", "1 -", "2 -", "3 -", "- 1"},
          0};
}

// Two frames of one camera nearest the same reference frame: the nearer
// one is matched, the other stands alone.
MatchCase TwoForOneMoment() {
  return {"two frames for one moment",
          MatchRule::NearestStart,
          {Track(0).Frame(0, 0).Frame(0, kPeriodUs).Frame(0, 2 * kPeriodUs),
           Track(0).Frame(0, 0).Frame(0, kPeriodUs - 20000).Frame(0, kPeriodUs + 5000).Frame(
               0, 2 * kPeriodUs)},
          {"0 0", "- 1", "1 2", "2 3"},
          5000};
}

// Frames without a start of exposure cannot be matched by either rule: the
// untimed frame stands alone, placed at its arrival.
MatchCase Untimed() {
  return {"untimed frames",
          MatchRule::Pulse,
          {Track(0).Frame(1, 0).Untimed(kPeriodUs + kLatencyUs), Track(0).Frame(1, 0).Frame(2, kPeriodUs)},
          {"0 0", "1 -", "- 1"},
          0};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MatchFrameSetsTest,
    ::testing::Values(MissedPulse(), FreeRunning(), BeyondHalfAPeriod(), TwoForOneMoment(),
                      Untimed()),
    [](const ::testing::TestParamInfo<MatchCase>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// A frame without a pulse number cannot be matched by pulse, one without a
// start of exposure by neither rule: the report counts them.
TEST(FramesWithoutTheirTimeTest, CountsWhatEachRuleCannotMatch) {
  const std::vector<std::vector<FrameTiming>> cameras = {
      Track(0).Frame(1, 0).Frame(0, kPeriodUs).Untimed(2 * kPeriodUs).frames,
      Track(0).Untimed(0).Untimed(kPeriodUs).frames};
  EXPECT_EQ(FramesWithoutTheirTime(cameras, MatchRule::Pulse), 4u);
  EXPECT_EQ(FramesWithoutTheirTime(cameras, MatchRule::NearestStart), 3u);
}

// Each camera's lag behind the set's earliest start is reported on its own,
// and a set is complete only with a frame of every camera.
TEST(SummariseSetsTest, CountsCompleteSetsAndEachCamerasLargestLag) {
  const std::vector<std::vector<FrameTiming>> cameras = {
      Track(0).Frame(1, 0).Frame(2, kPeriodUs).Frame(3, 2 * kPeriodUs).frames,
      Track(0).Frame(1, 7000).Frame(2, kPeriodUs + 9000).frames,
      Track(0).Frame(1, 15000).Frame(3, 2 * kPeriodUs + 31000).frames};
  const MatchSummary summary =
      SummariseSets(MatchFrameSets(cameras, MatchRule::Pulse), cameras.size());
  EXPECT_EQ(summary.complete, 1u);
  EXPECT_EQ(summary.incomplete, 2u);
  EXPECT_EQ(summary.largestLagUs, (std::vector<int64_t>{0, 9000, 31000}));
  EXPECT_EQ(summary.largestSpreadUs, 31000);
}

}  // namespace
}  // namespace qv::host
