// The picture as a real sensor would give it: flips mirror the readout,
// frames carry noise that grows with the signal as photon statistics say,
// dark frames follow exposure and temperature, scenes are what they say,
// and pacing off makes frames as fast as they can be computed.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

constexpr unsigned kCounterRows = 2;
const char* const kModels[] = {"Quorvex M5 Cool", "Quorvex C8 ISP", "Quorvex G3 GigE",
                               "Quorvex C4 HDR"};

struct Frame {
  unsigned width = 0, height = 0, components = 1;
  std::vector<uint16_t> values;
  unsigned At(unsigned x, unsigned y, unsigned c = 0) const {
    return values[(static_cast<size_t>(y) * width + x) * components + c];
  }
};

int GetState(const char* name) {
  static auto get = Sim().GetState;
  int v = -1;
  EXPECT_EQ(get("t-1", name, &v), 0) << name;
  return v;
}

class PhysicsTest : public SimCameraTest {
 protected:
  void SetUp() override {
    ASSERT_NE(Sim().handle, nullptr);
    Sim().Reset();
  }

  // A camera with the sensor model; `members` are more fields of its entry.
  // Frames as fast as they can be made (long exposures take no time).
  void OpenNoisy(const std::string& model, const std::string& members = "") {
    setenv("QUORVEX_SIM_PACING", "off", 1);
    OpenModel(model, R"(, "noise": true)" + members);
    unsetenv("QUORVEX_SIM_PACING");
  }
  void Stream(int mode) {
    ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, mode), 0);
    ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                  nullptr, &events),
              0);
  }
  // One software-triggered frame, 16 bits per component.
  Frame Snap() {
    Frame f;
    const bool mono = IsMono();
    f.components = mono ? 1 : 4;
    EXPECT_GE(cam->GetOutputSize(&f.width, &f.height), 0);
    Stream(sdk::TriggerMode::Software);
    EXPECT_GE(cam->TriggerFrames(1), 0);
    f.values.resize(static_cast<size_t>(f.width) * f.height * f.components);
    EXPECT_EQ(cam->PullFrame(10000, f.values.data(), mono ? 16 : 64, -1, nullptr), 0);
    cam->StopStreaming(0);
    return f;
  }
  bool IsMono() {
    unsigned fourcc = 0, bits = 0;
    cam->GetRawFormat(&fourcc, &bits);
    return fourcc == ('Y' | 'Y' << 8 | 'Y' << 16 | 'Y' << 24);
  }
  EventCounter events;
};

// ---- geometry ----

bool IsBar(const Frame& f, unsigned x) {
  for (unsigned y = kCounterRows; y < f.height; ++y)
    if (f.At(x, y) != f.At(x, kCounterRows)) return false;
  return f.At(x, kCounterRows) >= 255;
}

struct FlipCase {
  const char* what;
  int binning, rotation;
  bool hflip, vflip, region;
};

class FlipTest : public PhysicsTest,
                 public ::testing::WithParamInterface<std::tuple<const char*, FlipCase>> {};

