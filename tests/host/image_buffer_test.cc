/*
 * Tests for ImageBuffer, a queue that copies camera frames in under a frame-count limit and a byte
 * limit. Push answers 0 when it takes a frame and HostBufferFull when it refuses one. Pop hands
 * frames out in push order and waits up to a timeout, returning Frame, TimedOut or Ended. Stats
 * reports counters for refused, lost and dropped frames, and BeginAcquisition resets them. A
 * producer thread and a consumer share one buffer, and EndAcquisition is what lets the consumer's
 * loop finish.
 */
#include "host/core/image_buffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "interface/host_core.h"

namespace qv::host {
namespace {

using std::chrono::milliseconds;

// The bytes are seed, seed+1, … and wrap modulo 256 through the cast; seed 7 with n = 12 gives
// 7..18.
std::vector<unsigned char> Pixels(size_t n, unsigned char seed) {
  std::vector<unsigned char> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(seed + i);
  return p;
}

// A limit field of 0 does not bind. With 100-byte frames, {3, 0} takes 3 frames, {0, 250} takes 2,
// and {0, 50} takes none.
struct LimitCase {
  const char* what;
  ImageBufferLimits limits;
  int frameBytes;      // each push is a frameBytes x 1 image of 1 byte per pixel
  int acceptedPushes;  // pushes answered 0 before the first 22
};

TEST(ImageBuffer, RefusesWith22OnceTheLimitIsReached) {
  const LimitCase cases[] = {
      {"3 frames", {3, 0}, 100, 3},
      {"250 bytes", {0, 250}, 100, 2},
      {"exactly 300 bytes", {0, 300}, 100, 3},
      {"frames bind first", {2, 1000}, 100, 2},
      {"bytes bind first", {10, 150}, 100, 1},
      {"frame larger than the buffer", {0, 50}, 100, 0},
  };
  // The cap of 100 in the push loop ends it even if a case's limits never refuse.
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer buffer(c.limits);
    const auto pixels = Pixels(c.frameBytes, 0);
    int accepted = 0;
    while (buffer.Push(pixels.data(), c.frameBytes, 1, 1, "") == 0 && accepted < 100) ++accepted;
    EXPECT_EQ(accepted, c.acceptedPushes);
    EXPECT_EQ(buffer.Push(pixels.data(), c.frameBytes, 1, 1, ""), HostBufferFull);
    // The count is 2: the push that ended the while loop plus the one just above.
    EXPECT_EQ(buffer.Stats().refused, 2u);
    EXPECT_EQ(buffer.Stats().queuedFrames, size_t(c.acceptedPushes));
  }
}

// A frame says how many frames the buffer lost by refusing them before it;
// a refusal the camera answers by emptying the queue and pushing again (its
// --overflow clear) loses the emptied frames, not the refused one.
TEST(ImageBuffer, EachFrameCountsTheRefusedFramesLostBeforeIt) {
  const auto pixels = Pixels(4, 0);
  struct Case {
    const char* what;
    bool clearAfterRefusal;
    uint64_t refusedBefore;  // of the frame pushed after the refusal
    uint64_t dropped;
  };
  // In the first case a is popped, so c carries the lost refusal of b. In the second, Clear drops
  // a, dropped becomes 1, and the refusal is not counted as lost.
  const Case cases[] = {{"refused and lost", false, 1, 0},
                        {"refused, emptied, pushed again", true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A buffer that holds one frame makes the second push, b, the refused one.
    ImageBuffer buffer({1, 0});
    ASSERT_EQ(buffer.Push(pixels.data(), 4, 1, 1, "a"), 0);
    ASSERT_EQ(buffer.Push(pixels.data(), 4, 1, 1, "b"), HostBufferFull);
    ImageFrame frame;
    if (c.clearAfterRefusal) {
      buffer.Clear();
    } else {
      ASSERT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::Frame);
      // Nothing was refused before a, so its count is 0.
      EXPECT_EQ(frame.refusedBefore, 0u);
    }
    ASSERT_EQ(buffer.Push(pixels.data(), 4, 1, 1, "c"), 0);
    ASSERT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::Frame);
    EXPECT_EQ(frame.refusedBefore, c.refusedBefore);
    EXPECT_EQ(buffer.Stats().refusedLost, c.refusedBefore);
    EXPECT_EQ(buffer.Stats().refused, 1u);
    EXPECT_EQ(buffer.Stats().dropped, c.dropped);
  }
}

// Each push is a 4 x 4 image at 1 byte per pixel, 16 bytes, against a limit of two frames.
TEST(ImageBuffer, PopFreesRoomAndClearEmptiesAndCountsDropped) {
  ImageBuffer buffer({2, 0});
  const auto pixels = Pixels(16, 0);
  ASSERT_EQ(buffer.Push(pixels.data(), 4, 4, 1, "a"), 0);
  ASSERT_EQ(buffer.Push(pixels.data(), 4, 4, 1, "b"), 0);
  ASSERT_EQ(buffer.Push(pixels.data(), 4, 4, 1, "c"), HostBufferFull);
  ImageFrame frame;
  ASSERT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::Frame);
  EXPECT_EQ(frame.metadata, "a");
  EXPECT_EQ(buffer.Push(pixels.data(), 4, 4, 1, "c"), 0);
  buffer.Clear();
  // b and c were queued when Clear ran; a had already been popped.
  EXPECT_EQ(buffer.Stats().dropped, 2u);
  EXPECT_EQ(buffer.Stats().queuedBytes, 0u);
  // No acquisition was begun, so an empty buffer answers TimedOut, not Ended.
  EXPECT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::TimedOut);
  EXPECT_EQ(buffer.Push(pixels.data(), 4, 4, 1, "d"), 0);
  ASSERT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::Frame);
  EXPECT_EQ(frame.metadata, "d");
  // Indices count only accepted pushes from 0: a=0, b=1, c=2, d=3. The refused push of c took
  // none.
  EXPECT_EQ(frame.index, 3u);  // accepted pushes a, b, c, d
}

