// Sensor, thermal and power handlers of the Camera: temperature, cooler
// (TEC, target, power), fan, heater, mains frequency, the readout and noise
// modes, binning mode and method, and the read-only figures (pixel size,
// frame and snap statistics). The SDK uses tenths of a degree; the host
// sees degrees Celsius.
#include <boost/format.hpp>
#include <string>

#include "camera/camera.h"
#include "camera/controls/handler_kit.h"
#include "camera/controls/readings.h"
#include "framework/value_text.h"

namespace qv {

using controls::Gap;
using controls::IsApply;
using controls::IsRefresh;
using value_text::TruncateToLong;

namespace {

// "OFF" for level 0, else the level in decimal (fan and heater).
std::string LevelText(const Camera& camera, long level) {
  return level == 0 ? camera.onOffValues[0] : value_text::FormatLong(level);
}

// The mains-frequency option's value for "DC", the last of
// PowerFrequencyTexts (0 "60HZ", 1 "50HZ").
constexpr int kPowerFrequencyDc = 2;

}  // namespace

// ---- readings ----------------------------------------------------------------------------

namespace controls {

const Texts& PowerFrequencyTexts() {
  static const Texts texts{"60HZ", "50HZ", "DC"};
  return texts;
}
const Texts& BinSkipTexts() {
  static const Texts texts{"Bin", "Skip"};
  return texts;
}

// A failed read: nothing on a refresh, 0 degrees on creation.
Reading TemperatureReading(Camera& camera, Gap gap) {
  short tenths = 0;
  if (camera.sdkCamera->GetTemperature(&tenths) < 0 && gap == Gap::Keep) return std::nullopt;
  return RealText(tenths / 10.0);
}
std::string FanReading(Camera& camera) {
  unsigned short speed = 0;
  camera.sdkCamera->GetFanSpeed(&speed);
  return LevelText(camera, speed);
}
std::string TecTargetReading(Camera& camera, int presetTenths) {
  int tenths = presetTenths;
  camera.sdkCamera->GetTecTarget(&tenths);
  return RealText(tenths / 10.0);
}
// The maximum's pre-set decides a read that answers success without writing:
// the catalogue's gate takes 1 (the property exists and shows 0), a refresh
// takes 0 (nothing is stored).
Reading TecPowerReading(Camera& camera, int maximumPreset) {
  const OptionRead maximum = ReadOption(*camera.sdkCamera, sdk::Option::TecPowerMax, maximumPreset);
  if (!maximum.ok() || maximum.value <= 0) return std::nullopt;
  const OptionRead current = ReadOption(*camera.sdkCamera, sdk::Option::TecPower, 0);
  if (!current.ok() || current.value < 0) return std::nullopt;
  return RealText(current.value * 100.0 / maximum.value);
}
std::string HeatReading(Camera& camera) {
  return LevelText(camera, ReadOption(*camera.sdkCamera, sdk::Option::Heater, 0).value);
}
// 0 "60HZ", 1 "50HZ", anything else "DC"; the read starts from "DC".
std::string PowerFrequencyReading(Camera& camera) {
  int frequency = kPowerFrequencyDc;
  camera.sdkCamera->GetPowerFrequency(&frequency);
  const bool listed = frequency == 0 || frequency == 1;
  return PowerFrequencyTexts()[static_cast<size_t>(listed ? frequency : kPowerFrequencyDc)];
}
std::string VoltageBiasText(int bias) { return RealText(bias); }
// "Mode": 0 bins, anything else skips.
std::string BinSkipText(int mode) { return BinSkipTexts()[mode == 0 ? 0 : 1]; }
std::string BinSkipReading(Camera& camera) {
  int mode = 0;
  camera.sdkCamera->GetBinningMode(&mode);
  return BinSkipText(mode);
}
std::string BinningMethodReading(Camera& camera) {
  return camera.binningAverage ? "Average" : "Add";
}
std::string PixelSizeReading(Camera& camera) { return RealText(camera.PixelSizeUm()); }
std::string FrameStatReading(Camera& camera) { return camera.FrameStatisticsText(); }

}  // namespace controls

// ---- thermal -------------------------------------------------------------------------

// A failed read leaves the last temperature shown.
int Camera::OnTemperature(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) controls::Show(prop, controls::TemperatureReading(*this, Gap::Keep));
  return 0;
}

