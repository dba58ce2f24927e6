/*
 * Turns a scene level into the mean and rms a sensor pixel reads, in ADU16. Photons become
 * electrons through the quantum efficiency, and dark current, which doubles with temperature, is
 * added. The total is clipped to the full well, binned and converted through ElectronsPerAdu16.
 * Per-camera character comes from MakeFixedPattern, seeded by SeedOf of the camera id, which draws
 * column offsets, hot pixels and dead pixels in a fixed order. NormalTable is a shared, once-built
 * table of scaled normal deviates, fixed by its own seed.
 */
#include "sim/sensor_model.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qv::sim {
namespace {

// At kNormalScale 4096, a clip of 7.9 gives at most 7.9 x 4096 = 32358 after rounding, which still
// fits int16_t (32767).
constexpr double kNormalClip = 7.9;
// A constant seed, so the table is identical in every run and on every camera.
constexpr uint32_t kNormalSeed = 0x51ED5EEDu;

}  // namespace

// A model whose name is not built in gets the constants of KindStandIn for its kind, monochrome or
// colour.
SensorConstants DefaultSensorConstants(const ModelInfo& model) {
  if (const ModelInfo* builtIn = FindModel(model.name)) return builtIn->sensor;
  return KindStandIn(model.mono()).sensor;
}

// Checks the fields in the table's order and reports only the first one out of range. The bounds
// are inclusive.
bool ValidSensorConstants(const SensorConstants& c, std::string* error) {
  struct Field {
    const char* name;
    double value, min, max;
  };
  const Field fields[] = {{"quantumEfficiency", c.quantumEfficiency, 1e-3, 1.0},
                          {"fullWell", c.fullWellE, 1.0, 1e7},
                          {"readNoise", c.readNoiseE, 0.0, 1e4},
                          {"darkCurrent", c.darkCurrentE, 0.0, 1e6},
                          {"darkDoubling", c.darkDoublingC, 0.5, 100.0},
                          {"blackLevel", c.blackLevelAdu16, 0.0, 32768.0},
                          {"columnOffset", c.columnOffsetAdu16, 0.0, 4096.0},
                          {"hotPixelShare", c.hotPixelShare, 0.0, 0.01},
                          {"hotPixelFactor", c.hotPixelFactor, 1.0, 1e6},
                          {"deadPixelShare", c.deadPixelShare, 0.0, 0.01}};
  for (const Field& f : fields) {
    // Written as a negated "inside" test, because every comparison with NaN is false.
    if (!(f.value >= f.min && f.value <= f.max)) {  // also refuses NaN
      *error = std::string("sensor.") + f.name + " out of range (" + std::to_string(f.min) +
               " to " + std::to_string(f.max) + ")";
      return false;
    }
  }
  return true;
}

// Example: with a full well of 10000, gain 100 and factor 1, this gives 10000 / 65535 = 0.153 e-
// per ADU16, and gain 200 halves it. Gain is floored at 1 and the factor at 1e-3, so neither
// divisor can be zero.
double ElectronsPerAdu16(const SensorConstants& c, const ExposureConditions& x) {
  return c.fullWellE / kAdu16Max * 100.0 / std::max(x.gainPercent, 1.0) /
         std::max(x.conversionFactor, 1e-3);
}

double DarkCurrentE(const SensorConstants& c, double temperatureC) {
  return c.darkCurrentE * std::exp2((temperatureC - kDarkReferenceC) / c.darkDoublingC);
}

// Example: fraction 0.5 at 10 ms gives 7000 photons, and a quantum efficiency of 0.7 turns them
// into 4900 e- of light. Negative fractions count as no light, but dark current still accrues.
PixelResponse Respond(const SensorConstants& c, const ExposureConditions& x, double fraction,
                      double darkFactor, bool responds) {
  const double photons =
      std::max(0.0, fraction) * kPhotonsAtFullScale * x.exposureS / kReferenceExposureS;
  const double light = responds ? photons * c.quantumEfficiency : 0.0;
  const double dark = DarkCurrentE(c, x.temperatureC) * darkFactor * x.exposureS;
  // The full-well clip applies to one pixel before binning, so a 2x2 added bin can reach four
  // wells.
  const double wellE = std::min(light + dark, c.fullWellE);  // one sensor pixel
  const double pixels = static_cast<double>(x.binFactor) * x.binFactor;
  // Binning by adding sums charge and read noise of every pixel; averaging
  // divides both by the number of pixels.
  double meanE = wellE * pixels;
  // Shot noise is Poisson, so its variance equals the collected electrons, light and dark
  // together. Each binned pixel also adds one read-noise variance.
  double varianceE = (wellE + x.readNoiseE * x.readNoiseE) * pixels;
  // Example for a 2x2 bin (4 pixels): the mean goes from 4 w back to w, and the variance goes from
  // 4 v to v / 4.
  if (!x.binAdds) {
    meanE /= pixels;
    varianceE /= pixels * pixels;
  }
  const double perAdu = ElectronsPerAdu16(c, x);
  // The black level is added after conversion, so it is independent of gain and binning.
  return {c.blackLevelAdu16 + meanE / perAdu, std::sqrt(varianceE) / perAdu};
}

