// Exposure and gain handlers: exposure and real exposure,
// frame rate, bandwidth and speed, the auto-exposure family, gain and
// conversion gain, and the SDK's exposure event. Also the two list helpers
// every feature handler uses.
#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"
#include "framework/value_text.h"

namespace qv::controls {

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

std::string ExposureText(double milliseconds) { return RealText(milliseconds); }
std::string RealExposureReading(Context& camera) {
  unsigned microseconds = 0;
  camera.sdkCamera->GetRealExposureTime(&microseconds);
  return RealText(microseconds / 1000.0);
}
// The frame-rate option holds tenths of a frame per second.
std::string FrameRateReading(Context& camera, int preset) {
  return RealText(ReadOption(*camera.sdkCamera, sdk::Option::FrameRate, preset).value / 10.0);
}
std::string SpeedReading(Context& camera) {
  unsigned short speed = 0;
  camera.sdkCamera->GetSpeed(&speed);
  return NumberText(speed);
}
std::string AutoExposureReading(Context& camera) {
  int enabled = 1;
  camera.sdkCamera->GetAutoExposure(&enabled);
  return FlagText(camera.lists.onOffValues, enabled);
}
std::string AutoExposureTargetReading(Context& camera) {
  unsigned short target = 120;
  camera.sdkCamera->GetAutoExposureTarget(&target);
  return NumberText(target);
}
std::string AutoExposureMaxTimeReading(Context& camera) {
  unsigned time = kDefaultAeMaxTime;
  camera.sdkCamera->GetAutoExposureLimits(&time, nullptr);
  return NumberText(time);
}
std::string AutoExposureMaxGainReading(Context& camera) {
  unsigned short gain = kDefaultAeMaxGain;
  camera.sdkCamera->GetAutoExposureLimits(nullptr, &gain);
  return NumberText(gain);
}
// The peak option: 0 peak mode off, 1 to 99 peak mode on with that percentage.
std::string AutoExposurePeakModeReading(Context& camera) {
  const int value = ReadOption(*camera.sdkCamera, sdk::Option::AutoExposurePeak, 0).value;
  return FlagText(camera.lists.onOffValues, IsPeakPercent(value) ? 1 : 0);
}
// The percent property reads 1 while peak mode is off.
std::string AutoExposurePercentReading(Context& camera) {
  const int value =
      ReadOption(*camera.sdkCamera, sdk::Option::AutoExposurePeak, kDefaultPeakPercent).value;
  return NumberText(IsPeakPercent(value) ? value : kDefaultPeakPercent);
}
std::string GainReading(Context& camera, unsigned short preset) {
  unsigned short gain = preset;
  camera.sdkCamera->GetGain(&gain);
  return NumberText(gain);
}
// The conversion-gain option: 0 "LCG", 1 "HCG", 2 "MCG" on three-level
// models and "HDR" on the others.
std::string ConversionGainReading(Context& camera) {
  const int value = ReadOption(*camera.sdkCamera, sdk::Option::ConversionGain, 0).value;
  return value == 0                                                 ? "LCG"
         : value == 1                                               ? "HCG"
         : camera.ModelHas(SdkCapability::ThreeLevelConversionGain) ? "MCG"
                                                                    : "HDR";
}

// ---- shared helpers ----------------------------------------------------------

void RefreshExposureLimits(Context& camera) {
  if (!camera.HasSdk()) return;
  if (camera.ModelHas(SdkCapability::FrameRateControl)) {
    int maxTenths = 0;
    camera.sdkCamera->GetOption(sdk::Option::FrameRateMax, &maxTenths);
    camera.SetPropertyLimits("FrameRate", 0.1, maxTenths / 10.0);
  }
  unsigned minUs = 0, maxUs = 0, defUs = 0;
  camera.sdkCamera->GetExposureRange(&minUs, &maxUs, &defUs);
  camera.SetPropertyLimits("Exposure", minUs / 1000.0, maxUs / 1000.0);
  camera.RefreshAndNotify("Exposure");
  const double value = camera.GetExposure();
  camera.AnnounceExposure(value);
  camera.RefreshAndNotify("RealExposure");
}

void OnSdkExposureEvent(Context& camera) {
  if (!camera.HasSdk()) return;
  const double value = camera.GetExposure();
  camera.AnnounceExposure(value);
  camera.RefreshAndNotify("Exposure");
  camera.RefreshAndNotify("Gain");
  camera.RefreshAndNotify("RealExposure");
}

// ---- exposure, frame rate, bandwidth, speed ----------------------------------

// Every read re-announces the exposure to the host and refreshes the real
// exposure, which the SDK derives from it.
int OnExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    const double value = camera.GetExposure();
    Show(prop, ExposureText(value));
    camera.AnnounceExposure(value);
    camera.RefreshAndNotify("RealExposure");
  } else if (IsApply(kind)) {
    double value = 1.0;
    if (prop->Get(value)) camera.SetExposure(value);
  }
  return 0;
}

int OnRealExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) Show(prop, RealExposureReading(camera));
  return 0;
}

