// Colour and image-processing handlers of the Camera: white balance (mode,
// interval, the three gains), sharpening, tone mapping, and the SDK's
// white-balance event. (Hue, saturation, brightness, contrast, gamma, the
// flips, negative and denoise are one SDK setting each: their catalogue rows
// describe them.)
//
// The white-balance mode is never kept here: it is derived from the SDK's
// white-balance interval option (non-zero: continuous, with that interval)
// and the SDK parameter "AwbOff".
#include <array>
#include <string>

#include "camera/camera.h"
#include "camera/controls/handler_kit.h"
#include "camera/controls/readings.h"

namespace qv {

using controls::IsApply;
using controls::IsRefresh;

namespace {

constexpr int kModeOnce = 0, kModeContinuous = 1, kModeOff = 2;

constexpr const char* kGainNames[3] = {"WhiteBalanceRGain", "WhiteBalanceGGain",
                                       "WhiteBalanceBGain"};

// Rewrites one element of the SDK's gain array, the other two as just read.
int WhiteBalanceGain(Camera& camera, int element, MM::PropertyBase* prop, MM::ActionKind kind) {
  std::array<int, 3> gains{0, 0, 0};
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::WhiteBalanceGainReading(camera, element));
  } else if (IsApply(kind)) {
    long value = 0;
    if (!prop->Get(value)) return 0;
    camera.sdkCamera->GetWhiteBalanceGain(gains.data());
    gains[static_cast<size_t>(element)] = static_cast<int>(value);
    camera.sdkCamera->SetWhiteBalanceGain(gains.data());
  }
  return 0;
}

void RepublishGains(Camera& camera) {
  for (const char* name : kGainNames) camera.RefreshAndNotify(name);
}

}  // namespace

// ---- readings ---------------------------------------------------------------------

namespace controls {

const Texts& ToneMappingTexts() {
  static const Texts texts{"OFF", "Polynomial", "Logarithmic"};
  return texts;
}
// 0 "OFF", 1 "Polynomial", anything else "Logarithmic".
std::string ToneMappingText(int value) {
  return ToneMappingTexts()[value == 0 ? 0 : value == 1 ? 1 : 2];
}
std::string SharpeningText(int word) { return NumberText(word & sdk::Sharpening::ValueMask); }
std::string WhiteBalanceModeReading(Camera& camera) {
  return EntryText(camera.whiteBalanceModeValues, camera.CurrentWhiteBalanceMode(), Gap::Fill)
      .value_or("");
}
// The interval the next continuous white balance starts with.
std::string WhiteBalanceIntervalReading(Camera& camera) {
  int interval = 1000;
  camera.sdkCamera->GetParameter("AwbInterval", &interval);
  return NumberText(interval);
}
std::string WhiteBalanceGainReading(Camera& camera, int element) {
  std::array<int, 3> gains{0, 0, 0};
  camera.sdkCamera->GetWhiteBalanceGain(gains.data());
  return NumberText(gains[static_cast<size_t>(element)]);
}

}  // namespace controls

int Camera::CurrentWhiteBalanceMode() {
  if (!HasSdk()) return kModeOff;
  int interval = 0;
  sdkCamera->GetOption(sdk::Option::WhiteBalanceInterval, &interval);
  if (interval != 0) return kModeContinuous;
  int off = 0;
  sdkCamera->GetParameter("AwbOff", &off);
  return off != 0 ? kModeOff : kModeOnce;
}

void Camera::OnSdkWhiteBalanceEvent() {
  if (!HasSdk()) return;
  RepublishGains(*this);
}

// ---- white balance -------------------------------------------------------------

int Camera::OnAutoWhiteBalance(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::WhiteBalanceModeReading(*this));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  const int mode = IndexOfValue(prop, whiteBalanceModeValues);
  if (mode == kModeOnce) {
    sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval, 0);
    sdkCamera->WhiteBalanceOnce(nullptr, nullptr);
    sdkCamera->SetParameter("AwbOff", 1);
  } else if (mode == kModeOff) {
    sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval, 0);
    const int zero[3] = {0, 0, 0};
    sdkCamera->SetWhiteBalanceGain(zero);
    RepublishGains(*this);
  } else {
    // Continuous runs with the interval kept in "AwbInterval".
    std::string interval;
    if (GetPropertyText("AutoWhiteBalanceInterval", interval) != DeviceError::Ok) return 0;
    sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval,
                         static_cast<int>(controls::ParseDecimal(interval)));
    sdkCamera->SetParameter("AwbOff", 1);
  }
  return 0;
}

// A running continuous white balance keeps the interval it was started with.
int Camera::OnAutoWhiteBalanceInterval(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::WhiteBalanceIntervalReading(*this));
  } else if (IsApply(kind)) {
    long interval = 0;
    if (prop->Get(interval)) sdkCamera->SetParameter("AwbInterval", static_cast<int>(interval));
  }
  return 0;
}

int Camera::OnWhiteBalanceRGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(*this, 0, prop, kind);
}
int Camera::OnWhiteBalanceGGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(*this, 1, prop, kind);
}
int Camera::OnWhiteBalanceBGain(MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(*this, 2, prop, kind);
}

// ---- processing ------------------------------------------------------------------------

int Camera::OnSharpening(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::SharpeningText(
                             controls::ReadOption(*sdkCamera, sdk::Option::Sharpening, 0).value));
  } else if (IsApply(kind)) {
    long value = 0;
    if (prop->Get(value)) {
      sdkCamera->PutOption(sdk::Option::Sharpening,
                           static_cast<int>(value) | sdk::Sharpening::WriteBit);
    }
  }
  return 0;
}

// The tone-mapping option: 0 "OFF", 1 "Polynomial", anything else "Logarithmic".
int Camera::OnToneMapping(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::ToneMappingText(
                             controls::ReadOption(*sdkCamera, sdk::Option::ToneMapping, 0).value));
  } else if (IsApply(kind)) {
    const controls::Texts& texts = controls::ToneMappingTexts();
    std::string text;
    if (!prop->Get(text)) return 0;
    sdkCamera->PutOption(sdk::Option::ToneMapping, text == texts[0] ? 0 : text == texts[1] ? 1 : 2);
  }
  return 0;
}

}  // namespace qv
