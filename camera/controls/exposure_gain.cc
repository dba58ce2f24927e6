// Exposure and gain handlers of the Camera: exposure and real exposure,
// frame rate, bandwidth and speed, the auto-exposure family, gain and
// conversion gain, and the SDK's exposure event. Also the two list helpers
// every feature handler uses.
#include <algorithm>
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

// Defaults of the shared auto-exposure pair and of peak mode, used when the
// SDK does not answer or the sibling property does not exist on the model.
constexpr unsigned kDefaultAeMaxTime = 350;
constexpr unsigned short kDefaultAeMaxGain = 500;
constexpr int kDefaultPeakPercent = 1;

bool IsPeakPercent(int value) { return value >= 1 && value <= 99; }

}  // namespace

// ---- readings ------------------------------------------------------------------

namespace controls {

std::string ExposureText(double milliseconds) { return RealText(milliseconds); }
std::string RealExposureReading(Camera& camera) {
  unsigned microseconds = 0;
  camera.sdkCamera->GetRealExposureTime(&microseconds);
  return RealText(microseconds / 1000.0);
}
// The frame-rate option holds tenths of a frame per second.
std::string FrameRateReading(Camera& camera, int preset) {
  return RealText(ReadOption(*camera.sdkCamera, sdk::Option::FrameRate, preset).value / 10.0);
}
std::string SpeedReading(Camera& camera) {
  unsigned short speed = 0;
  camera.sdkCamera->GetSpeed(&speed);
  return NumberText(speed);
}
std::string AutoExposureReading(Camera& camera) {
  int enabled = 1;
  camera.sdkCamera->GetAutoExposure(&enabled);
  return FlagText(camera.onOffValues, enabled);
}
std::string AutoExposureTargetReading(Camera& camera) {
  unsigned short target = 120;
  camera.sdkCamera->GetAutoExposureTarget(&target);
  return NumberText(target);
}
std::string AutoExposureMaxTimeReading(Camera& camera) {
  unsigned time = kDefaultAeMaxTime;
  camera.sdkCamera->GetAutoExposureLimits(&time, nullptr);
  return NumberText(time);
}
std::string AutoExposureMaxGainReading(Camera& camera) {
  unsigned short gain = kDefaultAeMaxGain;
  camera.sdkCamera->GetAutoExposureLimits(nullptr, &gain);
  return NumberText(gain);
}
// The peak option: 0 peak mode off, 1 to 99 peak mode on with that percentage.
std::string AutoExposurePeakModeReading(Camera& camera) {
  const int value = ReadOption(*camera.sdkCamera, sdk::Option::AutoExposurePeak, 0).value;
  return FlagText(camera.onOffValues, IsPeakPercent(value) ? 1 : 0);
}
// The percent property reads 1 while peak mode is off.
std::string AutoExposurePercentReading(Camera& camera) {
  const int value =
      ReadOption(*camera.sdkCamera, sdk::Option::AutoExposurePeak, kDefaultPeakPercent).value;
  return NumberText(IsPeakPercent(value) ? value : kDefaultPeakPercent);
}
std::string GainReading(Camera& camera, unsigned short preset) {
  unsigned short gain = preset;
  camera.sdkCamera->GetGain(&gain);
  return NumberText(gain);
}
// The conversion-gain option: 0 "LCG", 1 "HCG", 2 "MCG" on three-level
// models and "HDR" on the others.
std::string ConversionGainReading(Camera& camera) {
  const int value = ReadOption(*camera.sdkCamera, sdk::Option::ConversionGain, 0).value;
  return value == 0                                                 ? "LCG"
         : value == 1                                               ? "HCG"
         : camera.ModelHas(SdkCapability::ThreeLevelConversionGain) ? "MCG"
                                                                    : "HDR";
}

}  // namespace controls

// ---- shared helpers ----------------------------------------------------------

int Camera::IndexOfValue(MM::PropertyBase* prop, const std::vector<std::string>& list) {
  std::string text;
  if (prop == nullptr || !prop->Get(text)) return -1;
  auto found = std::find(list.begin(), list.end(), text);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void Camera::SetValueByIndex(MM::PropertyBase* prop, int index,
                             const std::vector<std::string>& list) {
  if (prop == nullptr || index < 0 || index >= static_cast<int>(list.size())) return;
  prop->Set(list[static_cast<size_t>(index)].c_str());
}

void Camera::RefreshExposureLimits() {
  if (!HasSdk()) return;
  if (ModelHas(SdkCapability::FrameRateControl)) {
    int maxTenths = 0;
    sdkCamera->GetOption(sdk::Option::FrameRateMax, &maxTenths);
    SetPropertyLimits("FrameRate", 0.1, maxTenths / 10.0);
  }
  unsigned minUs = 0, maxUs = 0, defUs = 0;
  sdkCamera->GetExposureRange(&minUs, &maxUs, &defUs);
  SetPropertyLimits("Exposure", minUs / 1000.0, maxUs / 1000.0);
  RefreshAndNotify("Exposure");
  const double value = GetExposure();
  if (HostCore* host = GetCoreCallback()) host->OnExposureChanged(this, value);
  RefreshAndNotify("RealExposure");
}

void Camera::OnSdkExposureEvent() {
  if (!HasSdk()) return;
  const double value = GetExposure();
  if (HostCore* host = GetCoreCallback()) host->OnExposureChanged(this, value);
  RefreshAndNotify("Exposure");
  RefreshAndNotify("Gain");
  RefreshAndNotify("RealExposure");
}

// ---- exposure, frame rate, bandwidth, speed ----------------------------------

// Every read re-announces the exposure to the host and refreshes the real
// exposure, which the SDK derives from it.
int Camera::OnExposure(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    const double value = GetExposure();
    controls::Show(prop, controls::ExposureText(value));
    if (HostCore* host = GetCoreCallback()) host->OnExposureChanged(this, value);
    RefreshAndNotify("RealExposure");
  } else if (IsApply(kind)) {
    double value = 1.0;
    if (prop->Get(value)) SetExposure(value);
  }
  return 0;
}

