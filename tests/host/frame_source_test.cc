#include "host/core/frame_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::host {
namespace {

using std::chrono::milliseconds;

// A camera's sequence as the frame source sees it, over a real image
// buffer: the frames are pushed before the run, "running" is a flag, and a
// stop ends the acquisition in the buffer (as the module's AcquisitionFinished
// does) or not, as the case says. `late` frames are pushed when the feed
// first answers that the sequence no longer runs: the last frames of a
// sequence thread that ended while the source's wait timed out. It notes
// every wait the source asked for once it had been told that.
class ScriptedFeed final : public SequenceFeed {
 public:
  ScriptedFeed(bool sequenceRunning, bool stopEndsAcquisition)
      : running(sequenceRunning), stopEnds(stopEndsAcquisition) {}

  PopResult Pop(ImageFrame* frame, milliseconds timeout) override {
    if (toldNotRunning) longestWaitAfterEnd = std::max(longestWaitAfterEnd, timeout);
    return buffer.Pop(frame, timeout);
  }
  bool SequenceRunning() override {
    if (!running && !toldNotRunning) {
      toldNotRunning = true;
      for (int i = 0; i < late; ++i) Push();
    }
    return running;
  }
  void Push() {
    const unsigned char pixels[2] = {static_cast<unsigned char>(10 + pushed++), 0};
    ASSERT_EQ(buffer.Push(pixels, 2, 1, 1, "{}"), 0);
  }
  void StopSequence() override {
    ++stops;
    running = false;
    if (stopEnds) buffer.EndAcquisition();
  }

  ImageBuffer buffer{ImageBufferLimits{}};
  bool running;
  const bool stopEnds;
  int late = 0;
  int pushed = 0;
  int stops = 0;
  bool toldNotRunning = false;
  milliseconds longestWaitAfterEnd{0};
};

// Notes each frame's index and first pixel; refuses the frame at
// `refuseAt` (0-based) and asks for a stop once it has taken `stopAfter`.
class NotingSink final : public FrameSink {
 public:
  bool Take(ImageFrame& frame, std::string* error) override {
    if (static_cast<int>(taken.size()) == refuseAt) {
      *error = "the disk is full";
      return false;
    }
    taken.push_back(frame.index);
    firstPixels.push_back(frame.pixels.at(0));
    return true;
  }
  bool StopWanted() const { return stopAfter >= 0 && static_cast<int>(taken.size()) >= stopAfter; }

  int refuseAt = -1;
  int stopAfter = -1;
  std::vector<uint64_t> taken;
  std::vector<unsigned char> firstPixels;
};

struct DrainCase {
  const char* what;
  int queued;                // frames pushed before the run
  int late;                  // frames pushed as the sequence is found not running
  bool acquisitionFinished;  // EndAcquisition before the run
  bool running;              // the sequence runs when the source starts
  bool stopEndsAcquisition;  // the camera's stop ends the acquisition in the buffer
  int stopAfter;             // frames taken before a stop request; -1 none
  int refuseAt;              // the frame the sink refuses; -1 none
  // What the run must show.
  bool ok;
  int taken;
  bool interrupted;
  int stops;
};

TEST(FrameSource, EndsASequenceByOneRule) {
  const DrainCase cases[] = {
      {"ended by AcquisitionFinished", 3, 0, true, true, true, -1, -1, true, 3, false, 0},
      {"ended without AcquisitionFinished, frames queued", 3, 2, false, false, true, -1, -1, true,
       5, false, 0},
      {"ended without AcquisitionFinished, nothing queued", 0, 0, false, false, true, -1, -1, true,
       0, false, 0},
      {"stop requested mid-run, the stop finishes the acquisition", 4, 0, false, true, true, 1, -1,
       true, 4, true, 1},
      {"stop requested mid-run, the stop finishes nothing", 4, 0, false, true, false, 1, -1, true,
       4, true, 1},
      {"the sink fails: the camera is stopped", 4, 0, false, true, true, -1, 2, false, 2, false, 1},
  };
  for (const DrainCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedFeed feed(c.running, c.stopEndsAcquisition);
    feed.buffer.BeginAcquisition();
    for (int i = 0; i < c.queued; ++i) feed.Push();
    feed.late = c.late;
    if (c.acquisitionFinished) feed.buffer.EndAcquisition();
    NotingSink sink;
    sink.stopAfter = c.stopAfter;
    sink.refuseAt = c.refuseAt;
    // Short waits keep the run quick; after the end is seen none is asked for.
    FrameSource source(feed, milliseconds(20));
    std::string error;
    const bool ok = source.Run(
        sink, [&sink] { return sink.StopWanted(); }, &error);

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(error, c.ok ? "" : "the disk is full");
    ASSERT_EQ(sink.taken.size(), static_cast<size_t>(c.taken));
    for (int i = 0; i < c.taken; ++i) {
      EXPECT_EQ(sink.taken[i], static_cast<uint64_t>(i));  // in delivery order, none twice
      EXPECT_EQ(sink.firstPixels[i], 10 + i);
    }
    EXPECT_EQ(source.interrupted(), c.interrupted);
    EXPECT_EQ(feed.stops, c.stops);
    EXPECT_EQ(feed.longestWaitAfterEnd, milliseconds(0));
    ImageFrame after;
    EXPECT_EQ(source.Next(&after, nullptr), SourceStep::Ended);  // ended stays ended
  }
}

// Next() hands the stop out once, as its own step, and the frames the camera
// had pushed before it after it.
TEST(FrameSource, NextReportsTheStopOnceThenTheQueuedFrames) {
  ScriptedFeed feed(/*sequenceRunning=*/true, /*stopEndsAcquisition=*/true);
  feed.buffer.BeginAcquisition();
  const unsigned char pixels[1] = {7};
  ASSERT_EQ(feed.buffer.Push(pixels, 1, 1, 1, "{}"), 0);
  ASSERT_EQ(feed.buffer.Push(pixels, 1, 1, 1, "{}"), 0);
  FrameSource source(feed, milliseconds(20));
  int asked = 0;
  const auto stop = [&asked] {
    ++asked;
    return true;
  };
  ImageFrame frame;
  EXPECT_EQ(source.Next(&frame, stop), SourceStep::Interrupted);
  EXPECT_EQ(source.Next(&frame, stop), SourceStep::Frame);
  EXPECT_EQ(frame.index, 0u);
  EXPECT_EQ(source.Next(&frame, stop), SourceStep::Frame);
  EXPECT_EQ(frame.index, 1u);
  EXPECT_EQ(source.Next(&frame, stop), SourceStep::Ended);
  EXPECT_EQ(asked, 1);  // answered once, never asked again
  EXPECT_EQ(feed.stops, 1);
}

}  // namespace
}  // namespace qv::host
