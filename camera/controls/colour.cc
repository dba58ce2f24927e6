// Colour and image-processing handlers: white balance (mode,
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

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"

namespace qv::controls {


namespace {

constexpr int kModeOnce = 0, kModeContinuous = 1, kModeOff = 2;

constexpr const char* kGainNames[3] = {"WhiteBalanceRGain", "WhiteBalanceGGain",
                                       "WhiteBalanceBGain"};

// Rewrites one element of the SDK's gain array, the other two as just read.
int WhiteBalanceGain(Context& camera, int element, MM::PropertyBase* prop, MM::ActionKind kind) {
  std::array<int, 3> gains{0, 0, 0};
  if (IsRefresh(kind)) {
    Show(prop, WhiteBalanceGainReading(camera, element));
  } else if (IsApply(kind)) {
    long value = 0;
    if (!prop->Get(value)) return 0;
    camera.sdkCamera->GetWhiteBalanceGain(gains.data());
    gains[static_cast<size_t>(element)] = static_cast<int>(value);
    camera.sdkCamera->SetWhiteBalanceGain(gains.data());
  }
  return 0;
}

void RepublishGains(Context& camera) {
  for (const char* name : kGainNames) camera.RefreshAndNotify(name);
}

// The mode as the SDK holds it: see the note at the top.
int CurrentWhiteBalanceMode(Context& camera) {
  if (!camera.HasSdk()) return kModeOff;
  int interval = 0;
  camera.sdkCamera->GetOption(sdk::Option::WhiteBalanceInterval, &interval);
  if (interval != 0) return kModeContinuous;
  int off = 0;
  camera.sdkCamera->GetParameter("AwbOff", &off);
  return off != 0 ? kModeOff : kModeOnce;
}

}  // namespace

// ---- readings ---------------------------------------------------------------------

const Texts& ToneMappingTexts() {
  static const Texts texts{"OFF", "Polynomial", "Logarithmic"};
  return texts;
}
// 0 "OFF", 1 "Polynomial", anything else "Logarithmic".
std::string ToneMappingText(int value) {
  return ToneMappingTexts()[value == 0 ? 0 : value == 1 ? 1 : 2];
}
std::string SharpeningText(int word) { return NumberText(word & sdk::Sharpening::ValueMask); }
std::string WhiteBalanceModeReading(Context& camera) {
  return EntryText(camera.lists.whiteBalanceModeValues, CurrentWhiteBalanceMode(camera), Gap::Fill)
      .value_or("");
}
// The interval the next continuous white balance starts with.
std::string WhiteBalanceIntervalReading(Context& camera) {
  int interval = 1000;
  camera.sdkCamera->GetParameter("AwbInterval", &interval);
  return NumberText(interval);
}
std::string WhiteBalanceGainReading(Context& camera, int element) {
  std::array<int, 3> gains{0, 0, 0};
  camera.sdkCamera->GetWhiteBalanceGain(gains.data());
  return NumberText(gains[static_cast<size_t>(element)]);
}

void OnSdkWhiteBalanceEvent(Context& camera) {
  if (!camera.HasSdk()) return;
  RepublishGains(camera);
}

// ---- white balance -------------------------------------------------------------

int OnAutoWhiteBalance(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, WhiteBalanceModeReading(camera));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  const int mode = IndexOfValue(prop, camera.lists.whiteBalanceModeValues);
  if (mode == kModeOnce) {
    camera.sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval, 0);
    camera.sdkCamera->WhiteBalanceOnce(nullptr, nullptr);
    camera.sdkCamera->SetParameter("AwbOff", 1);
  } else if (mode == kModeOff) {
    camera.sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval, 0);
    const int zero[3] = {0, 0, 0};
    camera.sdkCamera->SetWhiteBalanceGain(zero);
    RepublishGains(camera);
  } else {
    // Continuous runs with the interval kept in "AwbInterval".
    std::string interval;
    if (camera.GetPropertyText("AutoWhiteBalanceInterval", interval) != DeviceError::Ok) return 0;
    camera.sdkCamera->PutOption(sdk::Option::WhiteBalanceInterval,
                         static_cast<int>(ParseDecimal(interval)));
    camera.sdkCamera->SetParameter("AwbOff", 1);
  }
  return 0;
}

// A running continuous white balance keeps the interval it was started with.
int OnAutoWhiteBalanceInterval(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, WhiteBalanceIntervalReading(camera));
  } else if (IsApply(kind)) {
    long interval = 0;
    if (prop->Get(interval))
      camera.sdkCamera->SetParameter("AwbInterval", static_cast<int>(interval));
  }
  return 0;
}

int OnWhiteBalanceRGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(camera, 0, prop, kind);
}
int OnWhiteBalanceGGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(camera, 1, prop, kind);
}
int OnWhiteBalanceBGain(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return WhiteBalanceGain(camera, 2, prop, kind);
}

// ---- processing ------------------------------------------------------------------------

int OnSharpening(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop,
                   SharpeningText(
                       ReadOption(*camera.sdkCamera, sdk::Option::Sharpening, 0).value));
  } else if (IsApply(kind)) {
    long value = 0;
    if (prop->Get(value)) {
      camera.sdkCamera->PutOption(sdk::Option::Sharpening,
                           static_cast<int>(value) | sdk::Sharpening::WriteBit);
    }
  }
  return 0;
}

// The tone-mapping option: 0 "OFF", 1 "Polynomial", anything else "Logarithmic".
int OnToneMapping(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop,
                   ToneMappingText(
                       ReadOption(*camera.sdkCamera, sdk::Option::ToneMapping, 0).value));
  } else if (IsApply(kind)) {
    const Texts& texts = ToneMappingTexts();
    std::string text;
    if (!prop->Get(text)) return 0;
    camera.sdkCamera->PutOption(sdk::Option::ToneMapping, text == texts[0]   ? 0
                                                          : text == texts[1] ? 1
                                                                             : 2);
  }
  return 0;
}

}  // namespace qv::controls