// The camera may start its fan with the cooler, so switching on republishes it.
int Camera::OnTec(MM::PropertyBase* prop, MM::ActionKind kind) {
  controls::OptionControl(*this, controls::kTec, prop, kind);
  if (IsApply(kind) && IndexOfValue(prop, onOffValues) == 1) RefreshAndNotify("Fan");
  return 0;
}

int Camera::OnTecTarget(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::TecTargetReading(*this, 0));
  } else if (IsApply(kind)) {
    double degrees = 10.0;
    if (prop->Get(degrees)) sdkCamera->SetTecTarget(static_cast<int>(TruncateToLong(degrees * 10)));
  }
  return 0;
}

// Current cooler power as a percentage of its maximum; nothing is stored
// when either read fails or makes no sense.
int Camera::OnTecPower(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) controls::Show(prop, controls::TecPowerReading(*this, 0));
  return 0;
}

// Stopping the fan may stop the cooler, so "OFF" republishes "TEC".
int Camera::OnFan(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::FanReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    if (text == onOffValues[0]) {
      sdkCamera->SetFanSpeed(0);
      RefreshAndNotify("TEC");
    } else {
      sdkCamera->SetFanSpeed(static_cast<unsigned short>(controls::ParseDecimal(text)));
    }
  }
  return 0;
}

int Camera::OnHeat(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::HeatReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    sdkCamera->PutOption(sdk::Option::Heater, text == onOffValues[0]
                                                  ? 0
                                                  : static_cast<int>(controls::ParseDecimal(text)));
  }
  return 0;
}

// ---- power -----------------------------------------------------------------------------

// The SDK may fit the real exposure to the flicker period, hence its refresh.
int Camera::OnPowerFrequency(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::PowerFrequencyReading(*this));
  } else if (IsApply(kind)) {
    const controls::Texts& texts = controls::PowerFrequencyTexts();
    std::string text;
    if (!prop->Get(text)) return 0;
    sdkCamera->SetPowerFrequency(text == texts[0] ? 0 : text == texts[1] ? 1 : kPowerFrequencyDc);
    RefreshAndNotify("RealExposure");
  }
  return 0;
}

// ---- sensor modes ------------------------------------------------------------------------

// The write takes the SDK's default as the pre-set of the property read,
// which always succeeds, so the property's value is what is sent.
int Camera::OnAntiBlooming(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (!IsApply(kind)) {
    return controls::OptionControl(*this, controls::kAntiBlooming, prop, kind);
  }
  long value = sdkCamera->QueryCapability("defAntiBlooming");
  prop->Get(value);
  sdkCamera->PutOption(sdk::Option::AntiBlooming, static_cast<int>(value));
  return 0;
}

int Camera::OnVoltageBias(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::VoltageBiasText(
                             controls::ReadOption(*sdkCamera, sdk::Option::VoltageBias, 0).value));
  } else if (IsApply(kind)) {
    double bias = 0.0;
    if (prop->Get(bias)) {
      sdkCamera->PutOption(sdk::Option::VoltageBias, static_cast<int>(TruncateToLong(bias)));
    }
  }
  return 0;
}

// ---- binning mode and method ----------------------------------------------------------------

// "Mode": 0 bins, anything else skips.
int Camera::OnBinningSkipMode(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::BinSkipReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    if (prop->Get(text)) sdkCamera->SetBinningMode(text == controls::BinSkipTexts()[1] ? 1 : 0);
  }
  return 0;
}

// The method is kept in binningAverage and merged into the binning option at
// once only while a factor above 1 is active; otherwise the next binning
// write applies it.
int Camera::OnBinningMethod(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::BinningMethodReading(*this));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  if (!prop->Get(text)) return 0;
  binningAverage = text == "Average";
  int binning = 1;
  sdkCamera->GetOption(sdk::Option::Binning, &binning);
  if ((binning & sdk::Binning::FactorMask) <= 1) return 0;
  const int wanted =
      (binning & sdk::Binning::FactorMask) | (binningAverage ? sdk::Binning::AverageBit : 0);
  if (wanted != binning) sdkCamera->PutOption(sdk::Option::Binning, wanted);
  return 0;
}

// ---- read-only figures ---------------------------------------------------------------------

int Camera::OnPixelSize(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) controls::Show(prop, controls::PixelSizeReading(*this));
  return 0;
}

int Camera::OnFrameStat(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) controls::Show(prop, controls::FrameStatReading(*this));
  return 0;
}

int Camera::OnSnapStat(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    prop->Set((boost::format("%u") % snapCount.load()).str().c_str());
  }
  return 0;
}

}  // namespace qv