int Camera::OnRealExposure(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) controls::Show(prop, controls::RealExposureReading(*this));
  return 0;
}

int Camera::OnFrameRate(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::FrameRateReading(*this, 0));
  } else if (IsApply(kind)) {
    double fps = 0.0;
    if (prop->Get(fps)) {
      sdkCamera->PutOption(sdk::Option::FrameRate, static_cast<int>(TruncateToLong(fps * 10)));
    }
  }
  return 0;
}

// A bandwidth change moves what the sensor can do, hence the new limits.
int Camera::OnBandwidth(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) return controls::OptionControl(*this, controls::kBandwidth, prop, kind);
  if (IsApply(kind)) {
    long value = 0;
    if (!prop->Get(value)) return 0;
    sdkCamera->PutOption(sdk::Option::Bandwidth, static_cast<int>(value));
    RefreshExposureLimits();
  }
  return 0;
}

int Camera::OnSpeed(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::SpeedReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    if (prop->Get(text))
      sdkCamera->SetSpeed(static_cast<unsigned short>(controls::ParseDecimal(text)));
  }
  return 0;
}

// ---- auto exposure -------------------------------------------------------------

int Camera::OnAutoExposure(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposureReading(*this));
  } else if (IsApply(kind)) {
    int position = IndexOfValue(prop, onOffValues);
    if (position >= 0) sdkCamera->SetAutoExposure(position);
  }
  return 0;
}

int Camera::OnAutoExposureTarget(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposureTargetReading(*this));
  } else if (IsApply(kind)) {
    long target = 0;
    if (prop->Get(target)) sdkCamera->SetAutoExposureTarget(static_cast<unsigned short>(target));
  }
  return 0;
}

// The maximum time and the maximum gain share one SDK pair: each write sends
// both, the other taken from its own property.
int Camera::OnAutoExposureMaxTime(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposureMaxTimeReading(*this));
  } else if (IsApply(kind)) {
    long time = kDefaultAeMaxTime;
    if (!prop->Get(time)) return 0;
    std::string sibling;  // refreshed from the SDK first; absent on models without gain
    long gain = GetPropertyText("AutoExposure Maximum Gain", sibling) == DeviceError::Ok
                    ? controls::ParseDecimal(sibling)
                    : kDefaultAeMaxGain;
    sdkCamera->SetAutoExposureLimits(static_cast<unsigned>(time),
                                     static_cast<unsigned short>(gain));
  }
  return 0;
}

int Camera::OnAutoExposureMaxGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposureMaxGainReading(*this));
  } else if (IsApply(kind)) {
    long gain = kDefaultAeMaxGain;
    if (!prop->Get(gain)) return 0;
    std::string sibling;
    long time = GetPropertyText("AutoExposure Maximum Exposure Time", sibling) == DeviceError::Ok
                    ? controls::ParseDecimal(sibling)
                    : kDefaultAeMaxTime;
    sdkCamera->SetAutoExposureLimits(static_cast<unsigned>(time),
                                     static_cast<unsigned short>(gain));
  }
  return 0;
}

int Camera::OnAutoExposurePeakMode(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposurePeakModeReading(*this));
  } else if (IsApply(kind)) {
    const int position = IndexOfValue(prop, onOffValues);
    if (position == 0) {
      sdkCamera->PutOption(sdk::Option::AutoExposurePeak, 0);
    } else if (position == 1) {
      // The percent property reads 1 while peak mode is off, so switching
      // on from off writes 1.
      std::string sibling;
      long percent = GetPropertyText("AutoExposure Percent", sibling) == DeviceError::Ok
                         ? controls::ParseDecimal(sibling)
                         : kDefaultPeakPercent;
      sdkCamera->PutOption(sdk::Option::AutoExposurePeak, static_cast<int>(percent));
    }
  }
  return 0;
}

// A percentage written while peak mode is off is not sent.
int Camera::OnAutoExposurePercent(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::AutoExposurePercentReading(*this));
  } else if (IsApply(kind)) {
    long percent = kDefaultPeakPercent;
    if (!prop->Get(percent)) return 0;
    std::string peak;
    if (GetPropertyText("AutoExposure Peak Mode", peak) == DeviceError::Ok &&
        peak == onOffValues[1]) {
      sdkCamera->PutOption(sdk::Option::AutoExposurePeak, static_cast<int>(percent));
    }
  }
  return 0;
}

// ---- gain ------------------------------------------------------------------------

int Camera::OnGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::GainReading(*this, 100));
  } else if (IsApply(kind)) {
    long gain = 0;
    if (prop->Get(gain)) sdkCamera->SetGain(static_cast<unsigned short>(gain));
  }
  return 0;
}

// On three-level models the list order ("LCG", "MCG", "HCG") is not the
// option order, so the texts are mapped, not their positions.
int Camera::OnConversionGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::ConversionGainReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    sdkCamera->PutOption(sdk::Option::ConversionGain, text == "LCG" ? 0 : text == "HCG" ? 1 : 2);
  }
  return 0;
}

}  // namespace qv
