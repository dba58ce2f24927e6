// Trigger modes, frame events, PullFrame output and the stop guarantee.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

using std::chrono::milliseconds;

class StreamTest : public SimCameraTest {
 protected:
  void Start(int mode) {
    ASSERT_GE(cam->SetExposureTime(2000), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, mode), 0);
    ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                  nullptr, &events),
              0);
  }
  EventCounter events;
};

TEST_F(StreamTest, SoftwareTriggerMakesExactlyTheRequestedFrames) {
  Start(sdk::TriggerMode::Software);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(events.frames, 0);  // nothing without a trigger
  std::vector<unsigned char> frame(2448 * 2048);
  EXPECT_EQ(cam->PullFrame(0, frame.data(), 8, -1, nullptr), sdk::Status::PullPending);
  ASSERT_GE(cam->TriggerFrames(3), 0);
  ASSERT_TRUE(WaitFor([&] { return events.frames == 3; }));
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(events.frames, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cam->PullFrame(0, frame.data(), 8, -1, nullptr), 0);
  EXPECT_EQ(cam->PullFrame(0, frame.data(), 8, -1, nullptr), sdk::Status::PullPending);
}

TEST_F(StreamTest, PullWithWaitReturnsAsSoonAsTheFrameIsReady) {
  Start(sdk::TriggerMode::Software);
  std::vector<unsigned char> frame(2448 * 2048);
  ASSERT_GE(cam->TriggerFrames(1), 0);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(cam->PullFrame(3000, frame.data(), 8, -1, nullptr), 0);
  // A pull that sleeps through its wait answers only after all of it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, milliseconds(3000));
  EXPECT_EQ(cam->PullFrame(20, frame.data(), 8, -1, nullptr), sdk::Status::PullPending);
}

TEST_F(StreamTest, FreeRunningStreamsAndExternalTriggerWaitsForPulses) {
  Start(sdk::TriggerMode::FreeRunning);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 3; }));
  EXPECT_LT(cam->TriggerFrames(1), 0);  // no software trigger while free-running
  unsigned frames = 0, ms = 0, total = 0;
  ASSERT_GE(cam->GetFrameStatistics(&frames, &ms, &total, nullptr, nullptr), 0);
  EXPECT_GE(total, 3u);

  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::External), 0);
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::SetTriggerSource,
                           sdk::TriggerSource::OptoIsolatedInput, nullptr),
            0);
  const int before = events.frames;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_LE(events.frames, before + 1);  // at most one frame that was already under way
  const int armed = events.frames;
  EXPECT_EQ(Sim().ExternalPulse("t-1", 2), 2);
  ASSERT_TRUE(WaitFor([&] { return events.frames == armed + 2; }));
  // With the software source selected, pulses are ignored.
  ASSERT_GE(
      cam->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Software, nullptr),
      0);
  EXPECT_EQ(Sim().ExternalPulse("t-1", 1), 0);
}

TEST_F(StreamTest, NoCallbackRunsAfterStopStreamingReturns) {
  Start(sdk::TriggerMode::FreeRunning);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 1; }));
  ASSERT_GE(cam->StopStreaming(0), 0);
  const int atStop = events.frames;
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(events.frames, atStop);
  std::vector<unsigned char> frame(2448 * 2048);
  EXPECT_LT(cam->PullFrame(0, frame.data(), 8, -1, nullptr), 0);  // not streaming
  EXPECT_LT(Sim().FireEvent("t-1", sdk::Event::FrameReady), 0);
  int v = 0;
  // Streaming gave the mono camera no colour option.
  EXPECT_LT(cam->GetOption(sdk::Option::WhiteBalanceInterval, &v), 0);
}

// The module calls in from the host thread, its status monitor and inside the
// event callback at once; run under ThreadSanitizer this checks the locking.
TEST_F(StreamTest, ConcurrentCallersAndCallbacksThatCallBack) {
  struct Context {
    SdkCamera* cam;
    std::atomic<int> frames{0};
  } context{cam};
  auto callback = [](unsigned event, void* p) {
    auto* c = static_cast<Context*>(p);
    unsigned us = 0;
    int v = 0;
    c->cam->GetExposureTime(&us);
    c->cam->GetOption(sdk::Option::PixelFormat, &v);
    if (event == 4) ++c->frames;
  };
  ASSERT_GE(cam->SetExposureTime(1000), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
  ASSERT_GE(cam->SetAutoExposure(1), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, callback, nullptr, &context),
            0);
  std::atomic<bool> stop{false};
  std::thread monitor([&] {
    while (!stop) {
      short t = 0;
      int s = 0;
      unsigned f = 0, ms = 0, total = 0;
      cam->GetTemperature(&t);
      cam->GetNamedValue("FFCStatus", &s);
      cam->GetFrameStatistics(&f, &ms, &total, nullptr, nullptr);
      std::this_thread::sleep_for(milliseconds(1));
    }
  });
  std::vector<unsigned char> frame(2448 * 2048);
  int pulled = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_GE(cam->TriggerFrames(1), 0);
    if (cam->PullFrame(2000, frame.data(), 8, -1, nullptr) == 0) ++pulled;
  }
  EXPECT_EQ(Sim().FireEvent("t-1", sdk::Event::Exposure), 0);
  ASSERT_GE(cam->StopStreaming(0), 0);
  stop = true;
  monitor.join();
  EXPECT_EQ(pulled, 5);
  EXPECT_EQ(context.frames, 5);
}