// The function-local static is initialised exactly once, even with concurrent first callers, so
// every caller shares one table.
const int16_t* NormalTable() {
  static const std::vector<int16_t>* table = [] {
    auto* t = new std::vector<int16_t>(kNormalTableSize);  // lives until exit
    std::mt19937 random(kNormalSeed);                      // its output is fixed by the standard
    // Adding 0.5 keeps the uniform strictly inside (0, 1), so the log in Box-Muller never sees 0.
    auto uniform = [&] { return (random() + 0.5) / 4294967296.0; };
    // Steps by two because each Box-Muller pair fills two entries; kNormalTableSize (2^18) is
    // even, so the last pair stays in bounds.
    for (unsigned i = 0; i < kNormalTableSize; i += 2) {
      // Box-Muller: two deviates per pair of uniforms.
      const double r = std::sqrt(-2.0 * std::log(uniform())), a = 2.0 * M_PI * uniform();
      for (unsigned k = 0; k < 2; ++k) {
        const double z =
            std::clamp(k == 0 ? r * std::cos(a) : r * std::sin(a), -kNormalClip, kNormalClip);
        (*t)[i + k] = static_cast<int16_t>(std::lround(z * kNormalScale));
      }
    }
    return t;
  }();
  return table->data();
}

// 64-bit FNV-1a over the bytes of the text. It depends only on the bytes, so a camera id gives the
// same seed on every run and platform.
uint64_t SeedOf(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (unsigned char ch : text) h = (h ^ ch) * 0x100000001B3ull;
  return h;
}

// Draws in a fixed order: column offsets, then hot pixels, then dead pixels. Reordering the draws
// would change every camera's pattern for the same seed.
FixedPattern MakeFixedPattern(const SensorConstants& c, uint64_t seed, unsigned width,
                              unsigned height) {
  FixedPattern p;
  p.width = width;
  p.height = height;
  SplitMix64 random{seed};
  // Keeps the top 53 bits and scales by 2^-53, giving a uniform in [0, 1) with full double
  // precision.
  auto uniform = [&] { return (random.Next() >> 11) * (1.0 / 9007199254740992.0); };
  auto normal = [&] {
    // The 1e-300 keeps the log finite when uniform() returns exactly 0.
    const double r = std::sqrt(-2.0 * std::log(uniform() + 1e-300));
    return r * std::cos(2.0 * M_PI * uniform());
  };
  p.columnOffsetAdu16.resize(width);
  for (float& o : p.columnOffsetAdu16) o = static_cast<float>(normal() * c.columnOffsetAdu16);
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  // A frame with no pixels still gets its column offsets (width may be non-zero), but no hot or
  // dead pixels.
  if (pixels == 0) return p;
  // Rounding up gives at least one of each whenever the share is non-zero. Example: 1920 x 1080 =
  // 2073600 pixels gives ceil(41.47) = 42 hot and ceil(10.37) = 11 dead.
  const auto hotCount = static_cast<size_t>(std::ceil(pixels * c.hotPixelShare));
  const auto deadCount = static_cast<size_t>(std::ceil(pixels * c.deadPixelShare));
  // Indices are drawn independently, so the same pixel can be drawn more than once. Each hot
  // pixel's factor falls between 1 and 3 times hotPixelFactor.
  for (size_t i = 0; i < hotCount; ++i)
    p.hot.push_back({static_cast<uint32_t>(random.Next() % pixels),
                     static_cast<float>(c.hotPixelFactor * (1.0 + 2.0 * uniform()))});
  for (size_t i = 0; i < deadCount; ++i)
    p.dead.push_back(static_cast<uint32_t>(random.Next() % pixels));
  // Sorted by index, as FixedPattern's lists are declared to be.
  std::sort(p.hot.begin(), p.hot.end(),
            [](const auto& a, const auto& b) { return a.index < b.index; });
  std::sort(p.dead.begin(), p.dead.end());
  return p;
}

}  // namespace qv::sim
