// Identity, construction, and the plain settings of a SimCamera.
#include "sim/sim_camera.h"

#include <cmath>
#include <cstring>

#include "sim/camera_enter.h"
#include "sim/simulator.h"
#include "sim/status.h"

namespace qv::sim {

namespace {

// Inclusive on both ends. Taking long long lets unsigned arguments up to 5000000 and negative ints
// compare without wrapping.
bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

// Zero-fills the whole buffer and copies at most size - 1 bytes, so the result is always
// terminated; longer text is cut off.
void CopyOut(char* out, size_t size, const std::string& text) {
  std::memset(out, 0, size);
  std::strncpy(out, text.c_str(), size - 1);
}

}  // namespace

// The sensor constants come from the configuration only when sensorSet is true. The seed XORs the
// hash of the id with the configured seed, so two cameras sharing a configured seed still differ.
SimCamera::SimCamera(const CameraConfig& config, const char* text)
    : cameraId(config.id),
      modelInfo(config.model),
      openText(text ? text : ""),
      capabilityOverrides(config.capabilities),
      texts(config.texts),
      persistSettings(config.persistSettings),
      noise(config.noise),
      pacing(config.pacing),
      waitForPull(config.waitForPull),
      timeStamp(config.timeStamp),
      clock(config.clock),
      sensor(config.sensorSet ? config.sensor : DefaultSensorConstants(*config.model)),
      seed(SeedOf(config.id) ^ config.seed) {
  // Everything from here on is state guarded by mu.
  qv::MutexLock lock(mu);
  scene = config.scene;
  if (config.triggerRateHz > 0)
    ownTrain = StartedTrain(config.triggerRateHz, config.triggerLine, 0, Clock::now(), 0);
  // Applied in order: defaults first, then the configured state, and the persisted settings file
  // last, so each later source wins over the earlier ones.
  settings = DefaultSettings();
  thermalTime = Clock::now();
  ApplyConfiguredState(config);
  if (persistSettings) LoadSettingsFile();
}

// Logs every call, even after close. A closed handle is counted, sets *status to ClosedHandle and
// returns true. Otherwise Simulator::Fault decides, for this op and selector, whether the call
// stops with *status.
bool SimCamera::Enter(const CallText& line, const char* op, const std::string& selector,
                      int32_t* status) {
  Simulator& sim = Simulator::Instance();
  sim.Log(cameraId, line);
  if (closedFlag.load()) {
    sim.CountCallAfterClose();
    *status = Status::ClosedHandle;
    return true;
  }
  return sim.Fault(cameraId, op, selector, status);
}

// ---- identity and secondary interfaces ----

int32_t SimCamera::QueryInterface(const SdkGuid* iid, void** object) {
  QV_ENTER(Call("QueryInterface"), "QueryInterface", "");
  // Tested before *object is written, so a null out-pointer is never dereferenced.
  if (object == nullptr || iid == nullptr) return Status::Pointer;
  *object = nullptr;
  // Hands out pointers to member objects that live as long as the camera; no reference is added.
  if (SameGuid(*iid, SdkSerialInfoId)) {
    *object = static_cast<SdkSerialInfo*>(&serialInfo);
    return Status::Ok;
  }
  if (SameGuid(*iid, SdkVersionInfoId)) {
    *object = static_cast<SdkVersionInfo*>(&versionInfo);
    return Status::Ok;
  }
  return Status::NoInterface;
}

uint32_t SimCamera::AddRef() {
  Simulator::Instance().Log(cameraId, Call("AddRef"));
  // Returns the count after the increment.
  return ++refs;
}

// The count never drops below 1 and nothing is destroyed. Example: refs 3 becomes 2 and returns 2;
// refs 1 stays 1 and returns 1. The load and the decrement are separate steps.
uint32_t SimCamera::Release() {
  Simulator::Instance().Log(cameraId, Call("Release"));
  const uint32_t r = refs.load();
  if (r > 1) --refs;
  return r > 1 ? r - 1 : 1;
}

// A configured text wins over the built-in one for the same key. A key with neither gives an empty
// string, still with Ok.
int32_t SimCamera::ReadText(const char* op, const char* key, char* out, size_t size) {
  QV_ENTER(Call(op), op, "");
  if (out == nullptr) return Status::Pointer;
  auto it = texts.find(key);
  std::string text;
  if (it != texts.end()) {
    text = it->second;
  } else if (std::strcmp(key, "serial") == 0) {
    // Derived from std::hash of the id, so it is fixed for a given standard library. It has at
    // most 8 digits after the prefix, which fits the 32-byte buffer.
    text = "QV" + std::to_string(std::hash<std::string>()(cameraId) % 100000000);
  } else if (std::strcmp(key, "firmware") == 0) {
    text = "3.2.7";
  } else if (std::strcmp(key, "hardware") == 0) {
    text = "1.4";
  } else if (std::strcmp(key, "fpga") == 0) {
    text = "1.9";
  } else if (std::strcmp(key, "productionDate") == 0) {
    text = "20230915";
  }
  // Text longer than the caller's buffer is cut to size - 1 bytes.
  CopyOut(out, size, text);
  return Status::Ok;
}

// The secondary interfaces forward to the owner, so a query through either one returns the same
// objects as a query on the camera.
int32_t SimSerialInfo::QueryInterface(const SdkGuid* iid, void** object) {
  return owner->QueryInterface(iid, object);
}
// The declared array size is passed on as the buffer size, and CopyOut limits the copy to it.
int32_t SimSerialInfo::GetSerialNumber(char serial[32]) {
  return owner->ReadText("GetSerialNumber", "serial", serial, 32);
}
int32_t SimVersionInfo::QueryInterface(const SdkGuid* iid, void** object) {
  return owner->QueryInterface(iid, object);
}
int32_t SimVersionInfo::GetFirmwareVersion(char text[16]) {
  return owner->ReadText("GetFirmwareVersion", "firmware", text, 16);
}
int32_t SimVersionInfo::GetHardwareVersion(char text[16]) {
  return owner->ReadText("GetHardwareVersion", "hardware", text, 16);
}
int32_t SimVersionInfo::GetProductionDate(char text[16]) {
  return owner->ReadText("GetProductionDate", "productionDate", text, 16);
}
int32_t SimVersionInfo::GetFpgaVersion(char text[16]) {
  return owner->ReadText("GetFpgaVersion", "fpga", text, 16);
}

// Without a status return, an injected fault shows only as nullptr. Unlike Enter, this path does
// not check closedFlag.
const SdkModel* SimCamera::GetModelRecord() {
  int32_t status = 0;
  Simulator::Instance().Log(cameraId, Call("GetModelRecord"));
  if (Simulator::Instance().Fault(cameraId, "GetModelRecord", "", &status)) return nullptr;
  return &modelInfo->record;
}

// ---- exposure and gain ----

int32_t SimCamera::GetAutoExposure(int* enabled) {
  QV_ENTER(Call("GetAutoExposure"), "GetAutoExposure", "");
  if (enabled == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *enabled = settings.autoExposure;
  return Status::Ok;
}

int32_t SimCamera::SetAutoExposure(int enabled) {
  QV_ENTER(Call("SetAutoExposure", enabled), "SetAutoExposure", "");
  // The argument is checked before the lock is taken, so a bad value returns without touching
  // settings.
  if (!InRange(enabled, 0, 1)) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.autoExposure = enabled;
  // Called with mu held; SetExposureTime does the same, but the gain and other setters do not.
  KickLocked();
  return Status::Ok;
}

int32_t SimCamera::GetAutoExposureTarget(unsigned short* target) {
  QV_ENTER(Call("GetAutoExposureTarget"), "GetAutoExposureTarget", "");
  if (target == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *target = settings.aeTarget;
  return Status::Ok;
}

int32_t SimCamera::SetAutoExposureTarget(unsigned short target) {
  QV_ENTER(Call("SetAutoExposureTarget", target), "SetAutoExposureTarget", "");
  // 16 to 220, inclusive.
  if (!InRange(target, 16, 220)) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.aeTarget = target;
  return Status::Ok;
}

int32_t SimCamera::SetAutoExposureLimits(unsigned maxTime, unsigned short maxGain) {
  QV_ENTER(Call("SetAutoExposureLimits", maxTime, maxGain), "SetAutoExposureLimits", "");
  // Time is 1 to 5000000 µs. Gain must lie in the model's own inclusive range.
  if (!InRange(maxTime, 1, 5000000) || maxGain < modelInfo->gainMin || maxGain > modelInfo->gainMax)
    return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.aeMaxTime = maxTime;
  settings.aeMaxGain = maxGain;
  return Status::Ok;
}

int32_t SimCamera::GetAutoExposureLimits(unsigned* maxTime, unsigned short* maxGain) {
  QV_ENTER(Call("GetAutoExposureLimits"), "GetAutoExposureLimits", "");
  // Both outputs are optional: null pointers are skipped rather than refused with Pointer.
  qv::MutexLock lock(mu);
  if (maxTime != nullptr) *maxTime = settings.aeMaxTime;
  if (maxGain != nullptr) *maxGain = settings.aeMaxGain;
  return Status::Ok;
}

int32_t SimCamera::GetExposureTime(unsigned* microseconds) {
  QV_ENTER(Call("GetExposureTime"), "GetExposureTime", "");
  if (microseconds == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *microseconds = settings.exposureUs;
  return Status::Ok;
}

int32_t SimCamera::SetExposureTime(unsigned microseconds) {
  QV_ENTER(Call("SetExposureTime", microseconds), "SetExposureTime", "");
  // The model's exposure limits are inclusive.
  if (microseconds < modelInfo->exposureMinUs || microseconds > modelInfo->exposureMaxUs)
    return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.exposureUs = microseconds;
  KickLocked();
  return Status::Ok;
}

int32_t SimCamera::GetExposureRange(unsigned* min, unsigned* max, unsigned* def) {
  QV_ENTER(Call("GetExposureRange"), "GetExposureRange", "");
  // Reads only the model record, so no lock is taken.
  if (min) *min = modelInfo->exposureMinUs;
  if (max) *max = modelInfo->exposureMaxUs;
  if (def) *def = modelInfo->exposureDefUs;
  return Status::Ok;
}

int32_t SimCamera::GetRealExposureTime(unsigned* microseconds) {
  QV_ENTER(Call("GetRealExposureTime"), "GetRealExposureTime", "");
  if (microseconds == nullptr) return Status::Pointer;
  // RealExposureLocked needs mu held.
  qv::MutexLock lock(mu);
  *microseconds = RealExposureLocked();
  return Status::Ok;
}

int32_t SimCamera::GetGain(unsigned short* gain) {
  QV_ENTER(Call("GetGain"), "GetGain", "");
  if (gain == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *gain = settings.gain;
  return Status::Ok;
}

int32_t SimCamera::SetGain(unsigned short gain) {
  QV_ENTER(Call("SetGain", gain), "SetGain", "");
  if (gain < modelInfo->gainMin || gain > modelInfo->gainMax) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.gain = gain;
  return Status::Ok;
}

int32_t SimCamera::GetGainRange(unsigned short* min, unsigned short* max, unsigned short* def) {
  QV_ENTER(Call("GetGainRange"), "GetGainRange", "");
  if (min) *min = modelInfo->gainMin;
  if (max) *max = modelInfo->gainMax;
  if (def) *def = modelInfo->gainDef;
  return Status::Ok;
}

// ---- colour ----

int32_t SimCamera::SetWhiteBalanceGain(const int gains[3]) {
  // Logs the three values only when the pointer is non-null, so logging never dereferences null.
  QV_ENTER(gains ? Call("SetWhiteBalanceGain", gains[0], gains[1], gains[2])
                 : Call("SetWhiteBalanceGain"),
           "SetWhiteBalanceGain", "");
  // Checked before the pointer, so a monochrome camera answers NotImplemented even for null.
  if (modelInfo->mono()) return Status::NotImplemented;
  if (gains == nullptr) return Status::Pointer;
  // All three gains are checked before any is stored, so one bad value leaves the old gains
  // intact.
  for (int i = 0; i < 3; ++i)
    if (!InRange(gains[i], -127, 127)) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.wbGain = {{gains[0], gains[1], gains[2]}};
  return Status::Ok;
}

int32_t SimCamera::GetWhiteBalanceGain(int gains[3]) {
  QV_ENTER(Call("GetWhiteBalanceGain"), "GetWhiteBalanceGain", "");
  if (modelInfo->mono()) return Status::NotImplemented;
  if (gains == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  for (int i = 0; i < 3; ++i) gains[i] = settings.wbGain[i];
  return Status::Ok;
}

// Setter and getter pairs of one int setting with a range.
#define QV_INT_SETTING(Setter, Getter, field, lo, hi, colourOnly)         \
  int32_t SimCamera::Setter(int value) {                                  \
    QV_ENTER(Call(#Setter, value), #Setter, "");                          \
    if ((colourOnly) && modelInfo->mono()) return Status::NotImplemented; \
    if (!InRange(value, lo, hi)) return Status::InvalidArgument;          \
    qv::MutexLock lock(mu);                                               \
    settings.field = value;                                               \
    return Status::Ok;                                                    \
  }                                                                       \
  int32_t SimCamera::Getter(int* value) {                                 \
    QV_ENTER(Call(#Getter), #Getter, "");                                 \
    if ((colourOnly) && modelInfo->mono()) return Status::NotImplemented; \
    if (value == nullptr) return Status::Pointer;                         \
    qv::MutexLock lock(mu);                                               \
    *value = settings.field;                                              \
    return Status::Ok;                                                    \
  }

// Only hue, saturation and brightness are colour-only. None of these setters calls KickLocked.
QV_INT_SETTING(SetHue, GetHue, hue, -180, 180, true)
QV_INT_SETTING(SetSaturation, GetSaturation, saturation, 0, 255, true)
QV_INT_SETTING(SetBrightness, GetBrightness, brightness, -255, 255, true)
QV_INT_SETTING(SetContrast, GetContrast, contrast, -255, 255, false)
QV_INT_SETTING(SetGamma, GetGamma, gamma, 20, 180, false)
QV_INT_SETTING(SetVerticalFlip, GetVerticalFlip, vflip, 0, 1, false)
QV_INT_SETTING(SetHorizontalFlip, GetHorizontalFlip, hflip, 0, 1, false)
QV_INT_SETTING(SetNegative, GetNegative, negative, 0, 1, false)
QV_INT_SETTING(SetPowerFrequency, GetPowerFrequency, powerFrequency, 0, 2, false)
QV_INT_SETTING(SetBinningMode, GetBinningMode, binningMode, 0, 1, false)
#undef QV_INT_SETTING

int32_t SimCamera::SetSpeed(unsigned short speed) {
  QV_ENTER(Call("SetSpeed", speed), "SetSpeed", "");
  // Any speed from 0 to the model record's maxSpeed.
  if (speed > modelInfo->record.maxSpeed) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.speed = speed;
  return Status::Ok;
}

int32_t SimCamera::GetSpeed(unsigned short* speed) {
  QV_ENTER(Call("GetSpeed"), "GetSpeed", "");
  if (speed == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *speed = settings.speed;
  return Status::Ok;
}

int32_t SimCamera::SetDeviceMode(int mode) {
  QV_ENTER(Call("SetDeviceMode", mode), "SetDeviceMode", "");
  // Accepts every mode from Opened to Last, inclusive.
  if (!InRange(mode, sdk::DeviceMode::Opened, sdk::DeviceMode::Last))
    return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  settings.deviceMode = mode;
  return Status::Ok;
}

// ---- thermal ----

// ---- control API ----

int32_t SimCamera::PeekState(const std::string& name, int* value) {
  // The thermal model is brought up to date first, so "temperature" and the dark current reflect
  // the moment of the call.
  qv::MutexLock lock(mu);
  UpdateThermalLocked();
  std::map<std::string, long long> state = {{"exposureUs", settings.exposureUs},
                                            {"gain", settings.gain},
                                            {"autoExposure", settings.autoExposure},
                                            {"aeTarget", settings.aeTarget},
                                            {"aeMaxTime", settings.aeMaxTime},
                                            {"aeMaxGain", settings.aeMaxGain},
                                            {"wbRed", settings.wbGain[0]},
                                            {"wbGreen", settings.wbGain[1]},
                                            {"wbBlue", settings.wbGain[2]},
                                            {"hue", settings.hue},
                                            {"saturation", settings.saturation},
                                            {"brightness", settings.brightness},
                                            {"contrast", settings.contrast},
                                            {"gamma", settings.gamma},
                                            {"vflip", settings.vflip},
                                            {"hflip", settings.hflip},
                                            {"negative", settings.negative},
                                            {"speed", settings.speed},
                                            {"powerFrequency", settings.powerFrequency},
                                            {"binningMode", settings.binningMode},
                                            {"fan", settings.fan},
                                            {"tecTarget", settings.tecTarget},
                                            {"temperature", std::lround(temperature)},
                                            {"deviceMode", settings.deviceMode},
                                            {"resolutionIndex", settings.resolutionIndex},
                                            {"roiX", settings.roiX},
                                            {"roiY", settings.roiY},
                                            {"roiWidth", settings.roiWidth},
                                            {"roiHeight", settings.roiHeight},
                                            {"missedPulses", missedPulses}};
  // Frame storage in KiB, while no stream thread owns the slots (else -1).
  state["frameStorageKiB"] =
      streaming || retiring ? -1 : static_cast<long long>(FrameSlotBytesLocked() / 1024);
  // These derived values use the exposure conditions the current settings produce.
  const ExposureConditions x = ExposureLocked();
  const PixelFormat* format = PixelFormatLocked();
  // Without a pixel format, the depth is taken as 8 bits.
  const unsigned depth = format != nullptr ? format->depth : 8;
  const double milli = 1000.0;
  // One step at depth d spans 2^(16 - d) ADU16 steps, scaled by 1000. Example: 0.153 e-/ADU16 at
  // 12 bits gives 0.153 x 16 = 2.44, reported as about 2441.
  state["electronsPerAdu"] = std::llround(ElectronsPerAdu16(sensor, x) *
                                          std::ldexp(1.0, 16 - static_cast<int>(depth)) * milli);
  state["readNoise"] = std::llround(x.readNoiseE * milli);
  state["darkCurrent"] = std::llround(DarkCurrentE(sensor, x.temperatureC) * milli);
  state["pictureTemperature"] = std::lround(x.temperatureC * 10.0);  // tenths
  // An unknown name gives InvalidArgument. A known value is narrowed to int.
  auto it = state.find(name);
  if (it == state.end()) return Status::InvalidArgument;
  *value = static_cast<int>(it->second);
  return Status::Ok;
}

// ---- parameters and capabilities ----

int32_t SimCamera::CapabilityValue(const std::string& name) {
  // Overrides win, even for names with no built-in value. Any other name gives 0.
  auto it = capabilityOverrides.find(name);
  if (it != capabilityOverrides.end()) return it->second;
  if (name == "issupportgain") return 1;
  if (name == "supportbandwidth") return modelInfo->has(SdkCapability::GigE) ? 1 : 0;
  if (name == "maxCDS") return modelInfo->maxCds;
  if (name == "defAntiBlooming") return modelInfo->maxAntiBlooming > 1 ? 1 : 0;
  return 0;
}

int32_t SimCamera::QueryCapability(const char* name) {
  // A null name becomes the empty string, so it is logged and looked up like any other.
  const std::string n = name ? name : "";
  QV_ENTER(Call("QueryCapability", n), "QueryCapability", n);
  // Returns the capability's value itself, not a status code.
  return CapabilityValue(n);
}

int32_t SimCamera::GetParameter(const char* name, int* value) {
  const std::string n = name ? name : "";
  QV_ENTER(Call("GetParameter", n), "GetParameter", n);
  if (value == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  auto it = settings.parameters.find(n);
  // Only parameters already present in settings.parameters exist. Neither call adds a new one.
  if (it == settings.parameters.end()) return Status::NotImplemented;
  *value = it->second;
  return Status::Ok;
}

int32_t SimCamera::SetParameter(const char* name, int value) {
  const std::string n = name ? name : "";
  QV_ENTER(Call("SetParameter", n, value), "SetParameter", n);
  qv::MutexLock lock(mu);
  auto it = settings.parameters.find(n);
  if (it == settings.parameters.end()) return Status::NotImplemented;
  // Only AwbInterval and AwbOff are range-checked; every other existing parameter takes any int.
  if (n == "AwbInterval" && !InRange(value, 100, 600000)) return Status::InvalidArgument;
  if (n == "AwbOff" && !InRange(value, 0, 1)) return Status::InvalidArgument;
  it->second = value;
  return Status::Ok;
}

}  // namespace qv::sim
