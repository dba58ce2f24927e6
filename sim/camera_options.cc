// Options, named values and I/O lines of a SimCamera.
#include <algorithm>
#include <cstring>

#include "sim/camera_enter.h"
#include "sim/option_rules.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;
namespace io = sdk::IoRequest;

// Both ends are inclusive, and long long holds any int input and any rule bound without overflow;
// for example, InRange(20000, 0, 20000) is true.
bool InRange(long long v, long long lo, long long hi) { return v >= lo && v <= hi; }

// Indexed by lane number. ReadOptionLocked refuses lanes from 4 up before indexing, so these four
// entries cover every lane it can reach.
constexpr int kLaneWidths[] = {1, 2, 4, 8};

// Supported directions per I/O line (sdk::IoDirection bits).
int LineDirections(unsigned line) {
  if (line == 0) return sdk::IoDirection::Input;              // opto-isolated input
  if (line == 1) return sdk::IoDirection::Output;             // opto-isolated output
  return sdk::IoDirection::Input | sdk::IoDirection::Output;  // GPIO
}

// A line with one fixed direction refuses a direction change.
bool FixedDirection(unsigned line) {
  return LineDirections(line) != (sdk::IoDirection::Input | sdk::IoDirection::Output);
}

// The range of each read-write I/O setting, by its read request.
struct IoRule {
  // The code of the read request. IoLocked treats an even request as the write of the read code
  // one below it, so a read code r pairs with the write r + 1.
  unsigned read;
  // Inclusive bounds, checked only when the setting is written.
  long long lo, hi;
};
// IoRuleFor scans this table in order, so if a read code were listed twice, its first entry would
// win.
constexpr IoRule kIoRules[] = {
    {io::GetDirection, 0, 1},
    {io::GetOutputInverter, 0, 1},
    {io::GetInputActivation, 0, 3},
    {io::GetDebouncerTime, 0, 20000},
    {io::GetTriggerSource, 0, sdk::TriggerSource::Last},
    {io::GetTriggerDelay, 0, 5000000},
    {io::GetCounterSource, 0, 2},
    {io::GetCounterValue, 1, 65535},
    {io::GetPwmSource, 0, 2},
    {io::GetOutputMode, 0, 5},
    {io::GetStrobeDelayMode, 0, 1},
    {io::GetStrobeDelayTime, 0, 5000000},
    {io::GetStrobeDuration, 0, 5000000},
    {io::GetUserValue, 0, 5000000},
};

// A code missing from the table gives null, which IoLocked turns into NotImplemented.
const IoRule* IoRuleFor(unsigned readCode) {
  for (const IoRule& r : kIoRules)
    if (r.read == readCode) return &r;
  return nullptr;
}

}  // namespace

// With the HDR capability the valid modes are 0 through Hdr. Without it they are 0 through Hdr -
// 1, so Hdr itself fails the range checks in WriteNamedLocked and GetNamedValueText.
// PixelFormatListLocked also uses this count to decide whether the HDR format list applies.
int SimCamera::GainModeCount() const {
  // The HDR mode is the last, on the models that have it.
  return modelInfo->has(SdkCapability::HdrConversionGain) ? sdk::GainMode::Hdr + 1
                                                          : sdk::GainMode::Hdr;
}

// Returns 0, 1 or 2 for FFC, DFC or FPNC joined to the suffix, and -1 for any other name. For
// example, "DFCEnable" with "Enable" gives 1, which indexes settings.corrections.
int SimCamera::CorrectionIndex(const std::string& name, const char* suffix) const {
  const char* prefixes[] = {"FFC", "DFC", "FPNC"};
  for (int i = 0; i < 3; ++i)
    if (name == std::string(prefixes[i]) + suffix) return i;
  return -1;
}

// ---- options ----

// Read-only options the camera computes; a value set through the
// configuration or QvSimSetOption replaces the computed one.
static bool Computed(unsigned option) {
  // PokeOption writes the option map directly, so it can store a value for any of these;
  // ReadOptionLocked then returns that value instead of computing one.
  switch (option) {
    case opt::TecPower:
    case opt::TecPowerMax:
    case opt::FrameRateMax:
    case opt::HeaterMax:
    case opt::PowerConsumption:
    case opt::TecTargetRange:
    case opt::VoltageBiasRange:
    case opt::AntiBloomingMax:
      return true;
    default:
      return false;
  }
}