TEST_F(StreamTest, StopFromInsideTheCallbackNeitherDeadlocksNorBlocksARestart) {
  struct Context {
    SdkCamera* cam;
    std::atomic<int> calls{0};
  } context{cam};
  auto callback = [](unsigned, void* p) {
    auto* c = static_cast<Context*>(p);
    ++c->calls;
    c->cam->StopStreaming(0);
  };
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::FreeRunning), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, callback, nullptr, &context),
            0);
  ASSERT_TRUE(WaitFor([&] {
    return Sim().TriggerMode("t-1") == sdk::TriggerMode::FreeRunning && context.calls >= 1;
  }));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(context.calls, 1);  // stopped after the first frame
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback, nullptr,
                                &events),
            0);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 1; }));
}

// Restarts the stream from inside its own callback, on each of its first
// `restarts` frames: stop, then start with itself again, the last time with
// the EventCounter `handOver`.
struct Restarter {
  SdkCamera* cam = nullptr;
  EventCounter* handOver = nullptr;
  int restarts = 0;
  std::atomic<int> calls{0}, failures{0};
  static void Callback(unsigned event, void* p) {
    auto* r = static_cast<Restarter*>(p);
    if (event != 4) return;
    const int call = ++r->calls;
    if (call > r->restarts) return;
    if (r->cam->StopStreaming(0) < 0) ++r->failures;
    const bool last = call == r->restarts;
    if (r->cam->StartStreaming(nullptr, nullptr, nullptr, nullptr,
                               last ? EventCounter::Callback : Callback, nullptr,
                               last ? static_cast<void*>(r->handOver) : p) < 0)
      ++r->failures;
  }
};

TEST_F(StreamTest, StopThenStartFromInsideTheCallbackLeavesAWorkingStream) {
  Restarter restarter;
  restarter.cam = cam;
  restarter.handOver = &events;
  restarter.restarts = 3;
  ASSERT_GE(cam->SetExposureTime(2000), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::FreeRunning), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, Restarter::Callback, nullptr,
                                &restarter),
            0);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 3; }));
  EXPECT_EQ(restarter.failures, 0);
  EXPECT_EQ(restarter.calls,
            3);  // one frame per stream: nothing of a stopped stream follows its stop
  // The stream started inside the callback is an ordinary one: a stop joins it.
  ASSERT_GE(cam->StopStreaming(0), 0);
  const int atStop = events.frames;
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(events.frames, atStop);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback, nullptr,
                                &events),
            0);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= atStop + 2; }));
}

// Holds the stream thread in its first frame event until released, then
// stops the stream from inside (stopInside); records every other event.
struct Holder {
  SdkCamera* cam = nullptr;
  bool stopInside = false;
  std::atomic<bool> holding{false}, release{false};
  std::mutex mu;
  std::vector<unsigned> seen;
  static void Callback(unsigned event, void* p) {
    auto* h = static_cast<Holder*>(p);
    if (event == 4) {
      h->holding = true;
      WaitFor([h] { return h->release.load(); }, 3000);
      if (h->stopInside) h->cam->StopStreaming(0);
      return;
    }
    std::lock_guard<std::mutex> lock(h->mu);
    h->seen.push_back(event);
  }
  std::vector<unsigned> Seen() {
    std::lock_guard<std::mutex> lock(mu);
    return seen;
  }
};