// The flipped frame is the unflipped one mirrored (in the delivered frame a
// sensor-horizontal flip is vertical after a quarter turn); a region is cut
// in sensor coordinates, before the readout is mirrored.
TEST_P(FlipTest, FlipMirrorsTheDeliveredFrame) {
  const auto& [model, c] = GetParam();
  OpenModel(model);
  const unsigned last = cam->GetModelRecord()->resolutionCount - 1;
  ASSERT_GE(cam->SetResolutionIndex(last), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::Binning, c.binning), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::Rotation, c.rotation), 0);
  ASSERT_GE(cam->SetHorizontalFlip(c.hflip), 0);
  ASSERT_GE(cam->SetVerticalFlip(c.vflip), 0);
  const Frame full = Snap();  // flipped, no region
  ASSERT_GE(cam->SetHorizontalFlip(0), 0);
  ASSERT_GE(cam->SetVerticalFlip(0), 0);
  const Frame plain = Snap();
  unsigned offsetX = 0, offsetY = 0;
  Frame flipped = full;
  if (c.region) {
    ASSERT_GE(cam->SetHorizontalFlip(c.hflip), 0);
    ASSERT_GE(cam->SetVerticalFlip(c.vflip), 0);
    ASSERT_GE(cam->SetSensorRegion(64, 32, 128, 96), 0);
    flipped = Snap();
    // The sensor's region, binned, lies mirrored in the flipped readout,
    // which is rotated like the frame.
    const unsigned f = c.binning, w = 128 / f, h = 96 / f;
    const unsigned sw = c.rotation % 180 ? full.height : full.width;
    const unsigned sh = c.rotation % 180 ? full.width : full.height;
    const unsigned x = c.hflip ? sw - 64 / f - w : 64 / f;
    const unsigned y = c.vflip ? sh - 32 / f - h : 32 / f;
    switch (c.rotation) {
      case 90:
        offsetX = sh - y - h;
        offsetY = x;
        break;
      case 180:
        offsetX = sw - x - w;
        offsetY = sh - y - h;
        break;
      case 270:
        offsetX = y;
        offsetY = sw - x - w;
        break;
      default:
        offsetX = x;
        offsetY = y;
    }
  }
  const bool swap = c.rotation % 180 != 0;
  const bool mirrorX = swap ? c.vflip : c.hflip, mirrorY = swap ? c.hflip : c.vflip;
  unsigned compared = 0, differing = 0;
  for (unsigned y = kCounterRows; y < flipped.height; ++y)
    for (unsigned x = 0; x < flipped.width; ++x) {
      const unsigned fx = offsetX + x, fy = offsetY + y;  // in the flipped full frame
      const unsigned px = mirrorX ? plain.width - 1 - fx : fx;
      const unsigned py = mirrorY ? plain.height - 1 - fy : fy;
      if (fy < kCounterRows || py < kCounterRows || IsBar(flipped, x) || IsBar(plain, px) ||
          IsBar(full, fx))
        continue;
      for (unsigned k = 0; k < flipped.components; ++k) {
        ++compared;
        if (flipped.At(x, y, k) != plain.At(px, py, k) && ++differing <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << flipped.At(x, y, k) << " vs "
                        << plain.At(px, py, k);
      }
    }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(compared, flipped.width * (flipped.height - kCounterRows) / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, FlipTest,
    ::testing::Combine(
        ::testing::ValuesIn(kModels),
        ::testing::Values(FlipCase{"horizontal", 1, 0, true, false, false},
                          FlipCase{"vertical", 1, 0, false, true, false},
                          FlipCase{"both binned", 2, 0, true, true, false},
                          FlipCase{"horizontal rotated 90", 1, 90, true, false, false},
                          FlipCase{"vertical rotated 270", 1, 270, false, true, false},
                          FlipCase{"horizontal region", 1, 0, true, false, true},
                          FlipCase{"both region rotated 90", 2, 90, true, true, true})),
    [](const auto& test) {
      return TestNameOf(std::string(std::get<0>(test.param)) + "_" + std::get<1>(test.param).what);
    });

// A quarter turn clockwise puts the readout's left column on the top row.
TEST_F(PhysicsTest, RotationTurnsThePicture) {
  OpenModel("Quorvex C8 ISP");
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  const Frame plain = Snap();
  ASSERT_GE(cam->PutOption(sdk::Option::Rotation, 90), 0);
  const Frame turned = Snap();
  ASSERT_EQ(turned.width, plain.height);
  ASSERT_EQ(turned.height, plain.width);
  // The red square (top left of the readout) is now top right; blue (bottom left) top left.
  const unsigned s = std::min(plain.width, plain.height) / 8, m = s / 2 + s / 2;
  EXPECT_GT(turned.At(turned.width - 1 - m, m + 4, 2), 200u);  // red
  EXPECT_LT(turned.At(turned.width - 1 - m, m + 4, 0), 50u);
  EXPECT_GT(turned.At(m + 4, m + 4, 0), 200u);  // blue
  EXPECT_LT(turned.At(m + 4, m + 4, 2), 50u);
}

// ---- noise ----

// Mean and temporal variance (half the variance of the difference of two
// frames) of component c over the frame's centre, in the format's steps.
struct Stats {
  double mean, variance;
};
Stats CentreStats(const Frame& a, const Frame& b, unsigned c) {
  const unsigned x0 = a.width * 3 / 8, x1 = a.width * 5 / 8;
  const unsigned y0 = a.height * 3 / 8, y1 = a.height * 5 / 8;
  double sum = 0, sumD = 0, sumD2 = 0;
  size_t n = 0;
  for (unsigned y = y0; y < y1; ++y)
    for (unsigned x = x0; x < x1; ++x) {
      if (IsBar(a, x) || IsBar(b, x)) continue;
      const double va = a.At(x, y, c), vb = b.At(x, y, c), d = va - vb;
      sum += va + vb;
      sumD += d;
      sumD2 += d * d;
      ++n;
    }
  const double meanD = sumD / n;
  return {sum / (2.0 * n), (sumD2 / n - meanD * meanD) / 2.0};
}

class NoiseTest : public PhysicsTest, public ::testing::WithParamInterface<const char*> {};

// Photon transfer: on a flat field the temporal variance grows linearly with
// the mean, with slope 1 / (electrons per step).
TEST_P(NoiseTest, VarianceGrowsWithTheMeanAtTheInverseGain) {
  OpenNoisy(GetParam(), R"(, "scene": "flat")");
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw12), 0);
  ASSERT_GE(cam->SetResolutionIndex(1), 0);
  const unsigned c = IsMono() ? 0 : 1;
  std::vector<Stats> points;
  for (unsigned exposureUs : {1000u, 3000u, 6000u, 9000u}) {
    ASSERT_GE(cam->SetExposureTime(exposureUs), 0);
    const Frame a = Snap(), b = Snap();
    points.push_back(CentreStats(a, b, c));
    EXPECT_GT(points.back().variance, 0.0);
  }
  // Least-squares slope of variance over mean.
  double mx = 0, my = 0;
  for (const Stats& p : points) mx += p.mean / points.size(), my += p.variance / points.size();
  double sxy = 0, sxx = 0;
  for (const Stats& p : points)
    sxy += (p.mean - mx) * (p.variance - my), sxx += (p.mean - mx) * (p.mean - mx);
  const double slope = sxy / sxx;
  const double perStep = GetState("electronsPerAdu") / 1000.0;
  EXPECT_NEAR(slope * perStep, 1.0, 0.2) << "slope " << slope << ", e-/step " << perStep;
}

