// The settings a SimCamera starts with (and a factory reset restores), by
// what its model has, and the configured values laid over them.
#include "sim/sim_camera.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;
namespace io = sdk::IoRequest;

}  // namespace

// Builds the starting settings from the model alone. An option gets an entry only when the model
// has the feature it belongs to. This matters because other code tells a missing entry from a
// present one: WhiteBalanceStepLocked checks the count, CorrectionJobLocked and PrepareFrameLocked
// use find, and absent options read as 0.
SimCamera::Settings SimCamera::DefaultSettings() const {
  using namespace SdkCapability;
  const ModelInfo& m = *modelInfo;
  Settings s;
  s.exposureUs = m.exposureDefUs;
  s.gain = m.gainDef;
  s.fan = m.has(Fan) ? 1 : 0;
  auto& o = s.options;
  o[opt::TriggerMode] = sdk::TriggerMode::FreeRunning;
  o[opt::OutputFormat] = m.mono() ? sdk::OutputFormat::Mono8 : sdk::OutputFormat::Colour8;
  o[opt::AutoExposurePolicy] = sdk::ExposurePolicy::ExposurePreferred;
  o[opt::Binning] = 1;
  o[opt::Rotation] = 0;
  // The first listed pixel format is the default, so the model must list at least one.
  o[opt::PixelFormat] = static_cast<int>(m.pixelFormats.front());
  o[opt::AutoExposurePeak] = 0;
  if (m.has(Cooler)) o[opt::Tec] = 1;
  if (!m.mono()) {
    o[opt::ToneMapping] = 0;
    o[opt::Sharpening] = 0;
    o[opt::ByteOrder] = 0;
    // An interval of 0 makes WhiteBalanceStepLocked return at once, so periodic white balance
    // starts off whatever AwbInterval holds.
    o[opt::WhiteBalanceInterval] = 0;
    s.parameters["AwbInterval"] = 1000;
    s.parameters["AwbOff"] = 0;
  }
  if (m.has(ConversionGain)) {
    o[opt::ConversionGain] = 0;
    s.named["GainMode"] = 0;
  }
  if (m.has(FrameRateControl)) {
    o[opt::FrameRate] = static_cast<int>(m.maxFrameRateTenths);
    o[opt::Bandwidth] = 100;
  }
  if (m.has(Isp)) {
    o[opt::Denoise] = 0;
    o[opt::AntiShutterEffect] = 0;
    o[opt::LowPower] = 0;
  }
  if (m.has(Heater)) o[opt::Heater] = 0;
  if (m.has(LowNoise)) o[opt::LowNoise] = 0;
  if (!m.has(GlobalShutter)) o[opt::GlobalReset] = 0;
  // Hot percent sits in the low 16 bits and dead percent in the high 16; each is capped at 100
  // when read, so both start at 90.
  if (m.has(Cooler) || m.has(HdrConversionGain)) o[opt::DefectThresholds] = 90 | (90 << 16);
  if (m.has(HdrConversionGain)) {
    // Two 16-bit halves: 100 in the high half, 16 in the low.
    o[opt::HdrKB] = (100 << 16) | 16;
    o[opt::HdrThreshold] = 2048;
  }
  if (m.has(Cooler)) o[opt::ReadoutMode] = 0;
  if (m.maxCds > 0) o[opt::CorrelatedDoubleSampling] = 0;
  if (m.mechanicalShutter) o[opt::MechanicalShutter] = 0;
  if (m.laneCount > 1) o[opt::Lane] = 0;
  if (m.has(SdkCapability::GigE)) o[opt::VoltageBias] = 1500;
  if (m.maxAntiBlooming > 1) o[opt::AntiBlooming] = 1;
  // One map of IO request values per IO line the model record declares; zero lines leave the frame
  // counter untouched.
  s.io.resize(m.record.ioLineCount);
  for (unsigned line = 0; line < s.io.size(); ++line) {
    auto& values = s.io[line];
    for (unsigned request : {io::GetInputActivation, io::GetDebouncerTime, io::GetTriggerSource,
                             io::GetTriggerDelay, io::GetCounterSource, io::GetCounter,
                             io::GetPwmSource, io::GetOutputMode, io::GetStrobeDelayMode,
                             io::GetStrobeDelayTime, io::GetStrobeDuration, io::GetUserValue}) {
      values[request] = 0;
    }
    values[io::GetOutputInverter] = 1;  // output inverter position 1: not inverted
    // The isolated output is an output, the rest start as inputs.
    values[io::GetDirection] = (line == 1) ? 1 : 0;
    values[io::GetCounterValue] = 1;
  }
  return s;
}

// Lays configured values over whatever settings hold now, entry by entry. It can add keys the
// model defaults lack and leaves every other entry as it was.
void SimCamera::ApplyConfiguredState(const CameraConfig& config) {
  for (const auto& [option, value] : config.options) settings.options[option] = value;
  for (const auto& [name, value] : config.namedValues) settings.named[name] = value;
  for (const auto& [name, value] : config.parameters) settings.parameters[name] = value;
}

}  // namespace qv::sim
