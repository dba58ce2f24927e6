// Output geometry, options, named values, I/O lines and corrections.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

// Size records a failed GetOutputSize without stopping the test, and returns the width and height
// as a pair.
class GeometryTest : public SimCameraTest {
 protected:
  std::pair<unsigned, unsigned> Size() {
    unsigned w = 0, h = 0;
    EXPECT_GE(cam->GetOutputSize(&w, &h), 0);
    return {w, h};
  }
};

// Each step below changes the size. Resolution 1 halves 2448 x 2048 to 1224 x 1024, a region
// replaces that size, 2x2 binning halves it, and 90 degrees swaps width and height, which 180
// degrees undoes.
TEST_F(GeometryTest, OutputSizeFollowsResolutionRegionBinningAndRotation) {
  using Size2 = std::pair<unsigned, unsigned>;
  EXPECT_EQ(Size(), Size2(2448, 2048));
  ASSERT_GE(cam->SetResolutionIndex(1), 0);
  EXPECT_EQ(Size(), Size2(1224, 1024));
  ASSERT_GE(cam->SetSensorRegion(100, 200, 640, 480), 0);
  EXPECT_EQ(Size(), Size2(640, 480));
  ASSERT_GE(cam->PutOption(sdk::Option::Binning, sdk::Binning::AverageBit | 2),
            0);  // 2x2, averaged
  EXPECT_EQ(Size(), Size2(320, 240));
  ASSERT_GE(cam->PutOption(sdk::Option::Rotation, 90), 0);
  EXPECT_EQ(Size(), Size2(240, 320));
  ASSERT_GE(cam->PutOption(sdk::Option::Rotation, 180), 0);
  EXPECT_EQ(Size(), Size2(320, 240));
  // An all-zero region clears the region, so the size returns to resolution 1's 1224 x 1024 halved
  // by the binning: 612 x 512.
  ASSERT_GE(cam->SetSensorRegion(0, 0, 0, 0), 0);
  EXPECT_EQ(Size(), Size2(612, 512));
  // A region that does not fit, odd or too small, is refused and changes nothing.
  EXPECT_LT(cam->SetSensorRegion(1000, 0, 640, 480), 0);
  EXPECT_LT(cam->SetSensorRegion(1, 0, 64, 64), 0);
  EXPECT_LT(cam->SetSensorRegion(0, 0, 8, 8), 0);
  EXPECT_LT(cam->PutOption(sdk::Option::Binning, 9), 0);
  EXPECT_LT(cam->PutOption(sdk::Option::Rotation, 45), 0);
  EXPECT_LT(cam->SetResolutionIndex(3), 0);
  EXPECT_EQ(Size(), Size2(612, 512));
  int numerator = 0, denominator = 0;
  // The integer quotient of the ratio for resolution 2 is 4, as in 2448 / 612.
  ASSERT_GE(cam->GetResolutionRatio(2, &numerator, &denominator), 0);
  EXPECT_EQ(numerator / denominator, 4);
}

// While streaming, any change to the output size returns WrongState. The averaging bit with the
// same factor 2, and a half turn, leave the size as it is and are accepted.
TEST_F(GeometryTest, GeometryIsFrozenWhileStreamingButAveragingAndHalfTurnsAreNot) {
  ASSERT_GE(cam->PutOption(sdk::Option::Binning, 2), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cam->SetResolutionIndex(1), sdk::Status::WrongState);
  EXPECT_EQ(cam->SetSensorRegion(0, 0, 256, 256), sdk::Status::WrongState);
  EXPECT_EQ(cam->PutOption(sdk::Option::Binning, 4), sdk::Status::WrongState);
  EXPECT_EQ(cam->PutOption(sdk::Option::Rotation, 90), sdk::Status::WrongState);
  EXPECT_GE(cam->PutOption(sdk::Option::Binning, sdk::Binning::AverageBit | 2), 0);
  EXPECT_GE(cam->PutOption(sdk::Option::Rotation, 180), 0);
  // A factory reset is refused while streaming, and geometry changes are accepted again once
  // streaming stops.
  EXPECT_EQ(cam->PutOption(sdk::Option::FactorySettings, 0), sdk::Status::WrongState);
  ASSERT_GE(cam->StopStreaming(0), 0);
  EXPECT_GE(cam->SetResolutionIndex(1), 0);
}