// A dark frame holds black level, dark current and hot pixels: its mean rises
// with exposure and falls as the sensor cools.
TEST_P(NoiseTest, DarkFrameFollowsExposureAndTemperature) {
  OpenNoisy(GetParam(), R"(, "scene": "dark")");
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw12), 0);
  ASSERT_GE(cam->SetResolutionIndex(1), 0);
  const unsigned c = IsMono() ? 0 : 1;
  auto darkMean = [&](unsigned exposureUs, int tenths) {
    EXPECT_EQ(Sim().SetTemperature("t-1", tenths), 0);
    EXPECT_GE(cam->SetExposureTime(exposureUs), 0);
    const Frame a = Snap(), b = Snap();
    return CentreStats(a, b, c).mean;
  };
  const double shortWarm = darkMean(10000, 350), longWarm = darkMean(2000000, 350);
  const double longCool = darkMean(2000000, 50);
  EXPECT_GT(longWarm, shortWarm + 3.0);
  EXPECT_LT(longCool, longWarm - 3.0);
  EXPECT_GT(shortWarm, 0.5);  // the black level
}

INSTANTIATE_TEST_SUITE_P(Models, NoiseTest, ::testing::ValuesIn(kModels), [](const auto& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
});

// Adding binned pixels keeps the photon-transfer slope (charge adds, and so
// does its variance); averaging them divides the variance by the pixels.
TEST_F(PhysicsTest, BinningAddsOrAveragesNoise) {
  OpenNoisy("Quorvex M5 Cool", R"(, "scene": "flat", "sensor": {"readNoise": 0})");
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw16), 0);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(1000), 0);
  auto ratio = [&](int binning) {
    EXPECT_GE(cam->PutOption(sdk::Option::Binning, binning), 0);
    const Frame a = Snap(), b = Snap();
    const Stats s = CentreStats(a, b, 0);
    return s.variance / (s.mean - 1024.0);  // above the black level
  };
  const double single = ratio(1), added = ratio(2), averaged = ratio(sdk::Binning::AverageBit | 2);
  EXPECT_NEAR(added / single, 1.0, 0.2);
  EXPECT_NEAR(averaged / single, 0.25, 0.05);
}

