// The writer thread writes frames in the order handed over, gives their
// storage back for the next frames, says it is behind when its queue is
// full, and stops the recording at the first failed write.
#include "host/io/writer_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mutex.h"

namespace qv::host {
namespace {

ImageFrame FrameNumbered(uint64_t index, size_t bytes) {
  ImageFrame frame;
  frame.width = static_cast<unsigned>(bytes);
  frame.height = 1;
  frame.bytesPerPixel = 1;
  frame.pixels.assign(bytes, static_cast<unsigned char>(index));
  frame.index = index;
  return frame;
}

// A job that waits for the test's go-ahead before each frame.
class GatedJob {
 public:
  void Open(size_t frames) EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    allowed += frames;
    changed.NotifyAll();
  }
  // Until the writer has started on its n-th frame.
  void WaitEntered(size_t n) EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    changed.Wait(mu, [this, n]() REQUIRES(mu) { return entered >= n; });
  }
  bool Write(const ImageFrame& frame, std::string* error) EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    ++entered;
    changed.NotifyAll();
    changed.Wait(mu, [this]() REQUIRES(mu) { return allowed > 0; });
    --allowed;
    if (frame.index == failAt) {
      *error = "disk full after " + std::to_string(order.size()) + " frames";
      return false;
    }
    order.push_back(frame.index);
    return true;
  }
  std::vector<uint64_t> Order() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    return order;
  }
  uint64_t failAt = UINT64_MAX;  // set before the first frame

 private:
  qv::Mutex mu;
  qv::CondVar changed;
  size_t allowed GUARDED_BY(mu) = 0;
  size_t entered GUARDED_BY(mu) = 0;
  std::vector<uint64_t> order GUARDED_BY(mu);
};

WriterThread::Job JobOf(GatedJob& gate) {
  return [&gate](const ImageFrame& frame, const PageInfo&, std::string* error) {
    return gate.Write(frame, error);
  };
}

TEST(WriterThreadTest, WritesEveryFrameInTheOrderHandedOver) {
  GatedJob gate;
  gate.Open(1000);
  WriterThread writer(JobOf(gate));
  const uint64_t frames = 200;
  std::vector<uint64_t> expected;
  for (uint64_t i = 0; i < frames; ++i) {
    ImageFrame frame = FrameNumbered(i, 4096);
    std::string error;
    ASSERT_TRUE(writer.Hand(&frame, PageInfo{}, &error)) << error;
    expected.push_back(i);
  }
  std::string error;
  ASSERT_TRUE(writer.Finish(&error)) << error;
  EXPECT_EQ(gate.Order(), expected);
  EXPECT_EQ(writer.State().written, frames);
}

// The frame source's frame gets back the storage of a written frame, so the
// image buffer reuses it instead of allocating for each frame.
TEST(WriterThreadTest, GivesTheStorageOfWrittenFramesBack) {
  GatedJob gate;
  gate.Open(1);
  WriterThread writer(JobOf(gate));
  std::string error;
  ImageFrame first = FrameNumbered(0, 4096);
  const unsigned char* firstStorage = first.pixels.data();
  ASSERT_TRUE(writer.Hand(&first, PageInfo{}, &error)) << error;
  EXPECT_TRUE(first.pixels.empty()) << "nothing written yet: no storage to give back";
  ImageFrame second = FrameNumbered(1, 4096);
  ASSERT_TRUE(writer.Hand(&second, PageInfo{}, &error)) << error;
  gate.WaitEntered(2);  // frame 0 written, its storage spare
  ImageFrame third = FrameNumbered(2, 4096);
  ASSERT_TRUE(writer.Hand(&third, PageInfo{}, &error)) << error;
  // Frame 0 may already be written when the second hand-over comes: the
  // storage goes back with that one, else with the third.
  EXPECT_TRUE(second.pixels.data() == firstStorage || third.pixels.data() == firstStorage);
  gate.Open(2);
  ASSERT_TRUE(writer.Finish(&error)) << error;
}

TEST(WriterThreadTest, IsBehindOnceItsQueueIsFull) {
  GatedJob gate;  // closed: the first frame is held in the writer's hands
  WriterThread writer(JobOf(gate));
  const size_t frameBytes = kWriterQueueBytes / 4;  // a queue of 4 frames
  ASSERT_EQ(WriterQueueFrames(frameBytes), 4u);
  std::string error;
  ImageFrame held = FrameNumbered(0, frameBytes);
  ASSERT_TRUE(writer.Hand(&held, PageInfo{}, &error)) << error;
  gate.WaitEntered(1);
  for (uint64_t i = 1; i <= 4; ++i) {
    EXPECT_FALSE(writer.State().behind) << i;
    ImageFrame frame = FrameNumbered(i, frameBytes);
    ASSERT_TRUE(writer.Hand(&frame, PageInfo{}, &error)) << error;
  }
  const WriterState state = writer.State();
  EXPECT_TRUE(state.behind);
  EXPECT_EQ(state.capacity, 4u);
  EXPECT_EQ(state.backlogFrames, 5u);
  gate.Open(5);
  ASSERT_TRUE(writer.Finish(&error)) << error;
  EXPECT_FALSE(writer.State().behind);
  EXPECT_EQ(writer.State().backlogFrames, 0u);
}

TEST(WriterThreadTest, TheFirstFailedWriteEndsTheRecording) {
  GatedJob gate;
  gate.failAt = 3;
  gate.Open(1000);
  WriterThread writer(JobOf(gate));
  std::string error;
  uint64_t handed = 0;
  for (; handed < 1000; ++handed) {
    ImageFrame frame = FrameNumbered(handed, 64);
    if (!writer.Hand(&frame, PageInfo{}, &error)) break;
  }
  EXPECT_LT(handed, 1000u) << "a Hand after the failure is refused";
  EXPECT_EQ(error, "disk full after 3 frames");
  std::string finished;
  EXPECT_FALSE(writer.Finish(&finished));
  EXPECT_EQ(finished, error);
  EXPECT_EQ(gate.Order(), (std::vector<uint64_t>{0, 1, 2}));
}

}  // namespace
}  // namespace qv::host