TEST_F(GeometryTest, OptionDefaultsRangesAndFactoryReset) {
  int v = 0;
  // TEC range packed: low half the minimum, high half the maximum, in tenths.
  ASSERT_GE(cam->GetOption(sdk::Option::TecTargetRange, &v), 0);
  EXPECT_EQ(static_cast<int16_t>(v & 0xFFFF), sdk::TecRange::DefaultLow);
  EXPECT_EQ(static_cast<int16_t>(static_cast<unsigned>(v) >> 16), sdk::TecRange::DefaultHigh);
  // Lanes: a count query, then one value per lane, then the current position.
  v = static_cast<int>(sdk::LaneQuery::Count);
  ASSERT_GE(cam->GetOption(sdk::Option::Lane, &v), 0);
  EXPECT_EQ(v, 4);
  std::vector<int> lanes;
  for (int i = 0; i < 4; ++i) {
    v = static_cast<int>(sdk::LaneQuery::Width | i);
    ASSERT_GE(cam->GetOption(sdk::Option::Lane, &v), 0);
    lanes.push_back(v);
  }
  EXPECT_EQ(lanes, (std::vector<int>{1, 2, 4, 8}));
  v = 0;
  ASSERT_GE(cam->GetOption(sdk::Option::Lane, &v), 0);
  EXPECT_EQ(v, 0);
  // A preset replaces a computed read-only value.
  ASSERT_EQ(Sim().SetOption("t-1", sdk::Option::TecTargetRange, sdk::PackRange(-200, 500)), 0);
  ASSERT_GE(cam->GetOption(sdk::Option::TecTargetRange, &v), 0);
  EXPECT_EQ(static_cast<int16_t>(v & 0xFFFF), -200);
  // Unknown and model-less options fail; read-only ones refuse writes.
  EXPECT_LT(cam->GetOption(999, &v), 0);
  EXPECT_LT(cam->GetOption(sdk::Option::HdrKB, &v), 0);  // HDR combination: not on this model
  EXPECT_LT(cam->PutOption(sdk::Option::TecTargetRange, 0), 0);
  // A write of 100 is refused while 40 is accepted below, so the limit lies between these values.
  EXPECT_LT(cam->PutOption(sdk::Option::AutoExposurePeak, 100), 0);
  // Factory reset restores what was changed.
  ASSERT_GE(cam->PutOption(sdk::Option::AutoExposurePeak, 40), 0);
  ASSERT_GE(cam->SetExposureTime(50000), 0);
  // The reset puts the peak back to 0 and the exposure back to 10000 us.
  ASSERT_GE(cam->PutOption(sdk::Option::FactorySettings, 0), 0);
  ASSERT_GE(cam->GetOption(sdk::Option::AutoExposurePeak, &v), 0);
  EXPECT_EQ(v, 0);
  unsigned us = 0;
  cam->GetExposureTime(&us);
  EXPECT_EQ(us, 10000u);
}

TEST_F(GeometryTest, RawFormatFollowsPixelFormatAndColour) {
  unsigned fourCC = 0, bits = 0;
  ASSERT_GE(cam->GetRawFormat(&fourCC, &bits), 0);
  // On the default mono camera the four-character code holds four 'Y' bytes and 8 bits per pixel;
  // RAW12 changes only the bit count.
  EXPECT_EQ(fourCC, 0x59595959u);  // YYYY
  EXPECT_EQ(bits, 8u);
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw12), 0);
  ASSERT_GE(cam->GetRawFormat(&fourCC, &bits), 0);
  EXPECT_EQ(bits, 12u);
  // Not offered by a mono camera.
  EXPECT_LT(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Rgb888), 0);
  OpenModel("Quorvex C8 ISP");
  ASSERT_GE(cam->GetRawFormat(&fourCC, &bits), 0);
  const char grbg[4] = {'G', 'R', 'B', 'G'};
  // The code's bytes are compared in memory order, so the colour model reports a GRBG Bayer order.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fourCC), 4), std::string(grbg, 4));
}

