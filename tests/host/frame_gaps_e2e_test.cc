// Frames lost on purpose, through the real module and simulated camera, are
// each counted once under the cause that lost them: a host that stops
// taking pushes makes the camera drop frames (its count in the frames
// skips), a small buffer emptied by --overflow clear loses frames in the
// host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/core/device_session.h"
#include "host/core/frame_gaps.h"
#include "host/core/host_core_impl.h"
#include "host/core/module_loader.h"
#include "host/io/frame_stamp.h"
#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kCamera = "Quorvex M5 Cool";
constexpr auto kPatience = std::chrono::seconds(20);

// A host core whose pushes wait while it is held: the module's sequence
// thread stops pulling, as behind a host that has stalled.
class HeldCore final : public HostCoreImpl {
 public:
  using HostCoreImpl::HostCoreImpl;

  int PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                unsigned height, unsigned bytesPerPixel, const char* metadata,
                bool process) override EXCLUDES(mu) {
    {
      qv::MutexLock lock(mu);
      ++waiting;
      changed.NotifyAll();
      changed.Wait(mu, [this]() REQUIRES(mu) { return !held; });
      --waiting;
    }
    return HostCoreImpl::PushImage(caller, pixels, width, height, bytesPerPixel, metadata, process);
  }

  void Hold() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    held = true;
  }
  void Release() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    held = false;
    changed.NotifyAll();
  }
  bool WaitForAHeldPush() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    return changed.WaitUntil(mu, Clock::now() + kPatience,
                             [this]() REQUIRES(mu) { return waiting > 0; });
  }

 private:
  qv::Mutex mu;
  qv::CondVar changed;
  bool held GUARDED_BY(mu) = false;
  int waiting GUARDED_BY(mu) = 0;
};

class FrameGapsE2eTest : public MmgrHostTest {
 protected:
  void SetUp() override {
    MmgrHostTest::SetUp();
    if (IsSkipped()) return;
    setenv("HOME", scratch.c_str(), 1);
    std::string error;
    module = ModuleLoader::Open(ModulePathIn(QUORVEX_ADAPTER_DIR), &error);
    ASSERT_NE(module, nullptr) << error;
    ASSERT_FALSE(module->ListDevices().empty());
  }
  void TearDown() override {
    // A push still held would keep the camera's stop waiting.
    if (auto* held = dynamic_cast<HeldCore*>(core.get())) held->Release();
    session.reset();  // the camera goes before its host core
    core.reset();
    module.reset();
    MmgrHostTest::TearDown();
  }

  // The camera opened on `host` (kept as `core`), binned so its frames are small.
  void OpenCamera(std::unique_ptr<HostCoreImpl> host) {
    core = std::move(host);
    std::string error;
    SessionOptions options;
    options.label = "Cam1";
    session = DeviceSession::Open(*module, kCamera, core.get(), options, &error);
    ASSERT_NE(session, nullptr) << error;
    ASSERT_EQ(session->device()->WriteProperty("Binning", "4"), 0);
  }

  std::optional<uint64_t> Produced() { return ReadProducedTotal(*session->device()); }

