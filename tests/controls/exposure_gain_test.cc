// Exposure, frame rate, bandwidth, speed, auto exposure, gain, conversion
// gain and the SDK's exposure event.
#include <algorithm>

#include "tests/controls/controls_fixture.h"

namespace qv {

namespace {

// Adds a helper that picks the Exposure, Gain and RealExposure notifications out of everything the
// host received, keeping their order.
class Exposure : public ControlsTest {
 protected:
  // Host notifications of the three properties the exposure event touches.
  Lines ExposureFamilyChanges() {
    Lines picked;
    for (const std::string& c : host.ChangeTexts()) {
      // rfind with position 0 tests for a prefix, so "Exposure=" never matches "RealExposure=" or
      // any of the AutoExposure texts.
      if (c.rfind("Exposure=", 0) == 0 || c.rfind("Gain=", 0) == 0 ||
          c.rfind("RealExposure=", 0) == 0) {
        picked.push_back(c);
      }
    }
    return picked;
  }
};

TEST_F(Exposure, ReadingAnnouncesTheExposureAndRefreshesTheRealExposure) {
  Start();
  // Exposure is shown in milliseconds with four decimals. Reading it announces the exposure once
  // and republishes RealExposure, but sends no Exposure change.
  EXPECT_EQ(Read("Exposure"), "10.0000");
  EXPECT_EQ(host.ExposureAnnouncements(), 1);
  EXPECT_EQ(host.ChangeTexts("RealExposure"), Lines{"RealExposure=10.0000"});
  // This is expected to be empty even though a RealExposure text was published, which only holds
  // if the filter matches from the start of the text.
  EXPECT_EQ(host.ChangeTexts("Exposure="), Lines{});
}

TEST_F(Exposure, WritingSendsWholeMicrosecondsOnlyWhenTheyChange) {
  Start();
  // 10.0004 ms is 10000.4 us. That is the same whole microseconds as the current 10 ms, so nothing
  // is sent and nothing is announced.
  EXPECT_EQ(Write("Exposure", "10.0004"), 0);  // 10000.4 us: the same whole microseconds
  EXPECT_EQ(Sdk().Writes(), Lines{});
  EXPECT_EQ(host.ExposureAnnouncements(), 0);

  EXPECT_EQ(Write("Exposure", "20.5"), 0);
  // 20.5 ms becomes 20500 whole microseconds. Because the value changed, it is sent and both
  // Exposure and RealExposure are republished.
  EXPECT_EQ(Sdk().Writes(), Lines{"SetExposureTime(20500)"});
  EXPECT_GE(host.ExposureAnnouncements(), 1);
  EXPECT_FALSE(host.ChangeTexts("Exposure=20.5000").empty());
  EXPECT_FALSE(host.ChangeTexts("RealExposure=20.5000").empty());
}

TEST_F(Exposure, FrameRateInTenths) {
  Start();
  EXPECT_EQ(Read("FrameRate"), "25.0000");
  // The option holds tenths of a frame per second: 12.5 is stored as 125, and 233 reads back as
  // 23.3.
  EXPECT_EQ(Write("FrameRate", "12.5"), 0);
  EXPECT_EQ(Option(sdk::Option::FrameRate), 125);
  SetOption(sdk::Option::FrameRate, 233);
  EXPECT_EQ(Read("FrameRate"), "23.3000");
}

TEST_F(Exposure, BandwidthRefreshesFrameRateAndExposureLimits) {
  Start();
  SetOption(sdk::Option::FrameRateMax, 200);
  // State needs the lambda to return a value, and the assignment provides it.
  State([](FakeSdkCamera::State& s) { return s.exposureMax = 500000; });
  EXPECT_EQ(Write("Bandwidth", "50"), 0);
  EXPECT_EQ(Option(sdk::Option::Bandwidth), 50);
  double upper = 0;
  camera->PropertyUpperLimit("FrameRate", upper);
  // FrameRateMax 200 is in tenths, giving an upper limit of 20.0. The exposure maximum of 500000
  // us becomes 500 ms.
  EXPECT_DOUBLE_EQ(upper, 20.0);
  camera->PropertyUpperLimit("Exposure", upper);
  EXPECT_DOUBLE_EQ(upper, 500.0);
  EXPECT_FALSE(host.ChangeTexts("Exposure=").empty());
  EXPECT_FALSE(host.ChangeTexts("RealExposure=").empty());
  EXPECT_GE(host.ExposureAnnouncements(), 1);
}

TEST_F(Exposure, SpeedOnModelsWithoutFrameRateControl) {
  // Clearing the frame-rate capability bit removes FrameRate, and the camera is driven through
  // Speed instead.
  sdk.model.capabilities &= ~Bit(SdkCapability::FrameRateControl);
  Start();
  EXPECT_FALSE(Exists("FrameRate"));
  EXPECT_EQ(Write("Speed", "2"), 0);
  EXPECT_EQ(Sdk().Writes(), Lines{"SetSpeed(2)"});
  EXPECT_EQ(Read("Speed"), "2");
}

TEST_F(Exposure, AutoExposureSwitchAndTarget) {
  Start();
  EXPECT_EQ(Write("AutoExposure", "OFF"), 0);
  EXPECT_EQ(Write("AutoExposure", "ON"), 0);
  EXPECT_EQ(Write("AutoExposureTarget", "200"), 0);
  EXPECT_EQ(Sdk().Writes(),
            (Lines{"SetAutoExposure(0)", "SetAutoExposure(1)", "SetAutoExposureTarget(200)"}));
  // A value outside the ON/OFF list is refused with 3 and never reaches the SDK.
  EXPECT_EQ(Write("AutoExposure", "MAYBE"), 3);  // refused before the handler
}

TEST_F(Exposure, PolicyIsAListPositionAndAFailedReadShowsNothingNew) {
  Start();
  EXPECT_EQ(Write("AutoExposure Policy", "Gain Only"), 0);
  EXPECT_EQ(Option(sdk::Option::AutoExposurePolicy), sdk::ExposurePolicy::GainOnly);
  // With the option erased the read fails, and the text shown before is expected to stay.
  State([](FakeSdkCamera::State& s) { return s.options.erase(sdk::Option::AutoExposurePolicy); });
  EXPECT_EQ(Read("AutoExposure Policy"), "Gain Only");
}

// Peak mode and percent share one option.
struct PeakRead {
  int peak;
  const char* mode;
  const char* percent;
};
class PeakReads : public ControlsTest, public ::testing::WithParamInterface<PeakRead> {};

TEST_P(PeakReads, ShowModeAndPercent) {
  Start();
  // One option encodes both the on/off mode and the percent, so both properties are read from the
  // same raw value.
  SetOption(sdk::Option::AutoExposurePeak, GetParam().peak);
  EXPECT_EQ(Read("AutoExposure Peak Mode"), GetParam().mode);
  EXPECT_EQ(Read("AutoExposure Percent"), GetParam().percent);
}

// A raw 37 or 99 reads as ON with that percent. A raw 0, 150 or -5 reads as OFF, with the percent
// shown as 1.
INSTANTIATE_TEST_SUITE_P(Option74, PeakReads,
                         ::testing::Values(PeakRead{0, "OFF", "1"}, PeakRead{37, "ON", "37"},
                                           PeakRead{99, "ON", "99"}, PeakRead{150, "OFF", "1"},
                                           PeakRead{-5, "OFF", "1"}));

TEST_F(Exposure, PeakModeWritesFollowTheSwitch) {
  Start();
  // While peak mode is off, a percent write changes nothing in the option.
  Write("AutoExposure Percent", "30");  // peak mode off: not sent
  EXPECT_EQ(Option(sdk::Option::AutoExposurePeak), 0);
  // Switching on from off sends 1, not the 30 written just before.
  Write("AutoExposure Peak Mode", "ON");  // from off: 1
  EXPECT_EQ(Option(sdk::Option::AutoExposurePeak), 1);
  Write("AutoExposure Percent", "30");
  EXPECT_EQ(Option(sdk::Option::AutoExposurePeak), 30);
  Write("AutoExposure Peak Mode", "OFF");
  EXPECT_EQ(Option(sdk::Option::AutoExposurePeak), 0);
  // Collects only the puts to option 74, in order. Exactly three are expected, so the percent
  // write made while off produced none.
  const Lines puts = [&] {
    Lines p;
    for (const std::string& w : Sdk().Writes()) {
      if (w.rfind("PutOption(74,", 0) == 0) p.push_back(w);
    }
    return p;
  }();
  EXPECT_EQ(puts, (Lines{"PutOption(74,1)", "PutOption(74,30)", "PutOption(74,0)"}));
}

TEST_F(Exposure, AutoExposureLimitsSendBothHalves) {
  // Exposure time and gain are sent together in one call. Each write pairs its own new half with
  // the other half the camera holds, here a maximum gain of 700.
  Start([](FakeSdkCamera::State& s) { s.aeMaxGain = 700; });
  EXPECT_EQ(Write("AutoExposure Maximum Exposure Time", "200"), 0);
  EXPECT_EQ(Write("AutoExposure Maximum Gain", "800"), 0);
  EXPECT_EQ(Sdk().Writes(),
            (Lines{"SetAutoExposureLimits(200,700)", "SetAutoExposureLimits(200,800)"}));
}

TEST_F(Exposure, WithoutGainSupportTheTimeGoesWithTheDefaultGain) {
  Start([](FakeSdkCamera::State& s) {
    s.capabilities["issupportgain"] = 0;
    s.aeMaxGain = 700;
  });
  EXPECT_FALSE(Exists("Gain"));
  EXPECT_FALSE(Exists("AutoExposure Maximum Gain"));
  EXPECT_EQ(Write("AutoExposure Maximum Exposure Time", "200"), 0);
  // Without gain support, the time is sent with a gain of 500, not the 700 held in the state.
  EXPECT_EQ(Sdk().Writes(), Lines{"SetAutoExposureLimits(200,500)"});
}

TEST_F(Exposure, GainIsSentAndReadBack) {
  Start();
  EXPECT_EQ(Write("Gain", "300"), 0);
  EXPECT_EQ(Sdk().Writes(), Lines{"SetGain(300)"});
  EXPECT_EQ(Read("Gain"), "300");
}

// threeLevel chooses which conversion-gain capability the model gets. The other fields are the raw
// option value, its expected text, the text then written, and the raw value that write should
// send.
struct ConversionCase {
  bool threeLevel;
  int conversionGain;  // the option's value
  const char* shown;
  const char* written;
  int sent;
};
class ConversionGain : public ControlsTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionGain, MapsTextsNotListPositions) {
  const ConversionCase& c = GetParam();
  // Each case sets exactly one of the two capability bits, which selects the list of texts
  // offered.
  if (c.threeLevel)
    sdk.model.capabilities |= Bit(SdkCapability::ThreeLevelConversionGain);
  else
    sdk.model.capabilities |= Bit(SdkCapability::HdrConversionGain);
  Start();
  SetOption(sdk::Option::ConversionGain, c.conversionGain);
  EXPECT_EQ(Read("ConversionGain"), c.shown);
  EXPECT_EQ(Write("ConversionGain", c.written), 0);
  EXPECT_EQ(Option(sdk::Option::ConversionGain), c.sent);
}

// Texts map to fixed values whatever their list position. LCG is 0 and HCG is 1 in both lists,
// while 2 is MCG on three-level models and HDR otherwise. An unknown 9 reads as MCG.
INSTANTIATE_TEST_SUITE_P(Option25, ConversionGain,
                         ::testing::Values(ConversionCase{true, 1, "HCG", "MCG", 2},
                                           ConversionCase{true, 2, "MCG", "HCG", 1},
                                           ConversionCase{true, 9, "MCG", "LCG", 0},
                                           ConversionCase{false, 2, "HDR", "HDR", 2},
                                           ConversionCase{false, 0, "LCG", "HCG", 1}));

TEST_F(Exposure, SdkExposureEventRepublishesExposureGainAndRealExposure) {
  Start();
  State([](FakeSdkCamera::State& s) {
    s.exposureUs = 5000;
    s.gain = 400;
    // Returns 0 only because State expects the lambda to produce a value.
    return 0;
  });
  Sdk().Fire(sdk::Event::Exposure);
  // Handled on the camera's event dispatcher: wait for the last of the three.
  host.WaitForChanges("Gain=", 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // back() is not called on an empty list here, since the wait above has already seen a Gain
  // notification. The loop then allows up to 5 s for RealExposure to become the last of the
  // family.
  while (ExposureFamilyChanges().back().rfind("RealExposure=", 0) != 0 &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Exposure, then Gain, then RealExposure (reading Exposure also refreshes
  // RealExposure on the way, so that one appears more than once).
  const Lines changes = ExposureFamilyChanges();
  auto exposure = std::find(changes.begin(), changes.end(), "Exposure=5.0000");
  auto gain = std::find(changes.begin(), changes.end(), "Gain=400");
  ASSERT_NE(exposure, changes.end());
  ASSERT_NE(gain, changes.end());
  EXPECT_LT(exposure, gain);
  EXPECT_EQ(changes.back(), "RealExposure=5.0000");
  // Gain is expected exactly once, even though RealExposure may appear more than once.
  EXPECT_EQ(host.ChangeTexts("Gain="), Lines{"Gain=400"});
  EXPECT_GE(host.ExposureAnnouncements(), 1);

  // Clearing the host resets both the notifications and the announcement count, so the checks
  // below see only what the unknown event caused.
  host.Clear();
  Sdk().Fire(9);  // an event the camera does not know
  EXPECT_EQ(ExposureFamilyChanges(), Lines{});
  EXPECT_EQ(host.ExposureAnnouncements(), 0);
}

}  // namespace

}  // namespace qv
