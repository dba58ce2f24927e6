// The image corrections correct the picture: each one, built from frames of
// the stream and enabled, removes the flaw of the sensor it is made for, and
// a stored correction of another geometry is left alone. The I/O frame
// counter counts the frames the camera makes.
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

constexpr unsigned kCounterRows = 2;  // the frame number's rows
constexpr double kBlack = 1024;       // ADU16, the models' black level
constexpr unsigned kFull16 = 65535;
constexpr int kBuildFrames = 4;
constexpr unsigned kSmallResolution = 2;  // 612 x 512 on the M5
constexpr int kLongExposureUs = 1000000;  // hot pixels stand out in a dark frame
constexpr int kDefectsOff = 0;
constexpr int kDefectsOn = (90 << 16) | 90;  // the factory thresholds, 0.90 each

struct Frame {
  unsigned width = 0, height = 0;
  std::vector<uint16_t> values;
  unsigned At(unsigned x, unsigned y) const { return values[static_cast<size_t>(y) * width + x]; }
  // The moving bar: full scale in every row.
  bool Bar(unsigned x) const {
    return At(x, kCounterRows) == kFull16 && At(x, height - 1) == kFull16;
  }
  // Mean of a box, bar columns and counter rows left out.
  double Mean(unsigned x0, unsigned y0, unsigned x1, unsigned y1) const {
    double sum = 0;
    size_t n = 0;
    for (unsigned y = std::max(y0, kCounterRows); y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x)
        if (!Bar(x)) sum += At(x, y), ++n;
    return sum / n;
  }
  // Pixels whose value passes `test`, bar columns and counter rows left out.
  template <typename Test>
  unsigned Count(Test test) const {
    unsigned n = 0;
    for (unsigned y = kCounterRows; y < height; ++y)
      for (unsigned x = 0; x < width; ++x)
        if (!Bar(x) && test(At(x, y))) ++n;
    return n;
  }
  // Standard deviation of the column means: the fixed pattern's signature.
  double ColumnSpread() const {
    std::vector<double> means;
    for (unsigned x = 0; x < width; ++x)
      if (!Bar(x)) means.push_back(Mean(x, 0, x + 1, height));
    double mean = 0, square = 0;
    for (double m : means) mean += m / means.size();
    for (double m : means) square += (m - mean) * (m - mean) / means.size();
    return std::sqrt(square);
  }
};

class CorrectionTest : public SimCameraTest {
 protected:
  void SetUp() override { ASSERT_NE(Sim().handle, nullptr); }

  // An M5 with the sensor model at RAW16, frames as fast as they are made,
  // software-triggered, the dynamic defect correction off.
  void Open(const char* scene, int exposureUs) {
    setenv("QUORVEX_SIM_PACING", "off", 1);
    OpenModel("Quorvex M5 Cool", std::string(R"(, "noise": true, "scene": ")") + scene + "\"");
    unsetenv("QUORVEX_SIM_PACING");
    ASSERT_GE(cam->PutOption(sdk::Option::Tec, 0), 0);  // the sensor stays at 25 degrees
    ASSERT_EQ(Sim().SetTemperature("t-1", 250), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw16), 0);
    ASSERT_GE(cam->SetResolutionIndex(kSmallResolution), 0);
    ASSERT_GE(cam->SetExposureTime(exposureUs), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::DefectThresholds, kDefectsOff), 0);
    Start();
  }
  void Start() {
    ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
    ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                  nullptr, &events),
              0);
  }
  Frame Snap() {
    Frame f;
    EXPECT_GE(cam->GetOutputSize(&f.width, &f.height), 0);
    f.values.resize(static_cast<size_t>(f.width) * f.height);
    EXPECT_GE(cam->TriggerFrames(1), 0);
    EXPECT_EQ(cam->PullFrame(20000, f.values.data(), 16, -1, nullptr), 0);
    return f;
  }
  // Builds the correction `prefix` ("DFC", "FFC", "FPNC") from the next
  // frames and enables it.
  void BuildAndEnable(const std::string& prefix) {
    ASSERT_GE(cam->SetNamedValue((prefix + "Init").c_str(), kBuildFrames), 0);
    for (int i = 0; i < kBuildFrames; ++i) Snap();
    int status = 0;
    ASSERT_GE(cam->GetNamedValue((prefix + "Status").c_str(), &status), 0);
    ASSERT_EQ(status & sdk::CorrectionStatus::StateMask, sdk::CorrectionStatus::Initialised);
    ASSERT_GE(cam->SetNamedValue((prefix + "Enable").c_str(), 1), 0);
  }
  EventCounter events;
};

