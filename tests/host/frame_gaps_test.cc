// Every frame lost between two received frames, or after the last one, is
// counted once and under the cause the host's own counts show.
#include "host/core/frame_gaps.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv::host {
namespace {

// Short names for the three causes, in the same order as the fields of Counts and the checks in
// ExpectCounts.
constexpr GapCause kCamera = GapCause::CameraDropped;
constexpr GapCause kBuffer = GapCause::HostBufferFull;
constexpr GapCause kWriter = GapCause::WriterTooSlow;

struct Counts {
  uint64_t camera, buffer, writer;
};

void ExpectCounts(const FrameGaps& gaps, Counts expected) {
  EXPECT_EQ(gaps.count(kCamera), expected.camera);
  EXPECT_EQ(gaps.count(kBuffer), expected.buffer);
  EXPECT_EQ(gaps.count(kWriter), expected.writer);
}

// Each arrival is {index, refused pushes so far, camera number}. For example, in "both, and the
// camera lost one more", the index goes from 0 to 2 (one frame emptied) and one push was refused,
// so 2 frames go to the buffer. The camera number goes from 7 to 11, a skip of 3. The host
// explains 2 of those, so 1 is left for the camera.
TEST(FrameGapsTest, LossesBetweenFramesAreSplitByWhatTheHostSaw) {
  struct Case {
    const char* what;
    std::vector<FrameArrival> frames;
    Counts expected;
  };
  const std::vector<Case> cases = {
      {"nothing lost", {{0, 0, 100}, {1, 0, 101}, {2, 0, 102}}, {0, 0, 0}},
      {"the camera's count skips, the buffer took all", {{0, 0, 100}, {1, 0, 103}}, {2, 0, 0}},
      {"refused pushes explain the skip", {{0, 0, 100}, {1, 2, 103}}, {0, 2, 0}},
      {"emptied from a full buffer", {{0, 0, 100}, {4, 0, 104}}, {0, 3, 0}},
      {"both, and the camera lost one more", {{0, 0, 7}, {2, 1, 11}}, {1, 2, 0}},
      {"no count in the frames: the buffer's losses only", {{0, 0, {}}, {3, 1, {}}}, {0, 3, 0}},
      {"a restarted count is no loss", {{0, 0, 500}, {1, 0, 1}, {2, 0, 2}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameGaps gaps;
    // Each frame is received with the buffer named as the cause of host-side losses.
    for (const FrameArrival& frame : c.frames) gaps.Receive(frame, kBuffer);
    ExpectCounts(gaps, c.expected);
    EXPECT_EQ(gaps.received(), c.frames.size());
  }
}

// From {1, 0, 11} to {3, 2, 16}, one index is skipped and two more pushes were refused, so 3
// frames are lost to the writer. The camera number skips 4, so 1 is left for the camera. The
// host-side gap is reported first.
TEST(FrameGapsTest, AGapIsReportedBeforeTheFrameAfterItWithItsPlace) {
  FrameGaps gaps;
  EXPECT_TRUE(gaps.Receive({0, 0, 10}, kWriter).empty());
  EXPECT_TRUE(gaps.Receive({1, 0, 11}, kWriter).empty());
  const std::vector<FrameGap> found = gaps.Receive({3, 2, 16}, kWriter);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(GapText(found[0]), "3 frames lost after frame 2 (writer too slow)");
  EXPECT_EQ(GapText(found[1]), "1 frame lost after frame 2 (camera dropped)");
  ExpectCounts(gaps, {1, 0, 3});
  EXPECT_EQ(gaps.total(), 4u);
}

// The three frames carry camera numbers 1, 3 and 4, so every case starts with one camera loss
// already counted. Finish adds only what the run totals show beyond the last received frame.
TEST(FrameGapsTest, TheEndCountsWhatNoFrameShowed) {
  struct Case {
    const char* what;
    RunTotals totals;
    Counts expected;
  };
  // Three frames received (indexes 0..2, one camera skip of 1 seen).
  const std::vector<Case> cases = {
      {"a whole run: extra frames the camera made are no loss", {3, 0, 6, 4}, {1, 0, 0}},
      {"refused at the end", {3, 2, 5, 6}, {1, 2, 0}},
      {"accepted and emptied after the last frame taken", {5, 0, 5, 6}, {1, 2, 0}},
      {"the camera's statistics show frames never pushed", {3, 0, 7, 7}, {4, 0, 0}},
      {"no statistics", {3, 0, {}, 9}, {1, 0, 0}},
      {"stopped: nothing asked for is missing", {3, 0, 9, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameGaps gaps;
    gaps.Receive({0, 0, 1}, kBuffer);
    gaps.Receive({1, 0, 3}, kBuffer);
    gaps.Receive({2, 0, 4}, kBuffer);
    gaps.Finish(c.totals, kBuffer);
    ExpectCounts(gaps, c.expected);
  }
}

// ReceiveFirst takes the stream's place without counting anything before it, including the 3
// refusals already made. Then 41 to 43 skips one index and adds one refusal, giving 2 buffer
// losses. The camera number goes from 901 to 905, a skip of 3, which leaves 1 for the camera.
TEST(FrameGapsTest, ARecordingJoiningAStreamCountsFromItsFirstFrame) {
  FrameGaps gaps;
  gaps.ReceiveFirst({40, 3, 900});
  gaps.Receive({41, 3, 901}, kBuffer);
  ExpectCounts(gaps, {0, 0, 0});
  gaps.Receive({43, 4, 905}, kBuffer);
  ExpectCounts(gaps, {1, 2, 0});
}

TEST(FrameGapsTest, TheWriterIsBlamedOnlyWhenItFellBehind) {
  EXPECT_EQ(BufferLossCause(true), kWriter);
  EXPECT_EQ(BufferLossCause(false), kBuffer);
}

// The total is read from after "; " or from the whole text. Empty text, or text that is not a
// number, gives no value.
TEST(FrameGapsTest, TheProducedTotalIsReadFromEitherFormOfTheStatistics) {
  EXPECT_EQ(ProducedTotal("25.0; 300"), 300u);
  EXPECT_EQ(ProducedTotal("300"), 300u);
  EXPECT_EQ(ProducedTotal(""), std::nullopt);
  EXPECT_EQ(ProducedTotal("n/a"), std::nullopt);
}

}  // namespace
}  // namespace qv::host