// The smallest noise a frame carries, the read noise of a dark frame, comes
// out at the model's rms with the camera as it starts (the factory defect
// correction on), also where the readout settings make it smaller: neither
// the compact store of each value's rms nor the defect correction, which
// must leave the column offsets and noise of a dark field alone, may add to
// it or take from it.
TEST_F(PhysicsTest, DarkFrameNoiseIsTheReadNoise) {
  for (int lowNoise : {0, 1}) {
    SCOPED_TRACE(lowNoise ? "low noise" : "normal readout");
    OpenNoisy("Quorvex M5 Cool", R"(, "scene": "dark", "sensor": {"darkCurrent": 0})");
    ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw16), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::LowNoise, lowNoise), 0);
    ASSERT_GE(cam->SetExposureTime(1000), 0);
    const Frame a = Snap(), b = Snap();
    const double rms = GetState("readNoise") / 1000.0 / (GetState("electronsPerAdu") / 1000.0);
    EXPECT_NEAR(CentreStats(a, b, 0).variance / (rms * rms), 1.0, 0.03);
  }
}

// Frames are reproducible: the same camera and settings give the same frame
// n after a reopen, and two frames differ.
TEST_F(PhysicsTest, NoiseIsSeededPerCameraAndFrame) {
  const std::string members = R"(, "seed": 7, "sensor": {"darkCurrent": 0})";
  OpenNoisy("Quorvex G3 GigE", members);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  const Frame first = Snap(), second = Snap();
  OpenNoisy("Quorvex G3 GigE", members);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  const Frame again = Snap();
  EXPECT_EQ(first.values, again.values);
  EXPECT_NE(first.values, second.values);
}

// LowNoise and CDS lower the read noise, faster readout raises it.
TEST_F(PhysicsTest, ReadoutSettingsChangeReadNoise) {
  OpenNoisy("Quorvex M5 Cool");
  const int normal = GetState("readNoise");
  ASSERT_GE(cam->PutOption(sdk::Option::LowNoise, 1), 0);
  const int low = GetState("readNoise");
  ASSERT_GE(cam->PutOption(sdk::Option::CorrelatedDoubleSampling, 3), 0);
  const int cds = GetState("readNoise");
  ASSERT_GE(cam->PutOption(sdk::Option::LowNoise, 0), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::CorrelatedDoubleSampling, 0), 0);
  ASSERT_GE(cam->SetSpeed(2), 0);
  const int fast = GetState("readNoise");
  EXPECT_LT(low, normal);
  EXPECT_LT(cds, low);
  EXPECT_GT(fast, normal);
}

// ---- scenes ----

