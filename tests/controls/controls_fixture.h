// A Camera linked directly against the camera library, initialised on a
// FakeSdkCamera of the fake SDK library (tests/support/fake_sdk.h),
// with a host core that records property notifications and exposure
// announcements. Each test gets a fresh camera id, so the process-wide table
// of open SDK cameras never hands one test's SDK camera to another.
//
// Drive the camera as the host does: Write(name, text), Read(name), Snap().
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "tests/support/fake_sdk.h"
#include "tests/support/recording_host.h"

namespace qv {

using test::Bit;
using test::FakeSdkCamera;

// A colour CMOS model with two resolutions, I/O lines and the common
// optional features; tests change bits and SDK values before Start().
inline SdkModel DefaultModel() {
  return test::FakeModel(
      {"Test C1",
       Bit(SdkCapability::Cmos) | Bit(SdkCapability::ConversionGain) |
           Bit(SdkCapability::TemperatureSensor) | Bit(SdkCapability::Fan) |
           Bit(SdkCapability::Cooler) | Bit(SdkCapability::Heater) | Bit(SdkCapability::LowNoise) |
           Bit(SdkCapability::FrameRateControl),
       4, 3, 2.4f, {1920, 1080}});
}

// The SDK values that make the gated properties exist.
inline void DefaultSdkValues(FakeSdkCamera::State& s) {
  s.rawFourCC = 0x59595959;  // "YYYY"
  namespace opt = sdk::Option;
  s.options = {{opt::Tec, 0},
               {opt::ToneMapping, 0},
               {opt::AutoExposurePolicy, sdk::ExposurePolicy::ExposurePreferred},
               {opt::Binning, 1},
               {opt::Rotation, 0},
               {opt::ConversionGain, 0},
               {opt::PixelFormat, sdk::Format::Raw8},
               {opt::Sharpening, 0},
               {opt::TecPower, 30},
               {opt::TecPowerMax, 120},
               {opt::FrameRateMax, 300},
               {opt::FrameRate, 250},
               {opt::Bandwidth, 100},
               {opt::Denoise, 0},
               {opt::HeaterMax, 3},
               {opt::Heater, 0},
               {opt::LowNoise, 0},
               {opt::GlobalReset, 0},
               {opt::AutoExposurePeak, 0},
               {opt::AntiShutterEffect, 0},
               {opt::DefectThresholds, (90 << 16) | 90},
               {opt::HdrKB, 0},
               {opt::HdrThreshold, 0},
               {opt::LowPower, 0},
               {opt::ReadoutMode, 0},
               {opt::WhiteBalanceInterval, 0},
               {opt::CorrelatedDoubleSampling, 0},
               {opt::MechanicalShutter, 0},
               {opt::VoltageBias, 0},
               {opt::VoltageBiasRange, sdk::PackRange(0, 100)},
               {opt::AntiBlooming, 0},
               {opt::AntiBloomingMax, 10}};
  s.named = {{"GainMode", 0},  {"FFCStatus", 0}, {"DFCStatus", 0}, {"FPNCStatus", 0},
             {"FFCEnable", 0}, {"DFCEnable", 0}, {"FPNCEnable", 0}};
  s.parameters = {{"AwbInterval", 1000}, {"AwbOff", 0}};
  s.capabilities = {{"issupportgain", 1}, {"supportbandwidth", 1}, {"maxCDS", 3}};
  for (unsigned line = 0; line < 4; ++line) {
    s.io[{line, sdk::IoRequest::GetDirections}] =
        sdk::IoDirection::Input | sdk::IoDirection::Output;
  }
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk.model = DefaultModel();
    sdk.prepare = DefaultSdkValues;
    sdk.Install("controls-");
  }
  void TearDown() override {
    if (camera) {
      camera->Shutdown();
      camera.reset();
    }
    sdk.Uninstall();
  }

  // Initialises the camera; extra runs after the default SDK values.
  void Start(std::function<void(FakeSdkCamera::State&)> extra = nullptr) {
    if (extra) {
      sdk.prepare = [extra](FakeSdkCamera::State& s) {
        DefaultSdkValues(s);
        extra(s);
      };
    }
    camera = std::make_unique<Camera>("Cam", sdk.library);
    camera->SetCallback(&host);
    ASSERT_EQ(camera->Initialize(), 0);
    Sdk().ClearLog();
    host.Clear();
  }
  FakeSdkCamera& Sdk() { return sdk.Camera(sdk.opened.size() - 1); }
  template <class F>
  auto State(F f) {
    return Sdk().With(f);
  }
  int Option(unsigned option) {
    return State([option](FakeSdkCamera::State& s) { return s.options[option]; });
  }
  void SetOption(unsigned option, int value) {
    State([=](FakeSdkCamera::State& s) { return s.options[option] = value; });
  }

  int Write(const char* name, const std::string& value) {
    return camera->WriteProperty(name, value.c_str());
  }
  std::string Read(const char* name) {
    char buffer[HostStringLimit] = {};
    EXPECT_EQ(camera->ReadProperty(name, buffer), 0) << name;
    return buffer;
  }
  bool Exists(const char* name) { return camera->PropertyExists(name); }

  // Takes one image and reports its shape as "width x height x bytes".
  std::string Snap() {
    EXPECT_EQ(camera->CaptureImage(), 0);
    return std::to_string(camera->ImageWidth()) + " x " + std::to_string(camera->ImageHeight()) +
           " x " + std::to_string(camera->ImageBytesPerPixel());
  }
  // Runs a continuous sequence (frames never come, so it stays waiting)
  // around body.
  void WhileSequenceRuns(const std::function<void()>& body) {
    ASSERT_EQ(camera->StartContinuousSequence(0.0), 0);
    ASSERT_TRUE(camera->IsSequenceRunning());
    body();
    camera->StopSequence();
  }

  test::FakeSdk sdk;
  test::RecordingHost host;
  std::unique_ptr<Camera> camera;
};

using Lines = std::vector<std::string>;

}  // namespace qv
