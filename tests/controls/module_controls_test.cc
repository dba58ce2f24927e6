// The feature handlers as the host reaches them: the built module loaded with
// the host's loader, the simulated SDK next to it, the default simulated
// cameras ("Quorvex M5 Cool": mono, 3 I/O lines; "Quorvex C4 HDR": colour,
// HDR gain mode, 2688 x 1520). Every case runs in its own process (one CTest
// entry per case): the module pins itself and keeps its SDK binding.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/module_loader.h"
#include "interface/host_core.h"
#include "interface/mm_device.h"
#include "interface/sdk_vocabulary.h"
#include "tests/support/built_module.h"
#include "tests/support/recording_host.h"

namespace {

using Lines = std::vector<std::string>;

class ModuleControls : public ::testing::Test, protected qv::test::BuiltModule {
 protected:
  void SetUp() override { Load(); }
  void TearDown() override {
    if (camera != nullptr) loader->exports().deleteDevice(camera);
  }
  void Open(const char* model) {
    camera = static_cast<MM::Camera*>(loader->exports().createDevice(model));
    ASSERT_NE(camera, nullptr);
    camera->SetCallback(&host);
    ASSERT_EQ(camera->Initialize(), 0);
    sim.ClearCallLog();
  }
  // The SDK calls since the last clear that begin with one of prefixes.
  Lines Calls(const std::vector<std::string>& prefixes) {
    Lines picked;
    for (const std::string& line : sim.CallLines(nullptr)) {
      for (const std::string& p : prefixes) {
        if (line.rfind(p, 0) == 0) {
          picked.push_back(line);
          break;
        }
      }
    }
    return picked;
  }
  int Write(const char* name, const char* value) { return camera->WriteProperty(name, value); }
  std::string Read(const char* name) {
    char buffer[HostStringLimit] = {};
    EXPECT_EQ(camera->ReadProperty(name, buffer), 0) << name;
    return buffer;
  }
  std::string Snap() {
    EXPECT_EQ(camera->CaptureImage(), 0);
    return std::to_string(camera->ImageWidth()) + " x " + std::to_string(camera->ImageHeight()) +
           " x " + std::to_string(camera->ImageBytesPerPixel());
  }

  qv::test::RecordingHost host;
  MM::Camera* camera = nullptr;
};

TEST_F(ModuleControls, GeometryChangesShapeTheSnappedFrame) {
  Open("Quorvex C4 HDR");
  EXPECT_EQ(Snap(), "2688 x 1520 x 4");
  EXPECT_EQ(Write("Binning", "2"), 0);
  EXPECT_EQ(Snap(), "1344 x 760 x 4");
  EXPECT_EQ(Write("Rotate", "90"), 0);
  EXPECT_EQ(Snap(), "760 x 1344 x 4");
  EXPECT_EQ(Write("PixelType", "RAW12"), 0);
  EXPECT_EQ(Snap(), "760 x 1344 x 8");
  EXPECT_EQ(Write("Rotate", "0"), 0);
  EXPECT_EQ(Write("Resolution", "1344 x 760"), 0);
  EXPECT_EQ(Snap(), "672 x 380 x 8");
  EXPECT_EQ(Write("FactorySettings", "Load"), 0);
  EXPECT_EQ(Snap(), "2688 x 1520 x 4");
  EXPECT_EQ(Read("PixelType"), "RAW8");
  EXPECT_EQ(Read("Binning"), "1");
}

// A flipped region reaching past the sensor reaches the SDK pulled back onto
// the sensor, not as a wrapped-around offset.
TEST_F(ModuleControls, FlippedRegionPastTheSensorStaysOnIt) {
  Open("Quorvex C4 HDR");
  ASSERT_EQ(Write("FlipVertical", "ON"), 0);
  ASSERT_EQ(Write("FlipHorizontal", "ON"), 0);
  sim.ClearCallLog();
  EXPECT_EQ(camera->SetRegion(2600, 1500, 200, 100), 0);
  EXPECT_EQ(Calls({"SetSensorRegion("}), Lines{"SetSensorRegion(0,0,200,100)"});
  EXPECT_EQ(Snap(), "200 x 100 x 4");
  EXPECT_EQ(camera->SetRegion(100, 100, 200, 100), 0);
  EXPECT_EQ(Calls({"SetSensorRegion("}).back(), "SetSensorRegion(2388,1320,200,100)");
  EXPECT_EQ(camera->ClearRegion(), 0);
  EXPECT_EQ(Snap(), "2688 x 1520 x 4");
}

TEST_F(ModuleControls, HdrGainModeOffersItsPixelTypes) {
  Open("Quorvex C4 HDR");
  ASSERT_EQ(Write("PixelType", "RAW12"), 0);
  EXPECT_EQ(Write("GainMode", "High Dynamic Range (HDR)"), 0);
  std::vector<std::string> allowed;
  for (unsigned i = 0; i < camera->AllowedValueCount("PixelType"); ++i) {
    char value[HostStringLimit] = {};
    camera->AllowedValueAt("PixelType", i, value);
    allowed.emplace_back(value);
  }
  EXPECT_EQ(allowed, (Lines{"HDR12HL", "RAW16", "RAW8"}));
  const std::string type = Read("PixelType");
  EXPECT_NE(type, "RAW12");
  EXPECT_EQ(Write("PixelType", "HDR12HL"), 0);
  EXPECT_EQ(Snap(), "2688 x 1520 x 8");
  EXPECT_EQ(Write("GainMode", "Sensitive"), 0);
  EXPECT_EQ(camera->AllowedValueCount("PixelType"), 2u);
}

TEST_F(ModuleControls, WhiteBalanceOnceAndTheGainEvent) {
  Open("Quorvex C4 HDR");
  EXPECT_EQ(Write("AutoWhiteBalance", "Once"), 0);
  EXPECT_EQ(Calls({"PutOption(108", "WhiteBalanceOnce", "SetParameter("}),
            (Lines{"PutOption(108,0)", "WhiteBalanceOnce()", "SetParameter(AwbOff,1)"}));
  EXPECT_EQ(Read("AutoWhiteBalance"), "Off");
  auto fireEvent = sim.FireEvent;
  ASSERT_EQ(fireEvent(nullptr, qv::sdk::Event::WhiteBalance), 0);
  // The gains reach the host from the camera's event dispatcher, shortly after.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host.ChangeTexts("WhiteBalance").size() < 3u && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(host.ChangeTexts("WhiteBalance").size(), 3u);
}

TEST_F(ModuleControls, SelectedLineAddressesTheIoWrites) {
  Open("Quorvex M5 Cool");
  ASSERT_EQ(Write("IO:Line Select", "GPIO0"), 0);
  EXPECT_EQ(Write("IO:Input Activation", "Falling edge"), 0);
  int value = -1;
  sim.GetIo(nullptr, 2, qv::sdk::IoRequest::GetInputActivation, &value);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Read("IO:Input Activation"), "Falling edge");
  ASSERT_EQ(Write("IO:Line Select", "Isolated input"), 0);
  EXPECT_EQ(Read("IO:GPIO Mode"), "Input");  // line 0 is input only
}

}  // namespace
