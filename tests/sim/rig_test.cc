// The simulated rig: one trigger bus driving several cameras, each with its
// own trigger delay and its own clock, read back from the frames' stamps the
// way a host would, without the control API.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/io/camera_stamp.h"
#include "interface/frame_stamp_layout.h"
#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

using qv::kStampWordColumns;
using qv::kStampWords;
namespace host = qv::host;

constexpr double kBusHz = 20;
constexpr int64_t kBusPeriodUs = 50000;
constexpr unsigned kExposureUs = 1000;
// A readout wide enough for the whole timed stamp, and short.
constexpr unsigned kWidth = kStampWords * kStampWordColumns;
constexpr unsigned kHeight = 8;
// Rounding each time to whole microseconds on its own.
constexpr int64_t kRoundingUs = 1;

// What a frame says about itself.
struct Stamp {
  uint32_t frame = 0;
  uint32_t pulse = 0;
  int64_t pulseTimeUs = 0;      // on the rig's clock
  int64_t exposureStartUs = 0;  // on the camera's clock
};

// Read as a host reads it: a frame without a whole timed stamp fails here.
Stamp ReadStamp(const std::vector<unsigned char>& pixels) {
  const std::optional<host::CameraStamp> read =
      host::ReadCameraStamp(host::ImageView{pixels.data(), kWidth, kHeight, 1});
  EXPECT_TRUE(read.has_value() && read->timed) << "no timed stamp";
  if (!read) return {};
  return {read->frameNumber, read->pulseNumber, read->pulseTimeUs, read->exposureStartUs};
}

struct RigCamera {
  std::string id;
  int delayUs = 0;
  std::string clock;  // the entry's "clock" member, JSON
};

class RigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Sim().handle, nullptr);
    Sim().Reset();
  }
  void TearDown() override {
    Sim().TriggerBus(0, 0, 0);
    for (SdkCamera* cam : cams) cam->Close();
  }

  // Opens the cameras, each in external-trigger mode on the opto-isolated
  // input (line 0) with its delay, and starts their streams.
  void OpenRig(const std::vector<RigCamera>& rig, const std::string& ownTrigger = "") {
    std::string entries;
    for (const RigCamera& c : rig) {
      if (!entries.empty()) entries += ", ";
      entries += R"({"id": ")" + c.id + R"(", "modelOverrides": {"resolutions": [[)" +
                 std::to_string(kWidth) + ", " + std::to_string(kHeight) + "]]}" +
                 (c.clock.empty() ? "" : R"(, "clock": )" + c.clock) + ownTrigger + "}";
    }
    const std::string json = R"({"noise": false, "timeStamp": true, "cameras": [)" + entries + "]}";
    ASSERT_EQ(Sim().Configure(json.c_str()), 0);
    frames.assign(rig.size(), {});
    for (const RigCamera& c : rig) {
      SdkCamera* cam = Sim().open(OpenTextFor(c.id).c_str());
      ASSERT_NE(cam, nullptr) << c.id;
      cams.push_back(cam);
      int out = 0;
      ASSERT_GE(cam->SetExposureTime(kExposureUs), 0);
      ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::External), 0);
      ASSERT_GE(cam->IoControl(0, sdk::IoRequest::SetTriggerSource,
                               sdk::TriggerSource::OptoIsolatedInput, &out),
                0);
      ASSERT_GE(cam->IoControl(0, sdk::IoRequest::SetTriggerDelay, c.delayUs, &out), 0);
      ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                    nullptr, &events),
                0);
    }
  }

  int Missed(const RigCamera& c) const { return Sim().State(c.id.c_str(), "missedPulses"); }

  // Pulls every camera's frames until each has a frame or a miss for every
  // one of `pulses` bus pulses (the ready queue holds only four frames, so
  // the frames are taken as they come).
  bool CollectFrames(const std::vector<RigCamera>& rig, unsigned pulses) {
    return WaitFor([&] {
      PullReadyFrames();
      bool all = true;
      for (size_t i = 0; i < rig.size(); ++i)
        all = all && frames[i].size() + static_cast<size_t>(std::max(Missed(rig[i]), 0)) >= pulses;
      return all;
    });
  }
  void PullReadyFrames() {
    std::vector<unsigned char> pixels(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < cams.size(); ++i)
      while (cams[i]->PullFrame(0, pixels.data(), 8, -1, nullptr) == 0)
        frames[i].push_back(ReadStamp(pixels));
  }

  std::vector<SdkCamera*> cams;
  std::vector<std::vector<Stamp>> frames;  // per camera, in the order pulled
  EventCounter events;
};