int32_t SimCamera::ReadOptionLocked(unsigned option, int* value) {
  using namespace SdkCapability;
  const ModelInfo& m = *modelInfo;
  if (Computed(option)) {
    auto preset = settings.options.find(option);
    if (preset != settings.options.end()) {
      *value = preset->second;
      return Status::Ok;
    }
  }
  // Each case that breaks out of this switch, typically because the model lacks the capability,
  // ends in NotImplemented below.
  switch (option) {
    case opt::TecPower:  // in the unit of TecPowerMax
      if (!m.has(Cooler)) break;
      // The thermal state is brought up to date first, so the power reflects the time elapsed.
      // With Tec off, the power reads 0.
      UpdateThermalLocked();
      *value = settings.options[opt::Tec] ? TecPowerLocked() : 0;
      return Status::Ok;
    case opt::TecPowerMax:
      if (!m.has(Cooler)) break;
      *value = 1000;
      return Status::Ok;
    case opt::FrameRateMax:
      if (!m.has(FrameRateControl)) break;
      *value = MaxFrameRateTenthsLocked();
      return Status::Ok;
    case opt::FrameRate:
      if (!m.has(FrameRateControl)) break;
      *value = std::min(settings.options[opt::FrameRate], MaxFrameRateTenthsLocked());
      return Status::Ok;
    case opt::HeaterMax:
      if (!m.has(Heater)) break;
      *value = static_cast<int>(m.maxHeater);
      return Status::Ok;
    case opt::PowerConsumption:  // mW
      if (!m.has(Usb3) && !m.has(Usb32)) break;
      *value = 2400 + (m.has(Cooler) && settings.options[opt::Tec] ? 5000 : 0);
      return Status::Ok;
    case opt::TecTargetRange:
      if (!m.has(Cooler)) break;
      *value = sdk::PackRange(sdk::TecRange::DefaultLow, sdk::TecRange::DefaultHigh);
      return Status::Ok;
    case opt::Lane: {
      if (m.laneCount <= 1) break;
      // For this option *value is also an input: the caller puts the query there. Count returns
      // the lane count, a Width-tagged query returns the width of the indexed lane, and any other
      // value returns the selected lane.
      const uint32_t query = static_cast<uint32_t>(*value);
      if (query == sdk::LaneQuery::Count) {
        *value = static_cast<int>(m.laneCount);
      } else if ((query & sdk::LaneQuery::TagMask) == sdk::LaneQuery::Width) {
        const unsigned lane = query & sdk::LaneQuery::IndexMask;
        // The bound of 4 keeps the kLaneWidths index in range even when the model declares more
        // lanes. For example, lane 5 of 6 gives InvalidArgument.
        if (lane >= m.laneCount || lane >= 4) return Status::InvalidArgument;
        *value = kLaneWidths[lane];
      } else {
        *value = settings.options[opt::Lane];
      }
      return Status::Ok;
    }
    case opt::VoltageBiasRange:
      if (!m.has(SdkCapability::GigE)) break;
      *value = sdk::PackRange(0, kMaxVoltageBias);
      return Status::Ok;
    case opt::AntiBloomingMax:
      // A maximum of 0 or 1 means the model offers no anti-blooming range.
      if (m.maxAntiBlooming <= 1) break;
      *value = m.maxAntiBlooming;
      return Status::Ok;
    // Any other option is readable exactly when it has an entry in the map, so the map's keys
    // decide which plain options a model supports.
    default: {
      auto it = settings.options.find(option);
      if (it == settings.options.end()) break;
      *value = it->second;
      return Status::Ok;
    }
  }
  return Status::NotImplemented;
}

// Gives the upper bound that ValueFits checks against. Apart from Fixed, each bound comes from the
// model or from the live geometry; for example, LastLane with 4 lanes gives 3.
long long SimCamera::OptionMaxLocked(const OptionRule& rule) {
  const ModelInfo& m = *modelInfo;
  switch (rule.limit) {
    case Limit::Fixed:
      return rule.max;
    case Limit::HeaterLevels:
      return m.maxHeater;
    case Limit::CdsLevels:
      return m.maxCds;
    case Limit::LastLane:
      return static_cast<long long>(m.laneCount) - 1;
    case Limit::AntiBloomingLevels:
      return m.maxAntiBlooming;
    case Limit::ConversionGainLevels:  // LCG, HCG, and a third level where the sensor has one
      // 2 allows a third level; 1 allows only LCG and HCG.
      return m.has(SdkCapability::ThreeLevelConversionGain) ||
                     m.has(SdkCapability::HdrConversionGain)
                 ? 2
                 : 1;
    // The maximum depends on the region and binning at the moment of the write.
    case Limit::FrameRateMax:
      return MaxFrameRateTenthsLocked();
  }
  // Reached only for a limit kind the switch does not list.
  return rule.max;
}