// A minimal uncompressed 8-bit grey TIFF: left half black, right half white.
void WriteHalfTiff(const std::string& path, unsigned w, unsigned h) {
  std::ofstream out(path, std::ios::binary);
  auto u16 = [&](uint16_t v) {
    out.put(static_cast<char>(v & 255)).put(static_cast<char>(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  out.write("II", 2);
  u16(42);
  u32(8);
  const uint16_t entries = 8;
  u16(entries);
  auto tag = [&](uint16_t id, uint16_t type, uint32_t value) {
    u16(id);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(static_cast<uint16_t>(value));
      u16(0);
    } else
      u32(value);
  };
  const uint32_t data = 8 + 2 + entries * 12 + 4;
  tag(256, 4, w);
  tag(257, 4, h);
  tag(258, 3, 8);
  tag(259, 3, 1);
  tag(262, 3, 1);
  tag(273, 4, data);
  tag(277, 3, 1);
  tag(279, 4, w * h);
  u32(0);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) out.put(static_cast<char>(x < w / 2 ? 0 : 255));
}

TEST_F(PhysicsTest, ScenesShowWhatTheySay) {
  OpenModel("Quorvex G3 GigE", R"(, "scene": "flat")");
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  Frame f = Snap();
  // Flat: vignetting only, corners darker by about a third, no structure.
  const double centre = f.At(f.width / 2 + 10, f.height / 2),
               corner = f.At(f.width - 2, f.height - 2);
  EXPECT_NEAR(corner / centre, 0.65, 0.05);
  EXPECT_EQ(f.At(f.width / 2 + 10, f.height / 2), f.At(f.width / 2 + 11, f.height / 2));

  auto setScene = Sim().SetScene;
  ASSERT_EQ(setScene("t-1", "dark"), 0);
  f = Snap();
  EXPECT_EQ(f.At(f.width / 2, f.height / 2), 0u);  // noiseless: nothing at all

  const std::string path = "/tmp/qvsim_scene_test.tif";
  WriteHalfTiff(path, 64, 32);
  ASSERT_EQ(setScene("t-1", path.c_str()), 0);
  f = Snap();
  EXPECT_LT(f.At(f.width / 4, f.height / 2), 10u);
  EXPECT_GT(f.At(f.width * 3 / 4 + 5, f.height / 2), 100u);
  std::remove(path.c_str());
}

TEST_F(PhysicsTest, BadSceneFileOrConstantsAreReported) {
  const std::string path = "/tmp/qvsim_not_a_tiff.tif";
  std::ofstream(path) << "hello";
  ::testing::internal::CaptureStderr();
  const std::string json =
      R"({"noise": false, "cameras": [{"id": "t-1", "model": "Quorvex G3 GigE", "scene": {"file": ")" +
      path + R"("}}]})";
  EXPECT_EQ(Sim().Configure(json.c_str()), 0);  // the specimen instead
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  std::remove(path.c_str());

  for (const char* bad : {R"("readNoise": -1)", R"("fullWell": 0)"}) {
    ::testing::internal::CaptureStderr();
    const std::string refused = std::string(R"({"cameras": [{"sensor": {)") + bad + "}}]}";
    EXPECT_EQ(Sim().Configure(refused.c_str()), -1) << bad;
    err = ::testing::internal::GetCapturedStderr();
    const std::string field = std::string(bad).substr(1, std::string(bad).find('"', 1) - 1);
    EXPECT_NE(err.find("sensor." + field), std::string::npos) << err;
  }
}

// ---- colour processing ----

// Mean and spread statistics of a colour frame's centre (B, G, R).
struct ColourStats {
  double mean, chroma, spread, edges;
};
ColourStats Colour(const Frame& f) {
  double sum = 0, chroma = 0, sum2 = 0, edges = 0;
  size_t n = 0;
  for (unsigned y = f.height / 4; y < f.height * 3 / 4; ++y)
    for (unsigned x = f.width / 4; x < f.width * 3 / 4; ++x) {
      if (IsBar(f, x) || IsBar(f, x + 1)) continue;
      const double b = f.At(x, y, 0), g = f.At(x, y, 1), r = f.At(x, y, 2);
      sum += g;
      sum2 += g * g;
      chroma += std::fabs(r - g) + std::fabs(b - g);
      const double d = g - static_cast<double>(f.At(x + 1, y, 1));
      edges += d * d;  // gradient energy: a blur lowers it, sharpening raises it
      ++n;
    }
  const double mean = sum / n;
  return {mean, chroma / n, std::sqrt(sum2 / n - mean * mean), edges / n};
}

// Each colour setting moves its statistic the way it should.
TEST_F(PhysicsTest, ColourSettingsActOnTheFrame) {
  OpenModel("Quorvex C8 ISP");
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  const ColourStats base = Colour(Snap());
  auto with = [&](auto set, auto reset) {
    set();
    const ColourStats s = Colour(Snap());
    reset();
    return s;
  };
  const ColourStats saturated =
      with([&] { cam->SetSaturation(255); }, [&] { cam->SetSaturation(128); });
  const ColourStats grey = with([&] { cam->SetSaturation(0); }, [&] { cam->SetSaturation(128); });
  const ColourStats brighter =
      with([&] { cam->SetBrightness(128); }, [&] { cam->SetBrightness(0); });
  const ColourStats contrasty = with([&] { cam->SetContrast(200); }, [&] { cam->SetContrast(0); });
  const ColourStats gamma = with([&] { cam->SetGamma(180); }, [&] { cam->SetGamma(100); });
  const ColourStats hue = with([&] { cam->SetHue(120); }, [&] { cam->SetHue(0); });
  const ColourStats sharp =
      with([&] { cam->PutOption(sdk::Option::Sharpening, 300 | sdk::Sharpening::WriteBit); },
           [&] { cam->PutOption(sdk::Option::Sharpening, sdk::Sharpening::WriteBit); });
  const ColourStats soft = with([&] { cam->PutOption(sdk::Option::Denoise, 100); },
                                [&] { cam->PutOption(sdk::Option::Denoise, 0); });
  EXPECT_GT(saturated.chroma, base.chroma * 1.3);
  EXPECT_LT(grey.chroma, base.chroma * 0.2);
  EXPECT_GT(brighter.mean, base.mean + 10);
  EXPECT_GT(contrasty.spread, base.spread * 1.3);
  EXPECT_GT(gamma.mean, base.mean + 5);  // a gamma above 100 lifts the mid-tones
  EXPECT_GT(std::fabs(hue.chroma - base.chroma) + std::fabs(hue.mean - base.mean), 2.0);
  EXPECT_GT(sharp.edges, base.edges * 1.2);
  EXPECT_LT(soft.edges, base.edges * 0.9);
}

