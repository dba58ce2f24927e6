// A host may call back into the device from inside any callback, on whatever
// thread the module calls it: the sequence thread (PushImage,
// AcquisitionFinished), the status monitor, and the thread that handles the
// SDK's exposure and white-balance events (OnPropertyChanged). Each case
// reacts once from inside one callback and then checks that the reaction
// returned, that nothing aborted, that the device still works and that no
// thread is left behind.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "tests/stress/stress_support.h"

namespace qv::stress {
namespace {

constexpr const char* kColour = "Quorvex C8 ISP";
constexpr const char* kColourId = "st-c8";

enum class Source {
  PushImage,
  AcquisitionFinished,
  StatusMonitor,
  ExposureEvent,
  WhiteBalanceEvent
};
enum class Action { StopSequence, Shutdown, WriteExposure, WriteBinning, SetRegion };

const char* NameOf(Source source) {
  switch (source) {
    case Source::PushImage:
      return "PushImage";
    case Source::AcquisitionFinished:
      return "AcquisitionFinished";
    case Source::StatusMonitor:
      return "StatusMonitorChange";
    case Source::ExposureEvent:
      return "ExposureEventChange";
    case Source::WhiteBalanceEvent:
      return "WhiteBalanceEventChange";
  }
  return "?";
}

const char* NameOf(Action action) {
  switch (action) {
    case Action::StopSequence:
      return "StopSequence";
    case Action::Shutdown:
      return "Shutdown";
    case Action::WriteExposure:
      return "WriteExposure";
    case Action::WriteBinning:
      return "WriteBinning";
    case Action::SetRegion:
      return "SetRegion";
  }
  return "?";
}

// The notification each property source reacts to: one only that source sends.
const char* TriggerName(Source source) {
  switch (source) {
    case Source::StatusMonitor:
      return "FrameStat";
    case Source::ExposureEvent:
      return "Gain";
    case Source::WhiteBalanceEvent:
      return "WhiteBalanceRGain";
    default:
      return "";
  }
}

using Case = std::tuple<Source, Action>;

class Reentrancy : public ModuleTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Reentrancy, HostCallsBackFromInsideTheCallback) {
  const Source source = std::get<0>(GetParam());
  const Action action = std::get<1>(GetParam());
  const std::string label = std::string(NameOf(action)) + " inside " + NameOf(source);
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create(kColour);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);

  std::atomic<bool> fired{false}, done{false};
  std::atomic<int> result{-1};
  std::thread::id reactionThread;
  auto react = [&, camera, action] {
    if (fired.exchange(true)) return;
    reactionThread = std::this_thread::get_id();
    switch (action) {
      case Action::StopSequence:
        result = camera->StopSequence();
        break;
      case Action::Shutdown:
        result = camera->Shutdown();
        break;
      case Action::WriteExposure:
        result = camera->WriteProperty("Exposure", "20");
        break;
      case Action::WriteBinning:
        result = camera->WriteProperty("Binning", "2");
        break;
      case Action::SetRegion:
        result = camera->SetRegion(0, 0, 320, 240);
        break;
    }
    done = true;
  };
  switch (source) {
    case Source::PushImage:
      host.ReactToPush([&](const Push&) { react(); });
      break;
    case Source::AcquisitionFinished:
      host.ReactToFinish([&](const Finish&) { react(); });
      break;
    default:
      host.ReactToChange([&, source](const Change& c) {
        if (c.name == TriggerName(source)) react();
      });
      break;
  }

