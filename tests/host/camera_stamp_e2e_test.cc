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
  const char* name;  // the test's name
  const char* device;
  std::vector<std::pair<const char*, const char*>> settings;
};

// One process per model and setting, so a slow colour pipeline under a
// sanitizer holds up no other case.
class CameraStampTest : public InProcessModuleTest,
                        public ::testing::WithParamInterface<StampCase> {
 protected:
  // The camera holds its next frame back while its queue is full: a slow
  // (instrumented, busy) build pulling behind a fast model loses no frame,
  // so the counts run on by one.
  void SetUp() override {
    setenv("QUORVEX_SIM_CONFIG", R"({"waitForPull": true})", 1);
    InProcessModuleTest::SetUp();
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
    // The first frame of a colour camera builds its scene: seconds under a
    // sanitizer on a loaded machine.
    ImageFrame frame;
    PopResult popped;
    while ((popped = core.images().Pop(&frame, milliseconds(60000))) == PopResult::Frame)
      stamps.push_back(ReadCameraStamp(
          ImageView{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel}));
    EXPECT_EQ(popped, PopResult::Ended) << "no frame came for a minute";
    return stamps;
  }
};

TEST_P(CameraStampTest, CountsItsFramesInOrder) {
  const StampCase& c = GetParam();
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

INSTANTIATE_TEST_SUITE_P(
    EveryModelAndPixelType, CameraStampTest,
    ::testing::Values(StampCase{"M5", "Quorvex M5 Cool", {}},
                      StampCase{"M5Raw16", "Quorvex M5 Cool", {{"PixelType", "RAW16"}}},
                      StampCase{"M5FlippedNegative",
                                "Quorvex M5 Cool",
                                {{"FlipHorizontal", "ON"}, {"Negative", "ON"}}},
                      StampCase{"G3Binned", "Quorvex G3 GigE", {{"Binning", "2"}}},
                      StampCase{"C8", "Quorvex C8 ISP", {}},
                      StampCase{"C8Raw12", "Quorvex C8 ISP", {{"PixelType", "RAW12"}}},
                      StampCase{"C4", "Quorvex C4 HDR", {}}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return info.param.name; });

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