// ---- triggers ----

// A 10 Hz pulse generator drives an external-trigger stream at its rate; a
// trigger delay longer than the pulse period makes the sensor miss pulses.
// (A pulse that finds the last frame not yet made counts as missed too: the
// period leaves the stream thread 100 ms, which a loaded machine still gives.)
TEST_F(PhysicsTest, PulseGeneratorTriggersFramesAndCountsMisses) {
  OpenModel("Quorvex G3 GigE", R"(, "trigger": {"rateHz": 10, "line": 0})");
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(5000), 0);
  int out = 0;
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::SetTriggerSource,
                           sdk::TriggerSource::OptoIsolatedInput, &out),
            0);
  Stream(sdk::TriggerMode::External);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 6; }, 5000));
  cam->StopStreaming(0);
  EXPECT_EQ(GetState("missedPulses"), 0);
  ASSERT_GE(cam->IoControl(0, sdk::IoRequest::SetTriggerDelay, 140000, &out), 0);
  events.frames = 0;
  Stream(sdk::TriggerMode::External);
  ASSERT_TRUE(WaitFor([&] { return events.frames >= 4; }, 5000));
  cam->StopStreaming(0);
  EXPECT_GT(GetState("missedPulses"), 0);
}

// ---- pacing ----

// Pacing off: frames as fast as they are made, in free-running and
// software-trigger modes, whatever the exposure. The waits are shorter than
// the paced frames would take (one a second), with room for a sanitizer on
// a loaded machine.
TEST_F(PhysicsTest, PacingOffDeliversFramesAtOnce) {
  ASSERT_EQ(Sim().Configure(
                R"({"pacing": false, "cameras": [{"id": "t-1", "model": "Quorvex G3 GigE"}]})"),
            0);
  cam = Sim().open(OpenTextFor("t-1").c_str());
  ASSERT_NE(cam, nullptr);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(1000000), 0);  // paced: one frame a second
  Stream(sdk::TriggerMode::Software);
  ASSERT_GE(cam->TriggerFrames(3), 0);
  EXPECT_TRUE(WaitFor([&] { return events.frames >= 3; }, 1900));
  cam->StopStreaming(0);
  Stream(sdk::TriggerMode::FreeRunning);
  EXPECT_TRUE(WaitFor([&] { return events.frames >= 13; }, 5000));
  cam->StopStreaming(0);
}

// The environment switch does the same as the configuration.
TEST_F(PhysicsTest, PacingEnvironmentSwitch) {
  setenv("QUORVEX_SIM_PACING", "off", 1);
  OpenModel("Quorvex G3 GigE");
  unsetenv("QUORVEX_SIM_PACING");
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(1000000), 0);
  Stream(sdk::TriggerMode::FreeRunning);
  EXPECT_TRUE(WaitFor([&] { return events.frames >= 8; }, 5000));
  cam->StopStreaming(0);
}