  // A sequence runs where the callback needs one or the reaction stops one.
  const bool continuous = source == Source::PushImage ||
                          (action == Action::StopSequence && source != Source::AcquisitionFinished);
  if (continuous) {
    ASSERT_EQ(
        Bounded("StartContinuousSequence", 10, [&] { return camera->StartContinuousSequence(0); }),
        0);
  } else if (source == Source::AcquisitionFinished) {
    ASSERT_EQ(Bounded("StartSequence(3)", 10, [&] { return camera->StartSequence(3, 0, true); }),
              0);
  }
  if (source == Source::ExposureEvent || source == Source::WhiteBalanceEvent) {
    const unsigned event = source == Source::ExposureEvent ? 1 : 6;
    // Returns once the module's callback returned; the reaction may run later
    // on a thread of the module.
    Bounded("QvSimFireEvent(" + std::to_string(event) + ")", 10,
            [&] { return sim.FireEvent(kColourId, event); });
  }
  ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 10))
      << label << (fired ? " did not return (deadlock?)" : ": the callback never came");
  EXPECT_NE(reactionThread, std::this_thread::get_id()) << "the callback came on the test's thread";
  EXPECT_TRUE(IsDeviceCode(result)) << label << " answered " << result;
  host.ReactToPush(nullptr);
  host.ReactToFinish(nullptr);
  host.ReactToChange(nullptr);

  // The device still works.
  if (action == Action::Shutdown) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Initialize(camera), 0) << "initialising again after " << label;
  } else {
    EXPECT_EQ(Bounded("StopSequence", 10, [&] { return camera->StopSequence(); }), 0);
  }
  const size_t pushed = host.PushCount(camera), finished = host.FinishCount(camera);
  ASSERT_EQ(Bounded("StartSequence(2)", 10, [&] { return camera->StartSequence(2, 0, true); }), 0)
      << "after " << label;
  EXPECT_TRUE(host.WaitFor([&] { return host.FinishCount(camera) > finished; }, 5))
      << "a 2-frame sequence after " << label << " did not finish";
  EXPECT_EQ(host.PushCount(camera), pushed + 2) << "a 2-frame sequence after " << label;

  EXPECT_EQ(Bounded("Shutdown", 10, [&] { return camera->Shutdown(); }), 0);
  Delete(camera);
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsAtStart; }, 3))
      << ThreadCount() << " threads after deleting the device, " << threadsAtStart << " before";
}

INSTANTIATE_TEST_SUITE_P(
    All, Reentrancy,
    ::testing::Combine(::testing::Values(Source::PushImage, Source::AcquisitionFinished,
                                         Source::StatusMonitor, Source::ExposureEvent,
                                         Source::WhiteBalanceEvent),
                       ::testing::Values(Action::StopSequence, Action::Shutdown,
                                         Action::WriteExposure, Action::WriteBinning,
                                         Action::SetRegion)),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(NameOf(std::get<0>(info.param))) + "_" + NameOf(std::get<1>(info.param));
    });

// A shut-down from inside a notification cannot wait for the module thread
// it runs on; that thread finishes its pass after the host's callback
// returns, and nothing orders what it reads then before a later
// initialisation on the host's thread, which sets up the same fields. The
// test lets that pass end before it initialises again, so the
// ThreadSanitizer build reports the race every time unless Initialize
// waits for the old thread first.
class ShutdownInsideANotification : public ModuleTest,
                                    public ::testing::WithParamInterface<Source> {};

TEST_P(ShutdownInsideANotification, TheNextInitialiseWaitsForTheNotifyingThread) {
  const Source source = GetParam();
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create(kColour);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);

  std::atomic<bool> fired{false}, shutDown{false};
  host.ReactToChange([&, source](const Change& c) {
    if (c.name != TriggerName(source) || fired.exchange(true)) return;
    EXPECT_EQ(camera->Shutdown(), 0);
    shutDown = true;
  });
  if (source != Source::StatusMonitor) {
    const unsigned event = source == Source::ExposureEvent ? 1 : 6;
    Bounded("QvSimFireEvent", 10, [&] { return sim.FireEvent(kColourId, event); });
  }
  ASSERT_TRUE(WaitUntil([&] { return shutDown.load(); }, 10)) << "the notification never came";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the old pass ends meanwhile

  EXPECT_EQ(Initialize(camera), 0);
  host.ReactToChange(nullptr);
  const size_t finished = host.FinishCount(camera);
  ASSERT_EQ(Bounded("StartSequence(2)", 10, [&] { return camera->StartSequence(2, 0, true); }), 0);
  EXPECT_TRUE(host.WaitFor([&] { return host.FinishCount(camera) > finished; }, 5));
  EXPECT_EQ(Bounded("Shutdown", 10, [&] { return camera->Shutdown(); }), 0);
  Delete(camera);
}

INSTANTIATE_TEST_SUITE_P(All, ShutdownInsideANotification,
                         ::testing::Values(Source::StatusMonitor, Source::ExposureEvent,
                                           Source::WhiteBalanceEvent),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(NameOf(info.param));
                         });

}  // namespace
}  // namespace qv::stress
