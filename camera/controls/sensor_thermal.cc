// Sensor, thermal and power handlers: temperature, cooler
// (TEC, target, power), fan, heater, mains frequency, the readout and noise
// modes, binning mode and method, and the read-only figures (pixel size,
// frame and snap statistics). The SDK uses tenths of a degree; the host
// sees degrees Celsius.
#include <boost/format.hpp>
#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"
#include "framework/value_text.h"

namespace qv::controls {

using value_text::TruncateToLong;

namespace {

// "OFF" for level 0, else the level in decimal (fan and heater).
std::string LevelText(const Context& camera, long level) {
  return level == 0 ? camera.lists.onOffValues[0] : value_text::FormatLong(level);
}

// The mains-frequency option's value for "DC", the last of
// PowerFrequencyTexts (0 "60HZ", 1 "50HZ").
constexpr int kPowerFrequencyDc = 2;

}  // namespace

// ---- readings ----------------------------------------------------------------------------

const Texts& PowerFrequencyTexts() {
  static const Texts texts{"60HZ", "50HZ", "DC"};
  return texts;
}
const Texts& BinSkipTexts() {
  static const Texts texts{"Bin", "Skip"};
  return texts;
}

// A failed read: nothing on a refresh, 0 degrees on creation.
Reading TemperatureReading(Context& camera, Gap gap) {
  short tenths = 0;
  if (camera.sdkCamera->GetTemperature(&tenths) < 0 && gap == Gap::Keep) return std::nullopt;
  return RealText(tenths / 10.0);
}
std::string FanReading(Context& camera) {
  unsigned short speed = 0;
  camera.sdkCamera->GetFanSpeed(&speed);
  return LevelText(camera, speed);
}
std::string TecTargetReading(Context& camera, int presetTenths) {
  int tenths = presetTenths;
  camera.sdkCamera->GetTecTarget(&tenths);
  return RealText(tenths / 10.0);
}
// The maximum's pre-set decides a read that answers success without writing:
// the catalogue's gate takes 1 (the property exists and shows 0), a refresh
// takes 0 (nothing is stored).
Reading TecPowerReading(Context& camera, int maximumPreset) {
  const OptionRead maximum = ReadOption(*camera.sdkCamera, sdk::Option::TecPowerMax, maximumPreset);
  if (!maximum.ok() || maximum.value <= 0) return std::nullopt;
  const OptionRead current = ReadOption(*camera.sdkCamera, sdk::Option::TecPower, 0);
  if (!current.ok() || current.value < 0) return std::nullopt;
  return RealText(current.value * 100.0 / maximum.value);
}
std::string HeatReading(Context& camera) {
  return LevelText(camera, ReadOption(*camera.sdkCamera, sdk::Option::Heater, 0).value);
}
// 0 "60HZ", 1 "50HZ", anything else "DC"; the read starts from "DC".
std::string PowerFrequencyReading(Context& camera) {
  int frequency = kPowerFrequencyDc;
  camera.sdkCamera->GetPowerFrequency(&frequency);
  const bool listed = frequency == 0 || frequency == 1;
  return PowerFrequencyTexts()[static_cast<size_t>(listed ? frequency : kPowerFrequencyDc)];
}
std::string VoltageBiasText(int bias) { return RealText(bias); }
// "Mode": 0 bins, anything else skips.
std::string BinSkipText(int mode) { return BinSkipTexts()[mode == 0 ? 0 : 1]; }
std::string BinSkipReading(Context& camera) {
  int mode = 0;
  camera.sdkCamera->GetBinningMode(&mode);
  return BinSkipText(mode);
}
std::string BinningMethodReading(Context& camera) {
  return camera.binningAverage ? "Average" : "Add";
}
// The sensor pixel scaled by the resolution's ratio, as a float.
double PixelSizeUm(const Context& camera) {
  if (!camera.HasSdk() || camera.Model() == nullptr) return 0.0;
  int numerator = 1, denominator = 1;
  camera.sdkCamera->GetResolutionRatio(camera.resolutionIndex, &numerator, &denominator);
  if (denominator == 0) denominator = 1;
  const float size = numerator * camera.Model()->pixelSize / denominator;
  return size;
}
std::string FrameStatisticsText(Context& camera) {
  unsigned frames = 0, milliseconds = 0, total = 0;
  if (camera.HasSdk()) {
    camera.sdkCamera->GetFrameStatistics(&frames, &milliseconds, &total, nullptr, nullptr);
  }
  if (milliseconds != 0) {
    return (boost::format("%.1f; %u") % (1000.0 * frames / milliseconds) % total).str();
  }
  return (boost::format("%u") % total).str();
}
std::string PixelSizeReading(Context& camera) { return RealText(PixelSizeUm(camera)); }
std::string FrameStatReading(Context& camera) { return FrameStatisticsText(camera); }

// ---- thermal -------------------------------------------------------------------------

// A failed read leaves the last temperature shown.
int OnTemperature(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) Show(prop, TemperatureReading(camera, Gap::Keep));
  return 0;
}