// A cooling sensor: the picture follows its temperature in steps, at most one
// per two seconds (each rebuilds the cached picture, tens of milliseconds for
// a large frame, which a cooler settling from ambient used to cost several
// times a second); a temperature set by hand is followed at once.
TEST_F(PhysicsTest, PictureFollowsACoolingSensorInSparseSteps) {
  OpenNoisy("Quorvex M5 Cool");
  ASSERT_GE(cam->PutOption(sdk::Option::Tec, 1), 0);
  ASSERT_EQ(Sim().SetTemperature("t-1", 250), 0);  // ambient; the cooler pulls it down
  EXPECT_EQ(GetState("pictureTemperature"), 250);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::set<int> seen;
  double elapsed = 0;
  while (elapsed < 3.0) {
    seen.insert(GetState("pictureTemperature"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Cooling from 25 °C toward -10 °C with a 10 s time constant, the sensor
  // crossed about a dozen steps of 0.5 °C meanwhile.
  EXPECT_GE(seen.size(), 2u) << "the picture follows the sensor";
  EXPECT_LE(seen.size(), 1 + static_cast<size_t>(elapsed / 2.0)) << "seconds " << elapsed;
  ASSERT_EQ(Sim().SetTemperature("t-1", 0), 0);
  EXPECT_EQ(GetState("pictureTemperature"), 0);
}

// The speed figure: free-running without pacing, a 2048 x 2048 16-bit frame
// with the whole sensor model, against a memcpy of it in the same run.
TEST_F(PhysicsTest, SpeedFigure) {
  ASSERT_EQ(Sim().Configure(
                R"({"pacing": false, "cameras": [{"id": "t-1", "model": "Quorvex M5 Cool"}]})"),
            0);
  cam = Sim().open(OpenTextFor("t-1").c_str());
  ASSERT_NE(cam, nullptr);
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw16), 0);
  ASSERT_GE(cam->SetSensorRegion(200, 0, 2048, 2048), 0);
  ASSERT_EQ(Sim().SetTemperature("t-1", -100), 0);  // settled at the cooler's target
  using Clock = std::chrono::steady_clock;
  const size_t bytes = 2048u * 2048u * 2u;
  std::vector<char> a(bytes, 1), b(bytes);
  auto copy = [&] {
    const int copies = 50;
    const auto c0 = Clock::now();
    for (int i = 0; i < copies; ++i) {
      a[i] = static_cast<char>(i);
      std::memcpy(b.data(), a.data(), bytes);
    }
    return std::chrono::duration<double>(Clock::now() - c0).count() / copies;
  };
  // The sensor model alone, then with the factory's dynamic defect
  // correction; each in five rounds of frames then copies, and the median
  // round's ratio (the machine is shared: single rounds scatter).
  for (int defects : {0, (90 << 16) | 90}) {
    ASSERT_GE(cam->PutOption(sdk::Option::DefectThresholds, defects), 0);
    std::vector<double> frameMs, copyMs, ratios;
    for (int round = 0; round < 5; ++round) {
      events.frames = 0;
      Stream(sdk::TriggerMode::FreeRunning);
      ASSERT_TRUE(WaitFor([&] { return events.frames >= 2; }, 10000));  // past the first build
      const int before = events.frames;
      // At least 400 ms and three frames: a loaded machine may take longer
      // than the window for one frame.
      const auto t0 = Clock::now();
      WaitFor(
          [&] {
            return events.frames - before >= 3 &&
                   Clock::now() - t0 >= std::chrono::milliseconds(400);
          },
          10000);
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      const int frames = events.frames - before;
      cam->StopStreaming(0);
      ASSERT_GT(frames, 0);
      frameMs.push_back(seconds / frames * 1e3);
      copyMs.push_back(copy() * 1e3);
      ratios.push_back(frameMs.back() / copyMs.back());
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    std::printf(
        "speed%s: %.2f ms a frame, memcpy %.2f ms, ratio %.2f (rounds %.2f to %.2f), %.2f GB/s\n",
        defects ? " with defect correction" : "", median(frameMs), median(copyMs), median(ratios),
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), bytes / median(frameMs) / 1e6);
    EXPECT_LT(median(frameMs), 200.0);  // a loose bound: the machine is shared
  }
}

// A closed camera keeps answering (late calls are counted) but gives its
// frame storage back: a host that reopens cameras must not grow by frames.
TEST_F(PhysicsTest, ClosingACameraReleasesItsFrames) {
  OpenNoisy("Quorvex M5 Cool");
  Snap();
  EXPECT_GT(GetState("frameStorageKiB"), 1024);
  ASSERT_EQ(cam->Close(), 0);
  cam = nullptr;
  EXPECT_EQ(GetState("frameStorageKiB"), 0);
}

}  // namespace
}  // namespace simtest