std::vector<RigCamera> Cameras(const std::vector<int>& delaysUs) {
  std::vector<RigCamera> rig;
  for (size_t i = 0; i < delaysUs.size(); ++i)
    rig.push_back({"rig-" + std::to_string(i + 1), delaysUs[i], ""});
  return rig;
}

struct BusCase {
  const char* name;
  std::vector<int> delaysUs;  // one camera each
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

class BusFanOut : public RigTest, public ::testing::WithParamInterface<BusCase> {};

// Every camera on the bus gets every pulse: one frame per pulse, numbered
// 1, 2, 3 ... on each, the same pulse at the same time on all, the pulses a
// period apart, and each exposure starting its camera's delay after the
// pulse, so exposure starts differ by the differences of the delays.
TEST_P(BusFanOut, EveryCameraGetsEveryPulseAfterItsOwnDelay) {
  constexpr unsigned kPulses = 8;
  const std::vector<RigCamera> rig = Cameras(GetParam().delaysUs);
  OpenRig(rig);
  ASSERT_EQ(Sim().TriggerBus(kBusHz, 0, kPulses), 0);
  ASSERT_TRUE(CollectFrames(rig, kPulses));
  EXPECT_EQ(Sim().TriggerBusPulses(), static_cast<long long>(kPulses));

  std::map<uint32_t, int64_t> pulseTimes;  // of the first camera
  for (size_t i = 0; i < rig.size(); ++i) {
    SCOPED_TRACE(rig[i].id);
    EXPECT_EQ(Missed(rig[i]), 0);
    ASSERT_EQ(frames[i].size(), kPulses);
    for (unsigned k = 0; k < kPulses; ++k) {
      const Stamp& s = frames[i][k];
      SCOPED_TRACE("frame " + std::to_string(k + 1));
      EXPECT_EQ(s.frame, k + 1);
      EXPECT_EQ(s.pulse, k + 1);
      if (i == 0) pulseTimes[s.pulse] = s.pulseTimeUs;
      EXPECT_EQ(s.pulseTimeUs, pulseTimes[s.pulse]) << "the same pulse, another time";
      if (k > 0) {
        EXPECT_NEAR(s.pulseTimeUs - frames[i][k - 1].pulseTimeUs, kBusPeriodUs, kRoundingUs);
      }
      EXPECT_NEAR(s.exposureStartUs - s.pulseTimeUs, rig[i].delayUs, kRoundingUs);
      EXPECT_NEAR(s.exposureStartUs - frames[0][k].exposureStartUs, rig[i].delayUs - rig[0].delayUs,
                  2 * kRoundingUs);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rig, BusFanOut,
                         ::testing::Values(BusCase{"two cameras", {0, 12000}},
                                           BusCase{"four cameras", {0, 7000, 15000, 31000}}),
                         [](const ::testing::TestParamInfo<BusCase>& info) {
                           return TestNameOf(info.param.name);
                         });

// A delay longer than the pulse period keeps the sensor busy past the next
// pulse: that camera misses every other pulse and counts the misses, while
// the camera beside it on the same bus misses none.
TEST_F(RigTest, ADelayBeyondThePeriodMissesPulsesOnThatCameraOnly) {
  constexpr unsigned kPulses = 6;
  const std::vector<RigCamera> rig = Cameras({0, 60000});
  OpenRig(rig);
  ASSERT_EQ(Sim().TriggerBus(kBusHz, 0, kPulses), 0);
  ASSERT_TRUE(CollectFrames(rig, kPulses));
  EXPECT_EQ(Missed(rig[0]), 0);
  EXPECT_EQ(frames[0].size(), kPulses);
  EXPECT_EQ(Missed(rig[1]), 3);
  std::vector<uint32_t> taken;
  for (const Stamp& s : frames[1]) taken.push_back(s.pulse);
  EXPECT_EQ(taken, (std::vector<uint32_t>{1, 3, 5}));
}

// A camera whose trigger source listens to another line ignores the bus.
TEST_F(RigTest, ACameraListeningToAnotherLineIgnoresTheBus) {
  constexpr unsigned kPulses = 3;
  const std::vector<RigCamera> rig = Cameras({0, 0});
  OpenRig(rig);
  int out = 0;
  ASSERT_GE(
      cams[1]->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Gpio0, &out), 0);
  ASSERT_EQ(Sim().TriggerBus(kBusHz, 0, kPulses), 0);
  ASSERT_TRUE(WaitFor([&] {
    PullReadyFrames();
    return frames[0].size() >= kPulses;
  }));
  EXPECT_EQ(Sim().FramesProduced(rig[1].id.c_str()), 0);
  EXPECT_EQ(Missed(rig[1]), 0);
}

// The camera's own generator is a bus of one: its pulses are numbered from 1
// with the stream and come a period apart.
TEST_F(RigTest, ACamerasOwnGeneratorNumbersItsPulses) {
  constexpr unsigned kFrames = 4;
  const std::vector<RigCamera> rig = Cameras({0});
  OpenRig(rig, R"(, "trigger": {"rateHz": 20, "line": 0})");
  ASSERT_TRUE(CollectFrames(rig, kFrames));
  ASSERT_GE(frames[0].size(), kFrames);
  for (unsigned k = 0; k < kFrames; ++k) {
    EXPECT_EQ(frames[0][k].pulse, k + 1);
    if (k > 0) {
      EXPECT_NEAR(frames[0][k].pulseTimeUs - frames[0][k - 1].pulseTimeUs, kBusPeriodUs,
                  kRoundingUs);
    }
  }
}

struct ClockCase {
  const char* name;
  int64_t offsetUs;
  double driftPpm;
};

// Each camera's clock disagrees with the rig's by its own offset and drift,
// and a host sees both in the stamps: the camera's time between two of its
// frames runs (1 + drift) times the rig's, and its reading at a pulse is the
// rig's plus the offset and the drift so far. All cameras run on one bus.
TEST_F(RigTest, EachCameraStampsItsFramesFromItsOwnClock) {
  const std::vector<ClockCase> cases = {
      {"agrees", 0, 0}, {"ahead 1 s", 1000000, 0}, {"behind 250 ms", -250000, 0},
      {"fast", 0, 200}, {"slow", 0, -150},         {"ahead and fast", 40000, 80},
  };
  constexpr unsigned kPulses = 8;
  // Rounding to whole microseconds at both ends of the span.
  constexpr double kDriftTolerancePpm = 4.0 * kRoundingUs * 1e6 / ((kPulses - 1) * kBusPeriodUs);
  std::vector<RigCamera> rig;
  for (size_t i = 0; i < cases.size(); ++i)
    rig.push_back({"clock-" + std::to_string(i + 1), 0,
                   R"({"offsetUs": )" + std::to_string(cases[i].offsetUs) + R"(, "driftPpm": )" +
                       std::to_string(cases[i].driftPpm) + "}"});
  OpenRig(rig);
  ASSERT_EQ(Sim().TriggerBus(kBusHz, 0, kPulses), 0);
  ASSERT_TRUE(CollectFrames(rig, kPulses));
  for (size_t i = 0; i < cases.size(); ++i) {
    const ClockCase& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(frames[i].size(), kPulses);
    const Stamp& first = frames[i].front();
    const Stamp& last = frames[i].back();
    const double rigSpan = static_cast<double>(last.pulseTimeUs - first.pulseTimeUs);
    const double cameraSpan = static_cast<double>(last.exposureStartUs - first.exposureStartUs);
    EXPECT_NEAR((cameraSpan / rigSpan - 1) * 1e6, c.driftPpm, kDriftTolerancePpm);
    for (const Stamp& s : frames[i]) {
      const double expected =
          c.offsetUs + s.pulseTimeUs + static_cast<double>(s.pulseTimeUs) * c.driftPpm * 1e-6;
      EXPECT_NEAR(static_cast<double>(s.exposureStartUs), expected, 2 * kRoundingUs);
    }
  }
}

}  // namespace
}  // namespace simtest