// The camera may start its fan with the cooler, so switching on republishes it.
int OnTec(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  OptionControl(camera, kTec, prop, kind);
  if (IsApply(kind) && IndexOfValue(prop, camera.lists.onOffValues) == 1)
    camera.RefreshAndNotify("Fan");
  return 0;
}

int OnTecTarget(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, TecTargetReading(camera, 0));
  } else if (IsApply(kind)) {
    double degrees = 10.0;
    if (prop->Get(degrees))
      camera.sdkCamera->SetTecTarget(static_cast<int>(TruncateToLong(degrees * 10)));
  }
  return 0;
}

// Current cooler power as a percentage of its maximum; nothing is stored
// when either read fails or makes no sense.
int OnTecPower(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) Show(prop, TecPowerReading(camera, 0));
  return 0;
}

// Stopping the fan may stop the cooler, so "OFF" republishes "TEC".
int OnFan(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, FanReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    if (text == camera.lists.onOffValues[0]) {
      camera.sdkCamera->SetFanSpeed(0);
      camera.RefreshAndNotify("TEC");
    } else {
      camera.sdkCamera->SetFanSpeed(static_cast<unsigned short>(ParseDecimal(text)));
    }
  }
  return 0;
}

int OnHeat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, HeatReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    camera.sdkCamera->PutOption(sdk::Option::Heater, text == camera.lists.onOffValues[0]
                                                  ? 0
                                                  : static_cast<int>(ParseDecimal(text)));
  }
  return 0;
}

// ---- power -----------------------------------------------------------------------------

// The SDK may fit the real exposure to the flicker period, hence its refresh.
int OnPowerFrequency(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, PowerFrequencyReading(camera));
  } else if (IsApply(kind)) {
    const Texts& texts = PowerFrequencyTexts();
    std::string text;
    if (!prop->Get(text)) return 0;
    camera.sdkCamera->SetPowerFrequency(text == texts[0]   ? 0
                                        : text == texts[1] ? 1
                                                           : kPowerFrequencyDc);
    camera.RefreshAndNotify("RealExposure");
  }
  return 0;
}

// ---- sensor modes ------------------------------------------------------------------------

// The write takes the SDK's default as the pre-set of the property read,
// which always succeeds, so the property's value is what is sent.
int OnAntiBlooming(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (!IsApply(kind)) {
    return OptionControl(camera, kAntiBlooming, prop, kind);
  }
  long value = camera.sdkCamera->QueryCapability("defAntiBlooming");
  prop->Get(value);
  camera.sdkCamera->PutOption(sdk::Option::AntiBlooming, static_cast<int>(value));
  return 0;
}

int OnVoltageBias(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop,
                   VoltageBiasText(
                       ReadOption(*camera.sdkCamera, sdk::Option::VoltageBias, 0).value));
  } else if (IsApply(kind)) {
    double bias = 0.0;
    if (prop->Get(bias)) {
      camera.sdkCamera->PutOption(sdk::Option::VoltageBias, static_cast<int>(TruncateToLong(bias)));
    }
  }
  return 0;
}

// ---- binning mode and method ----------------------------------------------------------------

// "Mode": 0 bins, anything else skips.
int OnBinningSkipMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, BinSkipReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    if (prop->Get(text))
      camera.sdkCamera->SetBinningMode(text == BinSkipTexts()[1] ? 1 : 0);
  }
  return 0;
}

// The method is kept in binningAverage and merged into the binning option at
// once only while a factor above 1 is active; otherwise the next binning
// write applies it.
int OnBinningMethod(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, BinningMethodReading(camera));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  if (!prop->Get(text)) return 0;
  camera.binningAverage = text == "Average";
  int binning = 1;
  camera.sdkCamera->GetOption(sdk::Option::Binning, &binning);
  if ((binning & sdk::Binning::FactorMask) <= 1) return 0;
  const int wanted =
      (binning & sdk::Binning::FactorMask) | (camera.binningAverage ? sdk::Binning::AverageBit : 0);
  if (wanted != binning) camera.sdkCamera->PutOption(sdk::Option::Binning, wanted);
  return 0;
}

// ---- read-only figures ---------------------------------------------------------------------

int OnPixelSize(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) Show(prop, PixelSizeReading(camera));
  return 0;
}

int OnFrameStat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) Show(prop, FrameStatReading(camera));
  return 0;
}

int OnSnapStat(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    prop->Set((boost::format("%u") % camera.SnapCount()).str().c_str());
  }
  return 0;
}

}  // namespace qv::controls