// QvSimFireEvent answers 0 exactly when the callback got the event, and at
// once: a stop (from inside the callback or from outside) drops an event that
// waits for the held stream thread, and the next stream is not confused by it.
TEST_F(StreamTest, FiredEventsAreAnsweredPromptlyAndTrulyAcrossRestarts) {
  using Clock = std::chrono::steady_clock;
  constexpr long kPromptMs = 3000;  // a lost event used to cost 5 s
  auto ms = [](Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); };
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
  auto start = [&](Holder* h) {
    return cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, Holder::Callback, nullptr, h);
  };
  for (unsigned round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool stopInside = round % 2 == 0;
    Holder held;
    held.cam = cam;
    held.stopInside = stopInside;
    ASSERT_GE(start(&held), 0);
    ASSERT_GE(cam->TriggerFrames(1), 0);
    ASSERT_TRUE(WaitFor([&] { return held.holding.load(); }));
    const unsigned fired = 100 + round;
    int answer = 1;
    Clock::duration took{};
    std::thread firer([&] {
      const auto t0 = Clock::now();
      answer = Sim().FireEvent("t-1", fired);
      took = Clock::now() - t0;
    });
    // Give the event time to queue behind the held callback; the checks hold
    // whether it did or arrived after the stop.
    std::this_thread::sleep_for(milliseconds(30));
    if (stopInside) {
      held.release = true;
    } else {
      std::thread stopper([&] { cam->StopStreaming(0); });
      std::this_thread::sleep_for(milliseconds(30));
      held.release = true;
      stopper.join();
    }
    firer.join();
    const std::vector<unsigned> seen = held.Seen();
    EXPECT_EQ(answer == 0, seen == std::vector<unsigned>{fired}) << "answer " << answer;
    if (stopInside) {
      EXPECT_EQ(answer, -1);  // no callback follows a stop made inside the callback
    }
    EXPECT_LT(ms(took), kPromptMs);
    ASSERT_GE(cam->StopStreaming(0), 0);  // joins the thread a stop inside the callback left

    Holder next;
    next.release = true;
    ASSERT_GE(start(&next), 0);
    const auto t0 = Clock::now();
    EXPECT_EQ(Sim().FireEvent("t-1", 200 + round), 0);
    EXPECT_LT(ms(Clock::now() - t0), kPromptMs);
    EXPECT_EQ(next.Seen(), std::vector<unsigned>{200 + round});  // nothing left over from before
    ASSERT_GE(cam->StopStreaming(0), 0);
  }
}

TEST_F(StreamTest, EventsFiredByHandArriveOnTheStreamThread) {
  Start(sdk::TriggerMode::Software);
  struct Seen {
    std::thread::id thread;
    unsigned event = 0;
  };
  static Seen seen;
  auto callback = [](unsigned event, void*) {
    seen.thread = std::this_thread::get_id();
    seen.event = event;
  };
  cam->StopStreaming(0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, callback, nullptr, nullptr), 0);
  ASSERT_EQ(Sim().FireEvent("t-1", sdk::Event::WhiteBalance), 0);
  EXPECT_EQ(seen.event, sdk::Event::WhiteBalance);
  EXPECT_NE(seen.thread, std::this_thread::get_id());
}

// However a stream comes to make frames, its first frame is exposed for the
// whole exposure after that moment, as every later one is.
struct FirstFrameCase {
  const char* what;
  int modeAtStart;  // trigger mode when the stream starts
  // What makes the frames come once the stream runs, timed from its call;
  // none: the start itself.
  std::function<void(SdkCamera*)> go;
};

void PrintTo(const FirstFrameCase& c, std::ostream* os) { *os << c.what; }

class FirstFrameTest : public SimCameraTest, public ::testing::WithParamInterface<FirstFrameCase> {
 protected:
  // When the first frame-ready event came (the camera, closed in TearDown,
  // calls back no more before the fixture goes).
  struct FirstFrame {
    std::atomic<bool> seen{false};
    std::chrono::steady_clock::time_point at;
    static void Callback(unsigned event, void* context) {
      auto* self = static_cast<FirstFrame*>(context);
      if (event != sdk::Event::FrameReady || self->seen) return;
      self->at = std::chrono::steady_clock::now();
      self->seen = true;
    }
  } first;
};

TEST_P(FirstFrameTest, ArrivesNoEarlierThanItsExposure) {
  const FirstFrameCase& c = GetParam();
  constexpr auto kExposure = milliseconds(300);
  OpenModel("Quorvex M5 Cool", R"(, "modelOverrides": {"resolutions": [[320, 240]]})");
  ASSERT_GE(cam->SetExposureTime(static_cast<unsigned>(kExposure.count() * 1000)), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, c.modeAtStart), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, FirstFrame::Callback, nullptr,
                                &first),
            0);
  if (c.go != nullptr) {
    start = std::chrono::steady_clock::now();
    c.go(cam);
  }
  ASSERT_TRUE(WaitFor([&] { return first.seen.load(); }));
  EXPECT_GE(std::chrono::duration_cast<milliseconds>(first.at - start).count(), kExposure.count())
      << "ms from the start to the first frame";
}

