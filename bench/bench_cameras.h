// The cameras the benchmarks drive, as the simulated SDK is configured for
// them, and the simulator's switches that the runs change.
//
// Two bench cameras extend the built-in models with one resolution table that
// spans the sizes of the scaling table: "Bench Mono" (a "Quorvex M5 Cool",
// 16-bit in RAW16) and "Bench Colour" (a "Quorvex C8 ISP", 64-bit in RAW12).
// The four built-in models are offered too, under their own names.
//
// Contract: SimulatorConfig() is the JSON the simulator reads (through
// QUORVEX_SIM_CONFIG or QvSimConfigure); the camera set is the same for every
// switch setting, so the module's enumeration never changes between runs.
// Thread-safety: constant data and pure functions.
#pragma once

#include <string>
#include <vector>

namespace qv::bench {

struct FrameSize {
  unsigned width;
  unsigned height;
};

// The scaling table's frame sizes, smallest first; the last one is the
// largest model resolution (the C8's).
const std::vector<FrameSize>& ScalingSizes();
std::string ResolutionText(FrameSize size);  // the "Resolution" value, "W x H"

struct CameraKind {
  const char* device;     // device name (the simulator's display name)
  const char* id;         // the simulator's camera id
  const char* pixelType;  // "PixelType" giving the wide format
  unsigned bytesPerPixel;
  bool triggerLines;  // has hardware trigger inputs ("IO:Trigger Source")
};
extern const CameraKind kMono16;
extern const CameraKind kColour64;
// Built-in model names, for the property pass.
const std::vector<std::string>& BuiltInModels();

// Simulator switches: pacing (frames at the camera's own rate) and the
// sensor model (noise).
struct SimSwitches {
  bool pacing = true;
  bool noise = true;
};
std::string SimulatorConfig(SimSwitches switches);

}  // namespace qv::bench
