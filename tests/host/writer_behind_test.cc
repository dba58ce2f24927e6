// The figures mmgr-host gives when the writer falls behind: the backlog
// counts the writer's queue and the image buffer, and the time to overflow
// takes the nearer of the buffer's limits and the camera's gain on the
// writer (none when the writer is not slower).
#include "host/cli/writer_behind.h"

#include <gtest/gtest.h>

namespace qv::host::cli {
namespace {

TEST(WriterBehindTest, TimeToOverflowFromTheNearerLimit) {
  constexpr double kFrame = 10e6;  // bytes
  struct Case {
    const char* what;
    size_t maxBytes, maxFrames;
    double writeMBps;
    double seconds;  // expected; INFINITY: no overflow
  };
  // 20 s at 600 MB/s accepted: the camera delivers 600 MB/s; 30 frames
  // (300 MB) queued in the buffer, which holds 400 MB of storage.
  const Case cases[] = {
      {"the byte limit: 600 MB left at 200 MB/s gained", 1000'000'000, 0, 400.0, 3.0},
      {"the frame limit is nearer: 20 frames left", 1000'000'000, 50, 400.0, 1.0},
      {"no limit", 0, 0, 400.0, INFINITY},
      {"the writer is as fast as the camera", 1000'000'000, 0, 600.0, INFINITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterState writer;
    writer.backlogFrames = 4;
    writer.mbPerSecond = c.writeMBps;
    ImageBufferStats buffer;
    buffer.accepted = 1200;
    buffer.queuedFrames = 30;
    buffer.heldBytes = 400'000'000;
    const BehindFigures figures =
        FiguresOf(writer, buffer, ImageBufferLimits{c.maxFrames, c.maxBytes}, 20.0, kFrame);
    EXPECT_DOUBLE_EQ(figures.cameraMBps, 600.0);
    EXPECT_EQ(figures.backlogFrames, 34u);
    EXPECT_DOUBLE_EQ(figures.backlogMB, 340.0);
    EXPECT_DOUBLE_EQ(figures.secondsToOverflow, c.seconds);
    const std::string text = BehindText(figures);
    EXPECT_NE(text.find("writing " + std::to_string(static_cast<int>(c.writeMBps)) + ".0 MB/s"),
              std::string::npos)
        << text;
    EXPECT_EQ(BehindJson(figures)["secondsToOverflow"].is_null(), std::isinf(c.seconds));
  }
}

}  // namespace
}  // namespace qv::host::cli
