// The constants of one simulated sensor, a part of each camera model's record
// (sim/catalogue.h) that the configuration may change ("sensor").
//
// Units: electrons (e-), degrees Celsius; "ADU16" is one step of a 16-bit
// converter. Thread safety: a plain value.
#pragma once

namespace qv::sim {

struct SensorConstants {
  double quantumEfficiency = 0.7;  // electrons per photon
  double fullWellE = 10000;        // electrons a pixel holds
  double readNoiseE = 2.0;         // rms, normal readout at the slowest speed
  double darkCurrentE = 10.0;      // e-/s per pixel at kDarkReferenceC
  double darkDoublingC = 6.0;      // the dark current doubles every this many degrees
  double blackLevelAdu16 = 1024;   // offset added before the converter
  double columnOffsetAdu16 = 48;   // rms of the per-column offsets
  double hotPixelShare = 2e-5;     // share of pixels with a dark current far above the rest
  double hotPixelFactor = 400;     // their dark current, times the ordinary one (up to 2x more)
  double deadPixelShare = 5e-6;    // share of pixels that do not respond to light
};

}  // namespace qv::sim
