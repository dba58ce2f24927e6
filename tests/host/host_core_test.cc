// The host core records notifications in arrival order, from any thread,
// and routes images and the acquisition calls to its buffer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/core/host_core_impl.h"

namespace qv::host {
namespace {

using std::chrono::milliseconds;

// Each call becomes one event. Indices count up from 0, and the calling device is kept.
// AcquisitionFinished also ends the acquisition in the image buffer.
TEST(HostCore, RecordsCallsInArrivalOrder) {
  HostCoreImpl core;
  const MM::Device* dev = reinterpret_cast<const MM::Device*>(&core);  // only compared
  core.LogMessage(dev, "opened", false);
  core.OnPropertyChanged(dev, "Binning", "2");
  core.OnExposureChanged(dev, 12.5);
  core.PrepareForAcquisition(dev);
  core.ClearImageQueue(dev);
  core.AcquisitionFinished(dev, 0);
  const std::vector<HostEvent> events = core.events().Since(0);
  ASSERT_EQ(events.size(), 6u);
  const EventKind kinds[] = {EventKind::Log,
                             EventKind::PropertyChanged,
                             EventKind::ExposureChanged,
                             EventKind::PrepareForAcquisition,
                             EventKind::ClearImageQueue,
                             EventKind::AcquisitionFinished};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].index, i);
    EXPECT_EQ(events[i].kind, kinds[i]);
    EXPECT_EQ(events[i].device, dev);
  }
  EXPECT_EQ(events[0].value, "opened");
  EXPECT_EQ(events[1].name, "Binning");
  EXPECT_EQ(events[1].value, "2");
  EXPECT_DOUBLE_EQ(events[2].number, 12.5);
  EXPECT_TRUE(core.images().AcquisitionEnded());
}

// Four threads each post 500 property changes while this thread follows the log. Matching indices
// show that the reader sees no event twice and skips none.
TEST(HostCore, KeepsEachThreadsOrderUnderConcurrentCalls) {
  HostCoreImpl core;
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&core, t] {
      for (int i = 0; i < kEach; ++i) {
        core.OnPropertyChanged(nullptr, std::to_string(t).c_str(), std::to_string(i).c_str());
      }
    });
  }
  // A reader following the log while it grows.
  uint64_t next = 0;
  size_t seen = 0;
  // WaitSince can time out and return nothing. The loop stops only after all 2000 events have been
  // seen, not after a single wait.
  while (seen < size_t{kThreads} * kEach) {
    for (const HostEvent& e : core.events().WaitSince(next, milliseconds(1000))) {
      EXPECT_EQ(e.index, next);
      next = e.index + 1;
      ++seen;
    }
  }
  for (std::thread& t : threads) t.join();
  std::vector<int> last(kThreads, -1);
  for (const HostEvent& e : core.events().Since(0)) {
    // The name holds the thread's number and the value its count, so each thread's values must
    // appear as 0, 1, 2 and so on without a break.
    const int t = std::stoi(e.name), i = std::stoi(e.value);
    EXPECT_EQ(i, last[t] + 1) << "thread " << t;
    last[t] = i;
  }
}

// Limits {1, 0} let the buffer hold one frame, so the second push is refused. A nonzero answer
// from preparation is returned and the queued frame stays. An answer of 0 empties the queue.
TEST(HostCore, RefusedPreparationLeavesTheBufferAlone) {
  HostCoreImpl core({1, 0});
  const unsigned char pixel = 9;
  ASSERT_EQ(core.PushImage(nullptr, &pixel, 1, 1, 1, "", true), 0);
  EXPECT_EQ(core.PushImage(nullptr, &pixel, 1, 1, 1, "", true), HostBufferFull);
  core.SetPrepareAnswer(30);
  EXPECT_EQ(core.PrepareForAcquisition(nullptr), 30);
  EXPECT_EQ(core.images().Stats().queuedFrames, 1u);
  core.SetPrepareAnswer(0);
  EXPECT_EQ(core.PrepareForAcquisition(nullptr), 0);
  EXPECT_EQ(core.images().Stats().queuedFrames, 0u);
}

// With capacity 3 and five events, indices 0 to 4 are given out but only 2 to 4 are kept. Waiting
// from the next index times out with nothing.
TEST(EventLog, ForgetsTheOldestBeyondCapacityButKeepsIndices) {
  EventLog log(3);
  for (int i = 0; i < 5; ++i) log.Append(HostEvent{});
  const std::vector<HostEvent> kept = log.Since(0);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept.front().index, 2u);
  EXPECT_EQ(log.NextIndex(), 5u);
  EXPECT_TRUE(log.WaitSince(5, milliseconds(10)).empty());
  // Kept: 2, 3, 4. A reader asking from anywhere gets exactly the kept
  // events at or after its index, in order.
  const struct {
    uint64_t from;
    std::vector<uint64_t> indices;
  } cases[] = {{0, {2, 3, 4}}, {2, {2, 3, 4}}, {3, {3, 4}}, {4, {4}}, {5, {}}, {9, {}}};
  for (const auto& c : cases) {
    std::vector<uint64_t> got;
    for (const HostEvent& event : log.Since(c.from)) got.push_back(event.index);
    EXPECT_EQ(got, c.indices) << "from " << c.from;
  }
}

}  // namespace
}  // namespace qv::host