  // Waits, by asking the camera, until it has produced `total` frames.
  bool WaitForProduced(uint64_t total) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      const std::optional<uint64_t> now = Produced();
      if (now && *now >= total) return true;
      std::this_thread::yield();
    }
    return false;
  }

  bool WaitForSequenceEnd() {
    const auto deadline = Clock::now() + kPatience;
    while (session->camera()->IsSequenceRunning()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  // Takes every queued frame into `gaps`; the camera numbers they carry.
  std::vector<uint64_t> TakeAll(FrameGaps* gaps) {
    std::vector<uint64_t> numbers;
    ImageFrame frame;
    while (core->images().Pop(&frame, milliseconds(10000)) == PopResult::Frame) {
      FrameStamp stamp;
      ReadCameraFacts(
          ImageView{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel}, &stamp);
      EXPECT_TRUE(stamp.cameraNumber.has_value());
      numbers.push_back(stamp.cameraNumber.value_or(0));
      gaps->Receive({frame.index, frame.refusedBefore, stamp.cameraNumber},
                    GapCause::HostBufferFull);
    }
    return numbers;
  }

  std::unique_ptr<ModuleLoader> module;
  std::unique_ptr<HostCoreImpl> core;  // outlives the session
  std::unique_ptr<DeviceSession> session;
};

TEST_F(FrameGapsE2eTest, AStalledHostMakesTheCameraDropFramesCountedByTheirNumbers) {
  constexpr long kFrames = 12;
  auto held = std::make_unique<HeldCore>();
  HeldCore& host = *held;
  OpenCamera(std::move(held));
  const std::optional<uint64_t> before = Produced();
  ASSERT_TRUE(before.has_value()) << "the camera counts the frames it produces";
  host.Hold();
  ASSERT_EQ(session->camera()->StartSequence(kFrames, 0.0, true), 0);
  ASSERT_TRUE(host.WaitForAHeldPush());
  // While one frame waits in the push, the camera goes on and its queue of
  // ready frames overflows.
  ASSERT_TRUE(WaitForProduced(*before + 10));
  host.Release();
  FrameGaps gaps;
  const std::vector<uint64_t> numbers = TakeAll(&gaps);
  ASSERT_TRUE(WaitForSequenceEnd());
  RunTotals totals;
  totals.accepted = core->images().Stats().accepted;
  totals.refused = core->images().Stats().refusedLost;
  totals.produced = ProducedBetween(before, Produced());
  totals.requested = kFrames;
  gaps.Finish(totals, GapCause::HostBufferFull);

  ASSERT_EQ(numbers.size(), static_cast<size_t>(kFrames));
  const uint64_t skipped = numbers.back() - numbers.front() + 1 - numbers.size();
  EXPECT_GE(skipped, 3u) << "a queue of a few ready frames, ten frames made";
  EXPECT_EQ(gaps.count(GapCause::CameraDropped), skipped);
  EXPECT_EQ(gaps.count(GapCause::HostBufferFull), 0u);
  EXPECT_EQ(gaps.count(GapCause::WriterTooSlow), 0u);
}

TEST_F(FrameGapsE2eTest, ABufferEmptiedWhenFullLosesFramesInTheHost) {
  constexpr long kFrames = 10;
  OpenCamera(std::make_unique<HostCoreImpl>(ImageBufferLimits{2, 0}));
  const std::optional<uint64_t> before = Produced();
  // Nobody takes a frame until the camera is done: each third push finds
  // the buffer full, and the module empties it to go on (--overflow clear).
  ASSERT_EQ(session->camera()->StartSequence(kFrames, 0.0, false), 0);
  ASSERT_TRUE(WaitForSequenceEnd());
  FrameGaps gaps;
  const std::vector<uint64_t> numbers = TakeAll(&gaps);
  const ImageBufferStats stats = core->images().Stats();
  RunTotals totals;
  totals.accepted = stats.accepted;
  totals.refused = stats.refusedLost;
  totals.produced = ProducedBetween(before, Produced());
  totals.requested = kFrames;
  gaps.Finish(totals, GapCause::HostBufferFull);

  EXPECT_GT(stats.dropped, 0u);
  EXPECT_EQ(stats.refusedLost, 0u) << "every refused frame was pushed again";
  EXPECT_EQ(gaps.count(GapCause::HostBufferFull), stats.dropped);
  EXPECT_EQ(numbers.size() + gaps.count(GapCause::HostBufferFull), static_cast<size_t>(kFrames));
  ASSERT_FALSE(numbers.empty());
  const uint64_t skipped = numbers.back() - numbers.front() + 1 - numbers.size();
  EXPECT_LE(skipped, gaps.total()) << "every number missing is counted";
}

}  // namespace
}  // namespace qv::host::e2e
