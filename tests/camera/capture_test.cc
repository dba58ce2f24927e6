// Single captures and the frame buffer: pixel-format classes, the deadline
// formula, the ready-frame event that beats the wait, pull failures, and the
// frame buffer's growth rule.
#include <chrono>

#include "tests/camera/camera_fixture.h"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

class CaptureTest : public CameraFixture {};

// "SnapStat": the frames the camera pulled successfully.
std::string SnapStat(Camera& camera) {
  char value[HostStringLimit] = {};
  EXPECT_EQ(camera.ReadProperty("SnapStat", value), 0);
  return value;
}

TEST(SnapTimeLimit, TwoPercentOverTheExposurePlusFourSeconds) {
  const struct {
    uint32_t exposureUs, limitMs;
  } cases[] = {
      {10000, 4010}, {100000, 4102}, {999, 4000}, {0, 4000}, {1000, 4001}, {4000000000u, 4084000},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapTimeLimitMs(c.exposureUs), c.limitMs) << c.exposureUs;
}

TEST_F(CaptureTest, EachPixelFormatClassGetsItsBytesBitsAndComponents) {
  const struct {
    bool monochrome;
    int format;  // the pixel-format option; -1: the read fails
    unsigned bytes, bits, components;
  } cases[] = {
      {true, sdk::Format::Raw8, 1, 8, 1},
      {true, sdk::Format::Raw12, 2, 16, 1},
      {true, sdk::Format::Hdr12HL, 2, 16, 1},  // counts as 16 bits
      {false, sdk::Format::Rgb888, 4, 32, 4},
      {false, sdk::Format::Raw12, 8, 64, 4},
      {false, sdk::PixelFormatCount, 4, 32, 4},  // past the table: the 8-bit fallback
      {true, -7, 1, 8, 1},                       // negative: the 8-bit fallback
      {true, -1, 1, 8, 1},                       // failed read
  };
  for (const auto& c : cases) {
    sdk.model = MakeModel(c.monochrome ? Bit(SdkCapability::Monochrome) : 0);
    const int format = c.format;
    Prepare([format](FakeSdkCamera::State& s) {
      if (format != -1) s.options[sdk::Option::PixelFormat] = format;
    });
    Camera& camera = NewCamera();
    ASSERT_EQ(camera.Initialize(), 0);
    FakeSdkCamera& fake = *sdk.opened.back();
    ASSERT_EQ(camera.CaptureImage(), 0);
    EXPECT_EQ(camera.ImageBytesPerPixel(), c.bytes) << c.format;
    const auto [bits, buffer] = fake.With(
        [](FakeSdkCamera::State& s) { return std::pair(s.lastBitsPerPixel, s.lastBuffer); });
    EXPECT_EQ(bits, static_cast<int>(c.bits)) << c.format;
    EXPECT_EQ(buffer, camera.ImagePixels());
    EXPECT_EQ(camera.ComponentCount(), c.components);
    EXPECT_EQ(camera.ImageBufferSize(), 64 * 32 * static_cast<long>(c.bytes));
    camera.Shutdown();
  }
}

TEST_F(CaptureTest, AFrameReadyBeforeTheWaitIsNotLost) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(camera.CaptureImage(), 0);
  // A lost wake-up would have waited out the snap's whole time limit.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(SnapTimeLimitMs(0)));
  EXPECT_EQ(SnapStat(camera), "1");
}

TEST_F(CaptureTest, AFailingPullEndsTheSnapAtOnceWithoutCounting) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  Sdk().With([](FakeSdkCamera::State& s) { return s.pullAnswer = -3; });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(camera.CaptureImage(), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(SnapTimeLimitMs(0)));
  EXPECT_EQ(SnapStat(camera), "0");
}

TEST(FrameBufferTest, ShrinkingKeepsTheArrayAndGrowingPastTheShrunkenSizeReplacesIt) {
  FrameBuffer buffer;
  ASSERT_TRUE(buffer.Fit(100, 100, 2));
  const uint8_t* first = buffer.pixels.get();
  ASSERT_TRUE(buffer.Fit(10, 10, 2));
  EXPECT_EQ(buffer.pixels.get(), first);
  EXPECT_EQ(buffer.Size(), 200u);
  ASSERT_TRUE(buffer.Fit(20, 20, 2));  // more than 10 x 10: a new array
  EXPECT_EQ(buffer.Size(), 800u);
  EXPECT_NE(buffer.pixels, nullptr);
}

TEST_F(CaptureTest, SetExposureWithTheSameWholeMicrosecondsDoesNothing) {
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  camera.SetExposure(10.0004);  // 10000.4 us truncates to the current 10000
  EXPECT_EQ(Sdk().Calls("SetExposureTime"), 0);
  camera.SetExposure(12.5);
  EXPECT_EQ(Sdk().Calls("SetExposureTime"), 1);
  EXPECT_EQ(Sdk().With([](FakeSdkCamera::State& s) { return s.exposureUs; }), 12500u);
}

}  // namespace

}  // namespace qv