// The storage kept for reuse counts against the byte limit: a burst that
// filled the buffer and was consumed leaves no more than the limit behind,
// also when the frame size changes between bursts.
TEST(ImageBuffer, SpareStorageStaysWithinTheByteLimit) {
  const size_t limit = 400;
  ImageBuffer buffer({0, limit});
  ImageFrame frame;
  // The limit fits 400/100 = 4, 400/40 = 10 and 400/130 = 3 frames of 390 bytes. The size changes
  // between bursts so storage kept from one size must still fit the limit.
  for (const int frameBytes : {100, 40, 130, 100}) {
    SCOPED_TRACE(frameBytes);
    const auto pixels = Pixels(frameBytes, 1);
    int accepted = 0;
    while (buffer.Push(pixels.data(), frameBytes, 1, 1, "") == 0) ++accepted;
    EXPECT_EQ(accepted, static_cast<int>(limit / frameBytes));
    // heldBytes counts spare storage as well as queued frames, so it is checked after filling and
    // after each pop.
    EXPECT_LE(buffer.Stats().heldBytes, limit);
    while (buffer.Pop(&frame, milliseconds(0)) == PopResult::Frame) {
      EXPECT_LE(buffer.Stats().heldBytes, limit);
    }
  }
}

TEST(ImageBuffer, KeepsCopiesNotReferences) {
  ImageBuffer buffer({});
  // The Push arguments are width, height and bytes per pixel, so this 2 x 3 frame at 2 bytes per
  // pixel is 12 bytes.
  auto pixels = Pixels(2 * 3 * 2, 7);
  std::string metadata = "{\"Camera\":\"Cam1\"}";
  ASSERT_EQ(buffer.Push(pixels.data(), 2, 3, 2, metadata.c_str()), 0);
  const auto original = pixels;
  std::fill(pixels.begin(), pixels.end(), 0xEE);  // the device reuses its frame buffer
  metadata.assign(metadata.size(), 'x');
  ImageFrame frame;
  ASSERT_EQ(buffer.Pop(&frame, milliseconds(0)), PopResult::Frame);
  EXPECT_EQ(frame.pixels, original);
  EXPECT_EQ(frame.metadata, "{\"Camera\":\"Cam1\"}");
  EXPECT_EQ(frame.width, 2u);
  EXPECT_EQ(frame.height, 3u);
  EXPECT_EQ(frame.bytesPerPixel, 2u);
}

TEST(ImageBuffer, ConsumerWakesForFramesAndForTheEnd) {
  // With room for only 4 frames the producer is refused often. It yields and retries the same
  // index, so none of the 200 frames is skipped.
  ImageBuffer buffer({4, 0});
  buffer.BeginAcquisition();
  constexpr int kFrames = 200;
  std::thread producer([&] {
    const auto pixels = Pixels(64, 0);
    for (int i = 0; i < kFrames;) {
      if (buffer.Push(pixels.data(), 8, 8, 1, std::to_string(i).c_str()) == 0) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
    buffer.EndAcquisition();
  });
  ImageFrame frame;
  int received = 0;
  PopResult result;
  // The loop stops on the first result other than Frame. The test needs all 200 frames before
  // Ended, and the 5 s timeout keeps a stalled producer from hanging it.
  while ((result = buffer.Pop(&frame, milliseconds(5000))) == PopResult::Frame) {
    EXPECT_EQ(frame.metadata, std::to_string(received));  // push order is kept
    ++received;
  }
  producer.join();
  EXPECT_EQ(result, PopResult::Ended);
  EXPECT_EQ(received, kFrames);
}

TEST(ImageBuffer, PopTimesOutWhileTheAcquisitionRuns) {
  ImageBuffer buffer({});
  buffer.BeginAcquisition();
  ImageFrame frame;
  const auto start = std::chrono::steady_clock::now();
  // While an acquisition runs, an empty buffer waits out the whole timeout before answering
  // TimedOut.
  EXPECT_EQ(buffer.Pop(&frame, milliseconds(50)), PopResult::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));
}

TEST(ImageBuffer, BeginAcquisitionStartsEmptyAndCountsAnew) {
  // A one-frame limit makes the second push below a refusal, so the reset of refused can be seen.
  ImageBuffer buffer({1, 0});
  const auto pixels = Pixels(4, 0);
  buffer.Push(pixels.data(), 2, 2, 1, "");
  buffer.Push(pixels.data(), 2, 2, 1, "");  // refused
  buffer.EndAcquisition();
  buffer.BeginAcquisition();
  const ImageBufferStats stats = buffer.Stats();
  EXPECT_EQ(stats.queuedFrames, 0u);
  EXPECT_EQ(stats.refused, 0u);
  EXPECT_FALSE(buffer.AcquisitionEnded());
  EXPECT_EQ(buffer.Push(pixels.data(), 2, 2, 1, ""), 0);
}

}  // namespace
}  // namespace qv::host
