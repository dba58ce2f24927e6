// What a camera accepts when an option is written: one row per option that
// checks its value (the value's shape, its limits, where a model-dependent
// limit comes from, and whether the stream running locks it). An option the
// camera has that has no row takes any value.
//
// Thread safety: the table is constant; ValueFits is a pure function.
#pragma once

#include <vector>

namespace qv::sim {

// Option::VoltageBias runs from 0 to this on the models that have it
// (Option::VoltageBiasRange reads it).
constexpr int kMaxVoltageBias = 3000;

// The values an option accepts, between the row's `min` and `max`.
enum class ValueShape {
  Range,         // min .. max
  ZeroOrRange,   // 0 (off), or min .. max
  RightAngle,    // 0, 90, 180 or 270
  BinFactor,     // a factor min .. max in the factor bits, and the averaging bit
  Sharpening,    // min .. max in the value bits, and the write bit
  TwoHalves,     // min .. max in each 16-bit half
  UpperHalf,     // min .. max in the upper 16 bits, the lower ones free
  PixelFormat,   // an entry of the model's current pixel-format list
  OutputLayout,  // a layout of the model's kind (monochrome or colour)
};

// Where `max` comes from when the model (or the camera's state) sets it.
enum class Limit {
  Fixed,                 // the row's own max
  HeaterLevels,          // ModelInfo::maxHeater
  CdsLevels,             // ModelInfo::maxCds
  LastLane,              // ModelInfo::laneCount - 1
  AntiBloomingLevels,    // ModelInfo::maxAntiBlooming
  ConversionGainLevels,  // 2 with a third conversion-gain level (MCG or HDR), else 1
  FrameRateMax,          // Option::FrameRateMax at the current geometry
};

// A change the running stream refuses (Status::WrongState): the frame size
// must not change under it.
enum class StreamLock {
  None,
  BinFactor,    // another bin factor (the averaging bit may change)
  Orientation,  // a rotation that swaps width and height
};

struct OptionRule {
  unsigned option;
  ValueShape shape;
  long long min, max;
  Limit limit = Limit::Fixed;
  StreamLock lock = StreamLock::None;
};

// The row of `option`, or null (any value is accepted).
const OptionRule* OptionRuleFor(unsigned option);

// What ValueFits needs to know beyond the row.
struct ValueContext {
  long long max;                              // the row's max, or the model's limit
  const std::vector<unsigned>& pixelFormats;  // ValueShape::PixelFormat
  bool mono;                                  // ValueShape::OutputLayout
};

// True when `value` has the row's shape and lies within its limits.
bool ValueFits(const OptionRule& rule, int value, const ValueContext& context);

}  // namespace qv::sim