TEST_F(GeometryTest, GainModeHdrChangesThePixelFormatList) {
  OpenModel("Quorvex C4 HDR");
  // The list stops at count entries or at the first null name, whichever comes first.
  auto list = [&] {
    const char* names[128] = {};
    int count = 0;
    EXPECT_GE(cam->ListNamedValues("PixelFormat", &count, 0, names), 0);
    std::vector<std::string> out;
    for (int i = 0; i < count && names[i] != nullptr; ++i) out.push_back(names[i]);
    return out;
  };
  EXPECT_EQ(list(), (std::vector<std::string>{"RAW8", "RAW12"}));
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw12), 0);
  // GainMode 3 swaps the offered formats. RAW12 is not in the new list, so the selection falls
  // back to the list's first entry, and GainMode 4 is refused.
  ASSERT_GE(cam->SetNamedValue("GainMode", 3), 0);
  EXPECT_EQ(list(), (std::vector<std::string>{"RAW8", "RAW16", "HDR12HL"}));
  // RAW12 is not offered in HDR mode: the camera fell back to the first format.
  char text[128];
  ASSERT_GE(cam->GetNamedValueText("PixelFormat", text), 0);
  EXPECT_STREQ(text, "RAW8");
  EXPECT_LT(cam->SetNamedValue("GainMode", 4), 0);
  // Names are the SDK's own texts: the same pointers on every call.
  const char* a[128] = {};
  const char* b[128] = {};
  int n = 0;
  cam->ListNamedValues("PixelFormat", &n, 0, a);
  cam->ListNamedValues("PixelFormat", &n, 0, b);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[n], nullptr);
}

TEST_F(GeometryTest, IoLinesFollowTheModelAndCheckDirections) {
  int out = -1;
  ASSERT_GE(cam->IoControl(2, sdk::IoRequest::GetDirections, 0, &out), 0);
  EXPECT_EQ(out, sdk::IoDirection::Input | sdk::IoDirection::Output);  // GPIO
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::GetDirections, 0, &out), 0);
  EXPECT_EQ(out, sdk::IoDirection::Input);  // the opto-isolated input
  // A fixed-direction line cannot switch.
  EXPECT_LT(cam->IoControl(0, sdk::IoRequest::SetDirection, 1, nullptr), 0);
  ASSERT_GE(cam->IoControl(2, sdk::IoRequest::SetInputActivation, 1, nullptr), 0);
  ASSERT_GE(cam->IoControl(2, sdk::IoRequest::GetInputActivation, 0, &out), 0);
  EXPECT_EQ(out, 1);
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::GetInputActivation, 0, &out), 0);
  EXPECT_EQ(out, 0);  // settings are per line
  // Three lines on this model.
  EXPECT_LT(cam->IoControl(3, sdk::IoRequest::GetInputActivation, 0, &out), 0);
  EXPECT_LT(
      cam->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Last + 1, nullptr),
      0);
  // The counter value runs from 1 to 65535.
  EXPECT_LT(cam->IoControl(0, sdk::IoRequest::SetCounterValue, 0, nullptr), 0);
  // The colour model has no trigger-source control, so the same request fails there.
  OpenModel("Quorvex C8 ISP");
  EXPECT_LT(cam->IoControl(0, sdk::IoRequest::GetTriggerSource, 0, &out), 0);
}

// FFCStatus packs the frames asked for in bits 16 and up and the frames taken in bits 8 to 15,
// with the state in the low bits. Init with 3 gives 3 << 16; two frames give (2 << 8) | (3 << 16);
// the third frame gives state 2, and enabling gives 1.
TEST_F(GeometryTest, CorrectionBuildProgressesOverStreamedFrames) {
  int status = -1;
  ASSERT_GE(cam->GetNamedValue("FFCStatus", &status), 0);
  EXPECT_EQ(status, 0);
  ASSERT_GE(cam->SetNamedValue("FFCInit", 3), 0);
  ASSERT_GE(cam->GetNamedValue("FFCStatus", &status), 0);
  EXPECT_EQ(status, 3 << 16);  // 0 of 3 frames
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
  EventCounter events;
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback, nullptr,
                                &events),
            0);
  ASSERT_GE(cam->SetExposureTime(1000), 0);
  ASSERT_GE(cam->TriggerFrames(2), 0);
  // Each wait polls for up to 4000 x 5 ms, about 20 s, before the status is read.
  for (int i = 0; i < 4000 && events.frames < 2; ++i)  // generous: frames are made in full
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(cam->GetNamedValue("FFCStatus", &status), 0);
  EXPECT_EQ(status, (2 << 8) | (3 << 16));
  ASSERT_GE(cam->TriggerFrames(1), 0);
  for (int i = 0; i < 4000 && events.frames < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(cam->GetNamedValue("FFCStatus", &status), 0);
  EXPECT_EQ(status, 2);  // initialised
  ASSERT_GE(cam->SetNamedValue("FFCEnable", 1), 0);
  ASSERT_GE(cam->GetNamedValue("FFCStatus", &status), 0);
  EXPECT_EQ(status, 1);  // enabled
  cam->StopStreaming(0);
}