// Only matters while streaming. A binning write is refused only when its factor bits differ, so
// other bits of the binning word can still change. A rotation is refused when it switches between
// the two axis classes: 0 to 180 and 90 to 270 pass, 0 to 90 does not.
bool SimCamera::StreamRefusesLocked(const OptionRule& rule, int stored, int value) {
  if (!streaming) return false;
  switch (rule.lock) {
    case StreamLock::None:
      return false;
    case StreamLock::BinFactor:
      return (value & sdk::Binning::FactorMask) != (stored & sdk::Binning::FactorMask);
    case StreamLock::Orientation:
      return (value % 180) != (RotationLocked() % 180);
  }
  return false;
}

// WriteOptionLocked calls this before storing, so *stored still holds the old value when each case
// compares against it.
void SimCamera::OptionChangingLocked(unsigned option, int* stored, int value) {
  switch (option) {
    case opt::Tec:
      UpdateThermalLocked();                                  // the time so far at the old setting
      if (value == 1 && settings.fan == 0) settings.fan = 1;  // the cooler needs its fan
      break;
    case opt::TriggerMode:
      // Writing the mode already set keeps the pending counts and the frame schedule.
      if (value == *stored) break;
      pendingTriggers = 0;
      pendingPulses = 0;
      acceptedCount = 0;
      // The sensor starts over in the new mode: a free-running frame is
      // exposed from now on (a trigger or pulse sets its own time).
      *stored = value;
      nextFrameDue = Clock::now() + FramePeriodLocked();
      KickLocked();
      break;
    case opt::WhiteBalanceInterval:
      // Only the change from off to a non-zero interval schedules an immediate white balance.
      // Moving from one non-zero interval to another leaves nextWbDue alone.
      if (value != 0 && *stored == 0) {
        nextWbDue = Clock::now();
        KickLocked();
      }
      break;
    default:
      break;
  }
}

// The checks run in a fixed order: computed options are refused, then the factory reset, then
// unknown options, then the rule's range, then the streaming lock, then side effects, and the
// store comes last.
int32_t SimCamera::WriteOptionLocked(unsigned option, int value) {
  if (Computed(option)) return Status::AccessDenied;
  // FactorySettings takes only 0. It replaces the whole Settings struct, region and resolution
  // included, and is refused while streaming. It returns early, so the option itself is never
  // stored.
  if (option == opt::FactorySettings) {
    if (value != 0) return Status::InvalidArgument;
    if (streaming) return Status::WrongState;
    settings = DefaultSettings();
    wbOncePending = false;
    return Status::Ok;
  }
  auto it = settings.options.find(option);
  if (it == settings.options.end()) return Status::NotImplemented;
  int& stored = it->second;
  // An option without a rule accepts any int.
  if (const OptionRule* rule = OptionRuleFor(option)) {
    // The context is built on every write, so a pixel format is checked against the list for the
    // current gain mode.
    const ValueContext context{OptionMaxLocked(*rule), PixelFormatListLocked(), modelInfo->mono()};
    if (!ValueFits(*rule, value, context)) return Status::InvalidArgument;
    if (StreamRefusesLocked(*rule, stored, value)) return Status::WrongState;
  }
  OptionChangingLocked(option, &stored, value);
  stored = value;
  return Status::Ok;
}

int32_t SimCamera::PutOption(unsigned option, int value) {
  QV_ENTER(Call("PutOption", option, value), "PutOption", std::to_string(option));
  qv::MutexLock lock(mu);
  return WriteOptionLocked(option, value);
}