INSTANTIATE_TEST_SUITE_P(
    Stream, FirstFrameTest,
    ::testing::Values(FirstFrameCase{"started free-running", sdk::TriggerMode::FreeRunning,
                                     nullptr},
                      // What a sequence start does to the idle stream a snap left.
                      FirstFrameCase{"switched to free-running", sdk::TriggerMode::Software,
                                     [](SdkCamera* cam) {
                                       cam->PutOption(sdk::Option::TriggerMode,
                                                      sdk::TriggerMode::FreeRunning);
                                     }},
                      FirstFrameCase{"software trigger", sdk::TriggerMode::Software,
                                     [](SdkCamera* cam) { cam->TriggerFrames(1); }}),
    [](const ::testing::TestParamInfo<FirstFrameCase>& test) {
      return TestNameOf(test.param.what);
    });

// PullFrame writes exactly width x height x bytes, in the requested layout.
struct PullCase {
  const char* model;
  unsigned pixelFormat;
  int bitsPerPixel;
  unsigned maxValue;
};

class PullFrameTest : public StreamTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullFrameTest, WritesPackedFrameWithinItsSizeAndDepth) {
  const PullCase& c = GetParam();
  OpenModel(c.model);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, static_cast<int>(c.pixelFormat)), 0);
  Start(sdk::TriggerMode::Software);
  unsigned w = 0, h = 0;
  ASSERT_GE(cam->GetOutputSize(&w, &h), 0);
  const size_t bytes = static_cast<size_t>(w) * h * (c.bitsPerPixel / 8);
  std::vector<unsigned char> buffer(bytes + 64, 0xCD);
  ASSERT_GE(cam->TriggerFrames(1), 0);
  ASSERT_TRUE(WaitFor([&] { return events.frames == 1; }));
  ASSERT_EQ(cam->PullFrame(0, buffer.data(), c.bitsPerPixel, -1, nullptr), 0);
  for (size_t i = bytes; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << "overrun at " << i;
  unsigned highest = 0;
  for (size_t i = 0; i < bytes; i += (c.bitsPerPixel >= 16 ? 2 : 1)) {
    const unsigned v = c.bitsPerPixel == 8 || c.bitsPerPixel == 32
                           ? buffer[i]
                           : static_cast<unsigned>(buffer[i] | buffer[i + 1] << 8);
    highest = std::max(highest, v);
  }
  EXPECT_EQ(highest, c.maxValue);  // the moving bar is at full scale
  // The frame's rows differ (a gradient, not a constant fill).
  const size_t row = bytes / h;
  EXPECT_NE(std::memcmp(buffer.data() + row * 10, buffer.data() + row * (h - 1), row), 0);
  // The wrong layout for the model is refused.
  EXPECT_LT(cam->PullFrame(0, buffer.data(), c.bitsPerPixel == 8 ? 32 : 8, -1, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PullFrameTest,
    ::testing::Values(PullCase{"Quorvex M5 Cool", sdk::Format::Raw8, 8, 255},
                      PullCase{"Quorvex M5 Cool", sdk::Format::Raw12, 16, 4095},
                      PullCase{"Quorvex C8 ISP", sdk::Format::Raw8, 32, 255},
                      PullCase{"Quorvex C8 ISP", sdk::Format::Raw12, 64, 4095}));

TEST_F(StreamTest, AutoExposureMovesTowardTheTargetAndReportsEvent1) {
  ASSERT_GE(cam->SetAutoExposure(1), 0);
  Start(sdk::TriggerMode::FreeRunning);
  ASSERT_GE(cam->SetExposureTime(200), 0);  // far too dark
  ASSERT_TRUE(WaitFor([&] { return events.exposure >= 2; }));
  unsigned us = 0;
  cam->GetExposureTime(&us);
  EXPECT_GT(us, 200u);
}

TEST_F(StreamTest, WhiteBalanceOnceChangesGainsOnTheNextFrame) {
  OpenModel("Quorvex C8 ISP");
  Start(sdk::TriggerMode::Software);
  ASSERT_GE(cam->WhiteBalanceOnce(nullptr, nullptr), 0);
  ASSERT_GE(cam->TriggerFrames(1), 0);
  ASSERT_TRUE(WaitFor([&] { return events.whiteBalance == 1; }, 20000));
  int gains[3] = {0, 0, 0};
  ASSERT_GE(cam->GetWhiteBalanceGain(gains), 0);
  EXPECT_NE(gains[0], 0);
}

}  // namespace
}  // namespace simtest