// Temperatures are in tenths of a degree: -100 is -10.0 C and 250 is 25.0 C. After 300 ms the
// sensor lies between its start and the target.
TEST_F(GeometryTest, TemperatureFollowsTheCoolerAndTheFanStopsIt) {
  auto temperature = [&] {
    short t = 0;
    EXPECT_GE(cam->GetTemperature(&t), 0);
    return t;
  };
  ASSERT_GE(cam->SetTecTarget(-100), 0);
  ASSERT_EQ(Sim().SetTemperature("t-1", 250), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const short cooled = temperature();
  EXPECT_LT(cooled, 250);  // toward -10.0 C
  EXPECT_GT(cooled, -100);
  // With the fan stopped, the cooler reads back as off, so a sensor set to -5.0 C warms back
  // toward ambient.
  ASSERT_GE(cam->SetFanSpeed(0), 0);  // without its fan the cooler switches off
  int tec = -1;
  ASSERT_GE(cam->GetOption(sdk::Option::Tec, &tec), 0);
  EXPECT_EQ(tec, 0);
  ASSERT_EQ(Sim().SetTemperature("t-1", -50), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(temperature(), -50);  // back toward ambient
  // A target of -60.0 C is refused.
  EXPECT_LT(cam->SetTecTarget(-600), 0);
  OpenModel("Quorvex C8 ISP");
  short t = 0;
  EXPECT_LT(cam->GetTemperature(&t), 0);  // no sensor on this model
}

TEST(SimSettingsFile, PersistedOnlyWhenConfigured) {
  char dir[] = "/tmp/qvsim-ini-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The open text names both the camera id and the settings file, which goes in a fresh temporary
  // directory.
  const std::string open = std::string("@p-1;ini=") + dir + "/Quorvex M5 Cool.ini";
  // A session resets the simulator and configures persistence. It reads the exposure before any
  // change, optionally writes exposure, peak and trigger mode, and returns the starting exposure
  // with the peak and mode read back.
  auto session = [&](bool persist, unsigned exposure) {
    Sim().Reset();
    const std::string json = std::string(R"({"persistSettings": )") + (persist ? "true" : "false") +
                             R"(, "cameras": [{"id": "p-1"}]})";
    EXPECT_EQ(Sim().Configure(json.c_str()), 0);
    SdkCamera* c = Sim().open(open.c_str());
    EXPECT_NE(c, nullptr);
    unsigned before = 0;
    c->GetExposureTime(&before);
    if (exposure != 0) {
      c->SetExposureTime(exposure);
      c->PutOption(sdk::Option::AutoExposurePeak, 33);
      // The trigger mode is not a saved setting.
      c->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software);
    }
    int peak = 0;
    c->GetOption(sdk::Option::AutoExposurePeak, &peak);
    int mode = -1;
    c->GetOption(sdk::Option::TriggerMode, &mode);
    c->Close();
    return std::make_tuple(before, peak, mode);
  };
  // Without persistence the next session starts at the default 10000 us; with it, exposure and
  // peak come back, while the trigger mode reads 0.
  session(false, 50000);
  EXPECT_EQ(std::get<0>(session(false, 0)), 10000u);  // nothing was saved
  session(true, 50000);
  const auto [exposure, peak, mode] = session(true, 0);
  EXPECT_EQ(exposure, 50000u);
  EXPECT_EQ(peak, 33);
  EXPECT_EQ(mode, 0);
  std::remove((std::string(dir) + "/Quorvex M5 Cool.ini").c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace simtest