int OnFrameRate(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, FrameRateReading(camera, 0));
  } else if (IsApply(kind)) {
    double fps = 0.0;
    if (prop->Get(fps)) {
      camera.sdkCamera->PutOption(sdk::Option::FrameRate,
                                  static_cast<int>(TruncateToLong(fps * 10)));
    }
  }
  return 0;
}

// A bandwidth change moves what the sensor can do, hence the new limits.
int OnBandwidth(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) return OptionControl(camera, kBandwidth, prop, kind);
  if (IsApply(kind)) {
    long value = 0;
    if (!prop->Get(value)) return 0;
    camera.sdkCamera->PutOption(sdk::Option::Bandwidth, static_cast<int>(value));
    RefreshExposureLimits(camera);
  }
  return 0;
}

int OnSpeed(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, SpeedReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    if (prop->Get(text))
      camera.sdkCamera->SetSpeed(static_cast<unsigned short>(ParseDecimal(text)));
  }
  return 0;
}

// ---- auto exposure -------------------------------------------------------------

int OnAutoExposure(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposureReading(camera));
  } else if (IsApply(kind)) {
    int position = IndexOfValue(prop, camera.lists.onOffValues);
    if (position >= 0) camera.sdkCamera->SetAutoExposure(position);
  }
  return 0;
}

int OnAutoExposureTarget(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposureTargetReading(camera));
  } else if (IsApply(kind)) {
    long target = 0;
    if (prop->Get(target))
      camera.sdkCamera->SetAutoExposureTarget(static_cast<unsigned short>(target));
  }
  return 0;
}

// The maximum time and the maximum gain share one SDK pair: each write sends
// both, the other taken from its own property.
int OnAutoExposureMaxTime(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposureMaxTimeReading(camera));
  } else if (IsApply(kind)) {
    long time = kDefaultAeMaxTime;
    if (!prop->Get(time)) return 0;
    std::string sibling;  // refreshed from the SDK first; absent on models without gain
    long gain = camera.GetPropertyText("AutoExposure Maximum Gain", sibling) == DeviceError::Ok
                    ? ParseDecimal(sibling)
                    : kDefaultAeMaxGain;
    camera.sdkCamera->SetAutoExposureLimits(static_cast<unsigned>(time),
                                     static_cast<unsigned short>(gain));
  }
  return 0;
}

int OnAutoExposureMaxGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposureMaxGainReading(camera));
  } else if (IsApply(kind)) {
    long gain = kDefaultAeMaxGain;
    if (!prop->Get(gain)) return 0;
    std::string sibling;
    long time =
        camera.GetPropertyText("AutoExposure Maximum Exposure Time", sibling) == DeviceError::Ok
            ? ParseDecimal(sibling)
            : kDefaultAeMaxTime;
    camera.sdkCamera->SetAutoExposureLimits(static_cast<unsigned>(time),
                                     static_cast<unsigned short>(gain));
  }
  return 0;
}

int OnAutoExposurePeakMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposurePeakModeReading(camera));
  } else if (IsApply(kind)) {
    const int position = IndexOfValue(prop, camera.lists.onOffValues);
    if (position == 0) {
      camera.sdkCamera->PutOption(sdk::Option::AutoExposurePeak, 0);
    } else if (position == 1) {
      // The percent property reads 1 while peak mode is off, so switching
      // on from off writes 1.
      std::string sibling;
      long percent = camera.GetPropertyText("AutoExposure Percent", sibling) == DeviceError::Ok
                         ? ParseDecimal(sibling)
                         : kDefaultPeakPercent;
      camera.sdkCamera->PutOption(sdk::Option::AutoExposurePeak, static_cast<int>(percent));
    }
  }
  return 0;
}

// A percentage written while peak mode is off is not sent.
int OnAutoExposurePercent(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, AutoExposurePercentReading(camera));
  } else if (IsApply(kind)) {
    long percent = kDefaultPeakPercent;
    if (!prop->Get(percent)) return 0;
    std::string peak;
    if (camera.GetPropertyText("AutoExposure Peak Mode", peak) == DeviceError::Ok &&
        peak == camera.lists.onOffValues[1]) {
      camera.sdkCamera->PutOption(sdk::Option::AutoExposurePeak, static_cast<int>(percent));
    }
  }
  return 0;
}

// ---- gain ------------------------------------------------------------------------

int OnGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, GainReading(camera, 100));
  } else if (IsApply(kind)) {
    long gain = 0;
    if (prop->Get(gain)) camera.sdkCamera->SetGain(static_cast<unsigned short>(gain));
  }
  return 0;
}

// On three-level models the list order ("LCG", "MCG", "HCG") is not the
// option order, so the texts are mapped, not their positions.
int OnConversionGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, ConversionGainReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    if (!prop->Get(text)) return 0;
    camera.sdkCamera->PutOption(sdk::Option::ConversionGain, text == "LCG"   ? 0
                                                             : text == "HCG" ? 1
                                                                             : 2);
  }
  return 0;
}

}  // namespace qv::controls