// A null pointer is refused before the mutex is taken.
int32_t SimCamera::GetOption(unsigned option, int* value) {
  QV_ENTER(Call("GetOption", option), "GetOption", std::to_string(option));
  if (value == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  return ReadOptionLocked(option, value);
}

// The Peek and Poke forms take only the mutex.
int32_t SimCamera::PeekOption(unsigned option, int* value) {
  qv::MutexLock lock(mu);
  return ReadOptionLocked(option, value);
}

int32_t SimCamera::PokeOption(unsigned option, int value) {
  qv::MutexLock lock(mu);
  // This skips the Computed, range and streaming checks. It can also add an option that was not in
  // the map, which GetOption and PutOption then accept.
  settings.options[option] = value;
  return Status::Ok;
}

// ---- named values ----

int32_t SimCamera::ReadNamedLocked(const std::string& name, int* value) {
  // The pixel format lives in the option map, not in settings.named.
  if (name == "PixelFormat") {
    *value = PixelFormatIndexLocked();
    return Status::Ok;
  }
  int c = CorrectionIndex(name, "Enable");
  if (c >= 0) {
    *value = settings.corrections[c].enabled ? 1 : 0;
    return Status::Ok;
  }
  c = CorrectionIndex(name, "Status");
  if (c >= 0) {
    namespace word = sdk::CorrectionStatus;
    const Correction& k = settings.corrections[c];
    // Enabled takes precedence over initialised. Once an Init target is set, the done count and
    // the target are packed above the state bits.
    const int state = k.enabled ? word::Enabled : (k.initialised ? word::Initialised : word::Idle);
    *value = state | (k.target ? static_cast<int>((k.done << word::DoneShift) |
                                                  (k.target << word::RequestedShift))
                               : 0);
    return Status::Ok;
  }
  // Every other name reads settings.named, and a name absent there is NotImplemented.
  auto it = settings.named.find(name);
  if (it == settings.named.end()) return Status::NotImplemented;
  *value = it->second;
  return Status::Ok;
}

int32_t SimCamera::WriteNamedLocked(const std::string& name, int value) {
  // Going through the option path applies the pixel-format rule and the streaming check.
  if (name == "PixelFormat") return WriteOptionLocked(opt::PixelFormat, value);
  int c = CorrectionIndex(name, "Enable");
  if (c >= 0) {
    if (!InRange(value, 0, 1)) return Status::InvalidArgument;
    settings.corrections[c].enabled = value != 0;
    return Status::Ok;
  }
  c = CorrectionIndex(name, "Init");
  if (c >= 0) {
    // Each Init, even one repeating the same target, restarts the count at zero, clears
    // initialised and takes a new build number.
    if (!InRange(value, 1, 255)) return Status::InvalidArgument;
    Correction& k = settings.corrections[c];
    k.target = static_cast<unsigned>(value);
    k.done = 0;
    k.initialised = false;
    k.build = ++correctionBuilds;
    return Status::Ok;
  }
  // A Status word can only be read.
  if (CorrectionIndex(name, "Status") >= 0) return Status::AccessDenied;
  // GainMode is special only on models whose named map holds it; on other models it falls through
  // to NotImplemented.
  if (name == "GainMode" && settings.named.count("GainMode")) {
    if (!InRange(value, 0, GainModeCount() - 1)) return Status::InvalidArgument;
    settings.named["GainMode"] = value;
    // Keep the pixel format when the new mode offers it, else take the first.
    const auto& list = PixelFormatListLocked();
    const int format = PixelFormatIndexLocked();
    // A negative index is rejected before the cast to unsigned, so it cannot wrap into a large
    // value that happens to match the list.
    if (format < 0 ||
        std::find(list.begin(), list.end(), static_cast<unsigned>(format)) == list.end())
      settings.options[opt::PixelFormat] = static_cast<int>(list.front());
    return Status::Ok;
  }
  auto it = settings.named.find(name);
  if (it == settings.named.end()) return Status::NotImplemented;
  it->second = value;
  return Status::Ok;
}

int32_t SimCamera::SetNamedValue(const char* name, int value) {
  // A null name becomes an empty string, so the Call record and the lookups never dereference
  // null.
  const std::string n = name ? name : "";
  QV_ENTER(Call("SetNamedValue", n, value), "SetNamedValue", n);
  qv::MutexLock lock(mu);
  return WriteNamedLocked(n, value);
}

int32_t SimCamera::GetNamedValue(const char* name, int* value) {
  const std::string n = name ? name : "";
  QV_ENTER(Call("GetNamedValue", n), "GetNamedValue", n);
  if (value == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  return ReadNamedLocked(n, value);
}

int32_t SimCamera::GetNamedValueText(const char* name, char text[128]) {
  const std::string n = name ? name : "";
  QV_ENTER(Call("GetNamedValueText", n), "GetNamedValueText", n);
  if (text == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  const char* value = nullptr;
  if (n == "PixelFormat") {
    const PixelFormat* format = PixelFormatLocked();
    if (format == nullptr) return Status::Fail;  // a preset outside the table has no name
    value = format->name;
  } else if (n == "GainMode" && settings.named.count("GainMode")) {
    // The count was checked first, so operator[] here cannot insert an entry.
    const int mode = settings.named["GainMode"];
    // A preset value can lie outside the model's mode range.
    if (!InRange(mode, 0, GainModeCount() - 1))
      return Status::Fail;  // a preset the model has no name for
    value = sdk::GainModeNames[mode];
  } else {
    return Status::NotImplemented;
  }
  // The buffer is zeroed first and at most 127 characters are copied, so the text always ends in a
  // terminator. A longer name is cut at 127.
  std::memset(text, 0, 128);
  std::strncpy(text, value, 127);
  return Status::Ok;
}

int32_t SimCamera::ListNamedValues(const char* name, int* count, int reserved,
                                   const char* names[128]) {
  const std::string n = name ? name : "";
  QV_ENTER(Call("ListNamedValues", n, reserved), "ListNamedValues", n);
  if (count == nullptr || names == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  std::vector<const char*> list;
  if (n == "PixelFormat") {
    // Formats missing from the table are skipped, so the count can be lower than the length of the
    // format list.
    for (unsigned f : PixelFormatListLocked())
      if (const PixelFormat* format = sdk::PixelFormatAt(f)) list.push_back(format->name);
  } else if (n == "GainMode" && settings.named.count("GainMode")) {
    for (int i = 0; i < GainModeCount(); ++i) list.push_back(sdk::GainModeNames[i]);
  } else {
    return Status::NotImplemented;
  }
  const size_t filled = std::min<size_t>(list.size(), 128);
  for (size_t i = 0; i < filled; ++i) names[i] = list[i];
  // With exactly 128 names there is no room for a null marker, and the caller must rely on count.
  if (filled < 128) names[filled] = nullptr;
  *count = static_cast<int>(filled);
  return Status::Ok;
}

int32_t SimCamera::PeekNamedValue(const char* name, int* value) {
  qv::MutexLock lock(mu);
  return ReadNamedLocked(name ? name : "", value);
}

// Unlike PokeOption, this goes through WriteNamedLocked and its checks.
int32_t SimCamera::PokeNamedValue(const char* name, int value) {
  qv::MutexLock lock(mu);
  return WriteNamedLocked(name ? name : "", value);
}

// ---- I/O lines ----

int32_t SimCamera::IoLocked(unsigned line, unsigned request, int input, int* output) {
  if (line >= settings.io.size()) return Status::InvalidArgument;
  auto& values = settings.io[line];
  // Directions come from the line number, not from the stored values, so PokeIo cannot change
  // them.
  if (request == io::GetDirections) {
    if (output == nullptr) return Status::Pointer;
    *output = LineDirections(line);
    return Status::Ok;
  }
  if (request == io::GetCounter) {
    if (output == nullptr) return Status::Pointer;
    *output = values[io::GetCounter];
    return Status::Ok;
  }
  // ResetCounter ignores both input and output.
  if (request == io::ResetCounter) {
    values[io::GetCounter] = 0;
    return Status::Ok;
  }
  // For example, if a read code were 11, request 12 would write the same setting.
  const bool write = (request % 2) == 0;
  const IoRule* rule = IoRuleFor(write ? request - 1 : request);
  if (rule == nullptr) return Status::NotImplemented;
  if (!write) {
    if (output == nullptr) return Status::Pointer;
    *output = values[rule->read];
    return Status::Ok;
  }
  if (!InRange(input, rule->lo, rule->hi)) return Status::InvalidArgument;
  if (rule->read == io::GetDirection && FixedDirection(line)) return Status::WrongState;
  // Values are kept under the read code, so a read and its write share one entry.
  values[rule->read] = input;
  return Status::Ok;
}

int32_t SimCamera::IoControl(unsigned line, unsigned request, int input, int* output) {
  QV_ENTER(Call("IoControl", line, request, input), "IoControl", std::to_string(request));
  qv::MutexLock lock(mu);
  return IoLocked(line, request, input, output);
}

int32_t SimCamera::PeekIo(unsigned line, unsigned request, int* value) {
  qv::MutexLock lock(mu);
  if (line >= settings.io.size()) return Status::InvalidArgument;
  if (request == io::GetDirections) {
    *value = LineDirections(line);
    return Status::Ok;
  }
  // Maps a write code to its read code the same way IoLocked does, but needs no rule. Whatever is
  // stored is returned, and a code never stored gives NotImplemented.
  auto it = settings.io[line].find(request % 2 == 0 ? request - 1 : request);
  if (it == settings.io[line].end()) return Status::NotImplemented;
  *value = it->second;
  return Status::Ok;
}

int32_t SimCamera::PokeIo(unsigned line, unsigned request, int value) {
  qv::MutexLock lock(mu);
  if (line >= settings.io.size()) return Status::InvalidArgument;
  // No range or direction checks apply here; this can create an entry that IoLocked then reads or
  // rejects by its rule.
  settings.io[line][request % 2 == 0 ? request - 1 : request] = value;
  return Status::Ok;
}

}  // namespace qv::sim