// Hot pixels have 3200 e- or more in a second; 8000 ADU16 are 1300 e-.
bool Hot(unsigned v) { return v > kBlack + 8000; }

// The dark field removes the hot pixels and the dark offset of a dark frame;
// built for another resolution, it is not applied.
TEST_F(CorrectionTest, DarkFieldRemovesHotPixelsAndDarkOffset) {
  Open("dark", kLongExposureUs);
  const Frame before = Snap();
  BuildAndEnable("DFC");
  const Frame after = Snap();
  const unsigned w = before.width, h = before.height;
  EXPECT_GT(before.Count(Hot), 0u);
  EXPECT_GT(before.Mean(0, 0, w, h), kBlack + 30);  // 8 e-/s for a second
  EXPECT_EQ(after.Count(Hot), 0u);
  EXPECT_NEAR(after.Mean(0, 0, w, h), kBlack, 5.0);

  cam->StopStreaming(0);
  ASSERT_GE(cam->SetResolutionIndex(kSmallResolution - 1), 0);
  Start();
  EXPECT_GT(Snap().Count(Hot), 0u);  // the stored dark frame is of 612 x 512
}

// The flat field takes the vignetting out: the corners, a third darker
// without it, are as bright as the centre.
TEST_F(CorrectionTest, FlatFieldRemovesVignetting) {
  Open("flat", 10000);
  auto cornerToCentre = [](const Frame& f) {
    const unsigned w = f.width, h = f.height, box = 16;
    const double corner = f.Mean(w - box - 2, h - box - 2, w - 2, h - 2) - kBlack;
    const double centre =
        f.Mean(w / 2 - box / 2, h / 2 - box / 2, w / 2 + box / 2, h / 2 + box / 2);
    return corner / (centre - kBlack);
  };
  const double before = cornerToCentre(Snap());
  BuildAndEnable("FFC");
  const double after = cornerToCentre(Snap());
  EXPECT_LT(before, 0.8);
  EXPECT_NEAR(after, 1.0, 0.03);
}

// The fixed-pattern correction removes the column offsets: the column means
// of a dark frame no longer scatter.
TEST_F(CorrectionTest, FixedPatternRemovesColumnOffsets) {
  Open("dark", 10000);
  const double before = Snap().ColumnSpread();
  BuildAndEnable("FPNC");
  const double after = Snap().ColumnSpread();
  EXPECT_GT(before, 30.0);  // 48 ADU16 rms
  EXPECT_LT(after, before / 5);
}

// The dynamic defect correction replaces hot pixels of a dark frame and
// dead pixels of a flat one by their neighbours; a threshold of 0 is off.
TEST_F(CorrectionTest, DefectCorrectionReplacesHotAndDeadPixels) {
  struct Case {
    const char* scene;
    int exposureUs;
    bool (*defect)(unsigned);
  };
  const Case cases[] = {
      {"dark", kLongExposureUs, Hot},
      {"flat", 10000, [](unsigned v) { return v < kBlack + 5000; }},  // the field is 20000 above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Open(c.scene, c.exposureUs);
    const unsigned before = Snap().Count(c.defect);
    ASSERT_GE(cam->PutOption(sdk::Option::DefectThresholds, kDefectsOn), 0);
    const unsigned after = Snap().Count(c.defect);
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, 0u);
    cam->StopStreaming(0);
  }
}

// Request 23 reads the frames made since the last reset (request 24).
TEST_F(CorrectionTest, FrameCounterCountsFrames) {
  Open("dark", 1000);
  int value = 0;
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::ResetCounter, 0, &value), 0);
  for (int i = 0; i < 3; ++i) Snap();
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::GetCounter, 0, &value), 0);
  EXPECT_EQ(value, 3);
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::ResetCounter, 0, &value), 0);
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::GetCounter, 0, &value), 0);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace simtest
