/*
 * Holds a constant table of option rules and checks written values against it. OptionRuleFor
 * searches the table linearly by option number and returns the first matching row, or null.
 * ValueFits then tests a value against that row's shape. It takes the lower limit from the row and
 * the upper one from the caller's ValueContext, which carries either the row's max or the
 * model-dependent limit the row's Limit names.
 */
#include "sim/option_rules.h"

#include <algorithm>

#include "interface/sdk_vocabulary.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;

// Rows with max 0 and a Limit other than Fixed get their real upper bound through
// ValueContext::max. FrameRate's min of 1 means 0 is refused.
constexpr OptionRule kOptionRules[] = {
    {opt::Tec, ValueShape::Range, 0, 1},
    {opt::ToneMapping, ValueShape::Range, 0, 2},
    {opt::ConversionGain, ValueShape::Range, 0, 0, Limit::ConversionGainLevels},
    {opt::TriggerMode, ValueShape::Range, sdk::TriggerMode::FreeRunning,
     sdk::TriggerMode::External},
    {opt::OutputFormat, ValueShape::OutputLayout, 0, 0},
    {opt::AutoExposurePolicy, ValueShape::Range, sdk::ExposurePolicy::ExposureOnly,
     sdk::ExposurePolicy::GainPreferred},
    {opt::Binning, ValueShape::BinFactor, 1, sdk::Binning::MaxFactor, Limit::Fixed,
     StreamLock::BinFactor},
    {opt::Rotation, ValueShape::RightAngle, 0, 270, Limit::Fixed, StreamLock::Orientation},
    {opt::PixelFormat, ValueShape::PixelFormat, 0, 0},
    {opt::Sharpening, ValueShape::Sharpening, 0, 500},
    {opt::ByteOrder, ValueShape::Range, 0, 1},
    {opt::LowNoise, ValueShape::Range, 0, 1},
    {opt::GlobalReset, ValueShape::Range, 0, 1},
    {opt::AntiShutterEffect, ValueShape::Range, 0, 1},
    {opt::LowPower, ValueShape::Range, 0, 1},
    {opt::ReadoutMode, ValueShape::Range, 0, 1},
    {opt::MechanicalShutter, ValueShape::Range, 0, 1},
    {opt::FrameRate, ValueShape::Range, 1, 0, Limit::FrameRateMax},
    {opt::Bandwidth, ValueShape::Range, 1, 100},
    {opt::Denoise, ValueShape::Range, 0, 100},
    {opt::Heater, ValueShape::Range, 0, 0, Limit::HeaterLevels},
    {opt::AutoExposurePeak, ValueShape::Range, 0, 99},
    {opt::DefectThresholds, ValueShape::TwoHalves, 0, 100},
    {opt::HdrKB, ValueShape::UpperHalf, 1, 25500},
    {opt::HdrThreshold, ValueShape::Range, 0, 4094},
    {opt::WhiteBalanceInterval, ValueShape::ZeroOrRange, 100, 600000},
    {opt::CorrelatedDoubleSampling, ValueShape::Range, 0, 0, Limit::CdsLevels},
    {opt::Lane, ValueShape::Range, 0, 0, Limit::LastLane},
    {opt::VoltageBias, ValueShape::Range, 0, kMaxVoltageBias},
    {opt::AntiBlooming, ValueShape::Range, 0, 0, Limit::AntiBloomingLevels},
};

// Both ends are inclusive: HdrThreshold accepts 0 and 4094 but not 4095.
bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

}  // namespace

const OptionRule* OptionRuleFor(unsigned option) {
  for (const OptionRule& rule : kOptionRules)
    if (rule.option == option) return &rule;
  return nullptr;
}

bool ValueFits(const OptionRule& rule, int value, const ValueContext& context) {
  // hi comes only from the context, never from rule.max, so for Fixed rows the caller must pass
  // the row's own max.
  const long long lo = rule.min, hi = context.max;
  // A negative value read as unsigned has an upper half of at least 0x8000, so the half-based
  // shapes refuse it.
  const unsigned upper = static_cast<unsigned>(value) >> 16;
  switch (rule.shape) {
    case ValueShape::Range:
      return InRange(value, lo, hi);
    case ValueShape::ZeroOrRange:
      // For WhiteBalanceInterval, 0 and 100 .. 600000 pass; 50 fails.
      return value == 0 || InRange(value, lo, hi);
    case ValueShape::RightAngle:
      return value == 0 || value == 90 || value == 180 || value == 270;
    case ValueShape::BinFactor:
      return InRange(value & sdk::Binning::FactorMask, lo, hi) &&
             (value & ~(sdk::Binning::FactorMask | sdk::Binning::AverageBit)) == 0;
    case ValueShape::Sharpening:
      return InRange(value & sdk::Sharpening::ValueMask, lo, hi) &&
             (value & ~(sdk::Sharpening::WriteBit | sdk::Sharpening::ValueMask)) == 0;
    case ValueShape::TwoHalves:
      // Each 16-bit half is tested on its own. For DefectThresholds, (30 << 16) | 20 fits and (101
      // << 16) | 20 fails.
      return InRange(value & 0xFFFF, lo, hi) && InRange(upper, lo, hi);
    case ValueShape::UpperHalf:
      // The lower 16 bits are not checked.
      return InRange(upper, lo, hi);
    case ValueShape::PixelFormat:
      // Testing value >= 0 before the cast keeps a negative value from matching a large unsigned
      // format.
      return value >= 0 && std::find(context.pixelFormats.begin(), context.pixelFormats.end(),
                                     static_cast<unsigned>(value)) != context.pixelFormats.end();
    case ValueShape::OutputLayout: {
      namespace layout = sdk::OutputFormat;
      return context.mono ? value == layout::Mono8 || value == layout::Mono16
                          : value == layout::Colour8 || value == layout::Colour16;
    }
  }
  // Reached only for a shape outside the enumerators, which is refused.
  return false;
}

}  // namespace qv::sim
