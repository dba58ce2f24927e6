// The host reads back the count every simulated camera stamps into its
// frames, through the real module, whatever the model and pixel type; and it
// reads nothing from a picture that carries no stamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "host/core/device_session.h"
#include "host/core/host_core_impl.h"
#include "host/core/module_loader.h"
#include "host/io/camera_stamp.h"
#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

using std::chrono::milliseconds;

struct StampCase {
  const char* device;
  std::vector<std::pair<const char*, const char*>> settings;
};

class CameraStampTest : public MmgrHostTest {
 protected:
  void SetUp() override {
    MmgrHostTest::SetUp();
    if (IsSkipped()) return;
    setenv("HOME", scratch.c_str(), 1);
    std::string error;
    module = ModuleLoader::Open(ModulePathIn(QUORVEX_ADAPTER_DIR), &error);
    ASSERT_NE(module, nullptr) << error;
    ASSERT_FALSE(module->ListDevices().empty());  // a host lists before it creates
  }
  void TearDown() override {
    module.reset();
    MmgrHostTest::TearDown();
  }

  // The stamps of `count` sequence frames of a camera set as `c` asks.
  std::vector<std::optional<CameraStamp>> StampsOf(const StampCase& c, int count) {
    HostCoreImpl core{ImageBufferLimits{static_cast<unsigned>(count), 0}};
    std::string error;
    SessionOptions options;
    options.label = "Cam1";
    auto session = DeviceSession::Open(*module, c.device, &core, options, &error);
    EXPECT_NE(session, nullptr) << error;
    std::vector<std::optional<CameraStamp>> stamps;
    if (session == nullptr) return stamps;
    for (const auto& [name, value] : c.settings)
      EXPECT_EQ(session->device()->WriteProperty(name, value), 0) << name << "=" << value;
    EXPECT_EQ(session->camera()->StartSequence(count, 0.0, true), 0);
    ImageFrame frame;
    while (core.images().Pop(&frame, milliseconds(10000)) == PopResult::Frame)
      stamps.push_back(ReadCameraStamp(
          ImageView{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel}));
    return stamps;
  }

  std::unique_ptr<ModuleLoader> module;
};

TEST_F(CameraStampTest, EveryModelAndPixelTypeCountsItsFramesInOrder) {
  const StampCase cases[] = {
      {"Quorvex M5 Cool", {}},
      {"Quorvex M5 Cool", {{"PixelType", "RAW16"}}},
      {"Quorvex M5 Cool", {{"FlipHorizontal", "ON"}, {"Negative", "ON"}}},
      {"Quorvex G3 GigE", {{"Binning", "2"}}},
      {"Quorvex C8 ISP", {}},
      {"Quorvex C8 ISP", {{"PixelType", "RAW12"}}},
      {"Quorvex C4 HDR", {}},
  };
  for (const StampCase& c : cases) {
    SCOPED_TRACE(std::string(c.device) +
                 (c.settings.empty() ? "" : " " + std::string(c.settings[0].first)));
    const auto stamps = StampsOf(c, 4);
    ASSERT_EQ(stamps.size(), 4u);
    for (size_t i = 0; i < stamps.size(); ++i) {
      ASSERT_TRUE(stamps[i].has_value()) << "frame " << i;
      if (i > 0) {
        EXPECT_EQ(stamps[i]->frameNumber, stamps[i - 1]->frameNumber + 1);
      }
      EXPECT_FALSE(stamps[i]->timed) << "times are stamped only when the camera is set to";
    }
  }
}

TEST(CameraStampPictures, PicturesWithoutAStampReadAsNone) {
  const unsigned width = 1024, height = 8;
  std::vector<unsigned char> noise(width * height * 2);
  std::mt19937 random(7);
  for (auto& v : noise) v = static_cast<unsigned char>(random());
  std::vector<unsigned char> flat(width * height * 2, 0);
  std::vector<unsigned char> saturated(width * height * 2, 0xff);
  struct Case {
    const char* what;
    ImageView image;
  } cases[] = {
      {"noise, 16 bit", {noise.data(), width, height, 2}},
      {"noise, colour", {noise.data(), width / 2, height, 4}},
      {"black", {flat.data(), width, height, 2}},
      {"saturated", {saturated.data(), width, height, 1}},
      {"too narrow for a word", {flat.data(), 64, height, 1}},
      {"only the stamp's rows", {flat.data(), width, 2, 1}},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadCameraStamp(c.image).has_value()) << c.what;
}

}  // namespace
}  // namespace qv::host::e2e
