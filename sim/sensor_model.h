// The physics of a simulated sensor: per-model constants, the electrons a
// scene level gives, the noise they carry, and the fixed pattern (column
// offsets, hot and dead pixels) that makes each camera's sensor its own.
//
// Units: electrons (e-), seconds, degrees Celsius; "ADU16" is one step of a
// 16-bit converter (a format of depth d keeps the top d bits). At unity gain
// (100 %) and low conversion gain the converter's 16-bit range spans the full
// well, so e-/ADU16 = fullWell / 65535 x 100 / gain / conversion factor.
//
// Thread safety: plain values and pure functions; NormalTable is built once,
// thread-safely, on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/catalogue.h"
#include "sim/sensor_constants.h"

namespace qv::sim {

// Photons a pixel collects from a full-scale scene level in the reference
// exposure (10 ms), before binning.
constexpr double kPhotonsAtFullScale = 14000;
constexpr double kReferenceExposureS = 0.010;
constexpr double kDarkReferenceC = 25.0;
constexpr double kAdu16Max = 65535;

// The constants of a built-in model by name (an overridden model that kept
// the name gets its model's; one of another name those of its kind,
// monochrome or colour: see KindStandIn in sim/catalogue.h).
SensorConstants DefaultSensorConstants(const ModelInfo& model);

// Checks configured constants; on a bad one returns false and names the field.
bool ValidSensorConstants(const SensorConstants& c, std::string* error);

// What one frame's exposure is made of: everything the noise depends on.
struct ExposureConditions {
  double exposureS = 0.01;
  double gainPercent = 100;
  double conversionFactor = 1;  // > 1: high conversion gain, fewer e- per step
  double temperatureC = 25;
  double readNoiseE = 2;  // after the readout mode, CDS, low-noise and speed
  unsigned binFactor = 1;
  bool binAdds = true;
  bool operator==(const ExposureConditions& o) const {
    return exposureS == o.exposureS && gainPercent == o.gainPercent &&
           conversionFactor == o.conversionFactor && temperatureC == o.temperatureC &&
           readNoiseE == o.readNoiseE && binFactor == o.binFactor && binAdds == o.binAdds;
  }
};

double ElectronsPerAdu16(const SensorConstants& c, const ExposureConditions& x);
double DarkCurrentE(const SensorConstants& c, double temperatureC);  // e-/s per pixel

// Mean and rms, in ADU16 (black level included), of a pixel whose scene level
// is `fraction` of full scale and whose dark current is `darkFactor` times
// the ordinary one; `responds` false for a dead pixel.
struct PixelResponse {
  double meanAdu16, sigmaAdu16;
};
PixelResponse Respond(const SensorConstants& c, const ExposureConditions& x, double fraction,
                      double darkFactor, bool responds);

// Standard normal deviates, scaled by kNormalScale, clipped at +-7.9.
constexpr unsigned kNormalTableSize = 1u << 18;
constexpr int kNormalScale = 4096;
const int16_t* NormalTable();

// A small fast generator for per-row offsets (never per pixel).
struct SplitMix64 {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

// A stable 64-bit seed from a text (a camera id).
uint64_t SeedOf(const std::string& text);

// The fixed pattern of one sensor at one full-frame size: column offsets in
// ADU16 and sorted lists of hot and dead pixels (index y * width + x).
struct FixedPattern {
  unsigned width = 0, height = 0;
  std::vector<float> columnOffsetAdu16;  // per column
  struct Hot {
    uint32_t index;
    float darkFactor;
  };
  std::vector<Hot> hot;
  std::vector<uint32_t> dead;
};
FixedPattern MakeFixedPattern(const SensorConstants& c, uint64_t seed, unsigned width,
                              unsigned height);

}  // namespace qv::sim
