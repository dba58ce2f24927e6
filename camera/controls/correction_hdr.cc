// Correction and HDR handlers: flat-field, dark-field and
// fixed-pattern-noise correction (enable, status, frame count, init), the
// dynamic defect thresholds and the HDR combination parameters.
//
// The three correction families share three bodies, each given the family's
// SDK name or prefix ("FFC", "DFC", "FPNC"). The defect-threshold option
// packs the hot (low half) and dead (high half) thresholds x 100; the HDR
// option packs B (low half) and K (high half). A write of one half keeps the
// other as the SDK holds it.
#include <boost/format.hpp>
#include <cstdint>
#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"
#include "framework/value_text.h"

namespace qv::controls {

using value_text::TruncateToLong;

namespace {

// Halves of a packed option word.
enum class Half { Low, High };

uint32_t HalfOf(int word, Half half) {
  const uint32_t bits = static_cast<uint32_t>(word);
  return half == Half::Low ? (bits & 0xFFFFu) : (bits >> 16);
}

int WithHalf(int word, Half half, long value) {
  const uint32_t bits = static_cast<uint32_t>(word);
  const uint32_t part = static_cast<uint32_t>(value) & 0xFFFFu;
  return static_cast<int>(half == Half::Low ? ((bits & 0xFFFF0000u) | part)
                                            : ((bits & 0x0000FFFFu) | (part << 16)));
}

// The defect-threshold read's pre-set: 0.90 in both halves.
constexpr int kDefectPreset = (90 << 16) | 90;
constexpr double kDefectDefault = 0.9;

// The status word's state text; the system's own spelling "Eanble" stays.
const char* CorrectionStateText(int state) {
  using namespace sdk::CorrectionStatus;
  return state == Enabled ? "Eanble" : state == Initialised ? "Inited" : "NA";
}

std::string DefectText(int word, Half half) {
  return RealText(HalfOf(word, half) / 100.0);
}
std::string HdrText(int word, Half half) { return NumberText(HalfOf(word, half)); }

int DefectThreshold(Context& camera, Half half, MM::PropertyBase* prop, MM::ActionKind kind) {
  int word = kDefectPreset;
  if (IsRefresh(kind)) {
    camera.sdkCamera->GetOption(sdk::Option::DefectThresholds, &word);
    Show(prop, DefectText(word, half));
  } else if (IsApply(kind)) {
    double threshold = kDefectDefault;
    if (!prop->Get(threshold)) return 0;
    camera.sdkCamera->GetOption(sdk::Option::DefectThresholds, &word);
    camera.sdkCamera->PutOption(sdk::Option::DefectThresholds,
                                WithHalf(word, half, TruncateToLong(threshold * 100.0)));
  }
  return 0;
}

int HdrHalf(Context& camera, Half half, MM::PropertyBase* prop, MM::ActionKind kind) {
  int word = 0;
  if (IsRefresh(kind)) {
    camera.sdkCamera->GetOption(sdk::Option::HdrKB, &word);
    Show(prop, HdrText(word, half));
  } else if (IsApply(kind)) {
    long value = 0;
    if (!prop->Get(value)) return 0;
    camera.sdkCamera->GetOption(sdk::Option::HdrKB, &word);
    camera.sdkCamera->PutOption(sdk::Option::HdrKB, WithHalf(word, half, value));
  }
  return 0;
}

}  // namespace

std::string DefectDeadText(int word) { return DefectText(word, Half::High); }
std::string DefectHotText(int word) { return DefectText(word, Half::Low); }
std::string HdrKText(int word) { return HdrText(word, Half::High); }
std::string HdrBText(int word) { return HdrText(word, Half::Low); }

// ---- shared bodies of the three families -------------------------------------------

int NamedSwitch(Context& camera, const char* name, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    int value = 0;
    camera.sdkCamera->GetNamedValue(name, &value);
    StoreFlag(prop, value, camera.lists.onOffValues);
  } else if (IsApply(kind)) {
    const int position = IndexOfValue(prop, camera.lists.onOffValues);
    if (position >= 0) camera.sdkCamera->SetNamedValue(name, position);
  }
  return 0;
}

// Bits 0-7 the state; bits 8-15 and 16-23 two progress counts, shown only
// while the second is non-zero. An unreadable status leaves the text as is.
int StatusText(Context& camera, const char* name, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (!IsRefresh(kind)) return 0;
  int status = 0;
  if (camera.sdkCamera->GetNamedValue(name, &status) < 0) return 0;
  namespace word = sdk::CorrectionStatus;
  const uint32_t bits = static_cast<uint32_t>(status);
  const char* state = CorrectionStateText(static_cast<int>(bits & word::StateMask));
  const unsigned first = (bits >> word::DoneShift) & word::CountMask;
  const unsigned second = (bits >> word::RequestedShift) & word::CountMask;
  if (second == 0) {
    prop->Set(state);
  } else {
    prop->Set((boost::format("%s; %u/%u") % state % first % second).str().c_str());
  }
  return 0;
}

// A push button: "Click" starts building the correction from the frame
// count of the family's "Number" property; reads show "-----" again. The
// idle text does nothing, so a host that writes every property back (a
// restored configuration) starts no correction build.
int StartCorrectionInit(Context& camera, const char* prefix, MM::PropertyBase* prop,
                        MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    prop->Set("-----");
  } else if (IsApply(kind)) {
    std::string pressed;
    if (!prop->Get(pressed) || pressed != "Click") return 0;
    std::string count;
    if (camera.GetPropertyText(std::string(prefix) + "Number", count) != DeviceError::Ok) return 0;
    camera.sdkCamera->SetNamedValue((std::string(prefix) + "Init").c_str(),
                             static_cast<int>(ParseDecimal(count)));
  }
  return 0;
}

// ---- corrections ------------------------------------------------------------------------

int OnFfcEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return NamedSwitch(camera, "FFCEnable", prop, kind);
}
int OnDfcEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return NamedSwitch(camera, "DFCEnable", prop, kind);
}
int OnFpncEnable(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return NamedSwitch(camera, "FPNCEnable", prop, kind);
}
int OnFfcStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StatusText(camera, "FFCStatus", prop, kind);
}
int OnDfcStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StatusText(camera, "DFCStatus", prop, kind);
}
int OnFpncStatus(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StatusText(camera, "FPNCStatus", prop, kind);
}

int OnFfcInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StartCorrectionInit(camera, "FFC", prop, kind);
}
int OnDfcInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StartCorrectionInit(camera, "DFC", prop, kind);
}
// The property is "FPNCCInit"; the SDK name it writes is "FPNCInit".
int OnFpncInit(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return StartCorrectionInit(camera, "FPNC", prop, kind);
}

// ---- defect thresholds and HDR ----------------------------------------------------------

int OnDynamicDefectHot(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return DefectThreshold(camera, Half::Low, prop, kind);
}
int OnDynamicDefectDead(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return DefectThreshold(camera, Half::High, prop, kind);
}
int OnHdrB(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return HdrHalf(camera, Half::Low, prop, kind);
}
int OnHdrK(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return HdrHalf(camera, Half::High, prop, kind);
}

}  // namespace qv::controls
