/*
 * Builds the camera's properties from one table, kRows, in which each row names a property and the
 * functions that decide whether it exists, its initial value, its allowed values, its limits and
 * its handler. PropertyCatalogue::Create walks the table for one phase per call, so the
 * identification rows, the main rows and the rows made after the first stream start come from
 * separate calls. For each row it makes a fresh RowContext, runs the gate, then the allowed-values
 * and value functions, creates the property and sets its allowed values and limits. Gates may keep
 * what they read in the RowContext so the value and limits functions reuse it, and some
 * allowed-value functions also store their list in the camera's ValueLists for the handlers.
 */
#include "camera/controls/catalogue.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "camera/controls/context.h"
#include "camera/controls/control_action.h"
#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/reading.h"
#include "camera/controls/readings.h"
#include "framework/value_text.h"

namespace qv::controls {

namespace {

namespace opt = sdk::Option;
namespace io = sdk::IoRequest;
using Phase = PropertyCatalogue::Phase;
using Kind = MM::PropertyKind;
using List = Texts ValueLists::*;

// The identification records, read once before the identification rows
// (several of them show parts of one record) and only read by them.
struct Identity {
  // serialStatus stays -1 unless the serial interface is found and GetSerialNumber answers, so a
  // negative status means no SerialNumber row.
  int32_t serialStatus = -1;
  char serial[32] = {};
  // The buffers start zeroed, so a record the SDK never fills reads as an empty string and its
  // row's gate skips it.
  char date[16] = {}, firmware[16] = {}, hardware[16] = {}, fpga[16] = {};
};

Identity ReadIdentity(SdkCamera& sdkCamera) {
  Identity identity;
  void* object = nullptr;
  // Each interface is queried separately; a failed query or a null object leaves that part of the
  // record at its defaults.
  if (sdkCamera.QueryInterface(&SdkSerialInfoId, &object) >= 0 && object != nullptr) {
    identity.serialStatus = static_cast<SdkSerialInfo*>(object)->GetSerialNumber(identity.serial);
    // The last byte is forced to a terminator so a serial that fills all 32 bytes still ends; at
    // most 31 characters are shown.
    identity.serial[sizeof identity.serial - 1] = '\0';
  }
  // object is reset so a query that succeeds without writing cannot reuse the serial interface
  // pointer.
  object = nullptr;
  if (sdkCamera.QueryInterface(&SdkVersionInfoId, &object) >= 0 && object != nullptr) {
    auto* version = static_cast<SdkVersionInfo*>(object);
    version->GetProductionDate(identity.date);
    version->GetFirmwareVersion(identity.firmware);
    version->GetHardwareVersion(identity.hardware);
    version->GetFpgaVersion(identity.fpga);
    // Each version buffer is 16 bytes, so byte 15 is overwritten with a terminator, capping each
    // text at 15 characters.
    for (char* text : {identity.date, identity.firmware, identity.hardware, identity.fpga}) {
      text[15] = '\0';
    }
  }
  return identity;
}

// One row's creation: the camera, and what the row's gate read, which the
// row's value and limits then show instead of asking the SDK again. Every
// row gets a fresh one, so nothing one row reads reaches another and the
// rows may stand in any order.
struct RowContext {
  // identity is held by reference; Create's local Identity outlives every RowContext made in its
  // loop.
  RowContext(Context& c, const Identity& i)
      : camera(c), sdkCamera(*c.sdkCamera), model(c.entry.model), identity(i) {}

  Context& camera;
  SdkCamera& sdkCamera;
  const SdkModel* model;
  const Identity& identity;

  OptionRead gateRead{-1, 0};   // the value the property shows, as the gate read it
  OptionRead limitRead{-1, 0};  // a range or maximum the gate read, for the limits
  Reading gateReading;          // a whole reading the gate made

  // Reads one SDK option through ReadOption with the given preset; the result carries both the
  // status that ok() tests and the value.
  OptionRead Option(unsigned number, int preset) {
    return ReadOption(sdkCamera, number, preset);
  }
  // Capability bits are tested against the model record; the model pointer is handed to
  // HasCapability as it is, and may be null.
  bool Has(unsigned bit) const { return HasCapability(model, bit); }
};

using GateFn = bool (*)(RowContext&);
using ValueFn = Reading (*)(RowContext&);
using AllowedFn = Texts (*)(RowContext&);
using LimitsFn = bool (*)(RowContext&, double& lower, double& upper);

// One table entry; which of gate, value, allowed, limits and control are null decides which steps
// Create takes for the property.
struct Row {
  // Only rows whose phase matches Create's argument are made in that call.
  Phase phase;
  const char* name;
  Kind kind;
  bool readOnly;
  GateFn gate;          // null: always created
  const char* literal;  // the initial value when value is null or gives none
  ValueFn value;        // creation's reading (Gap::Fill where the reading has one)
  AllowedFn allowed;    // null: no allowed values
  LimitsFn limits;      // null: no limits
  Control control;      // null: no handler
};

// ---- small value helpers ---------------------------------------------------

std::string Decimal(long value) { return value_text::FormatLong(value); }

// The levels 0 or 1 to a model's maximum of a setting the SDK takes as an
// unsigned short: a maximum past that range (a garbled model record) lists
// only the levels the SDK can be given.
long ShortLevelMaximum(const SdkModel* model, uint32_t SdkModel::*field) {
  // No model record gives a maximum of 0; a recorded maximum of 70000 gives 65535.
  if (model == nullptr) return 0;
  return std::min<long>(model->*field, std::numeric_limits<unsigned short>::max());
}

Texts NumberTexts(long first, long last) {
  Texts texts;
  // Inclusive at both ends and empty when first exceeds last: NumberTexts(1, 0) gives nothing,
  // NumberTexts(0, 3) gives 0, 1, 2, 3.
  for (long i = first; i <= last; ++i) texts.push_back(Decimal(i));
  return texts;
}

// ---- generic row pieces ------------------------------------------------------

template <unsigned Bit>
bool Cap(RowContext& c) {
  // Lets a row test one capability bit without a named gate; NotCap below creates the row only
  // when the bit is absent.
  return c.Has(Bit);
}
template <unsigned Bit>
bool NotCap(RowContext& c) {
  return !c.Has(Bit);
}
template <long Lower, long Upper>
bool Range(RowContext&, double& lower, double& upper) {
  // Fixed limits from the template arguments; they always apply, since the function returns true.
  lower = static_cast<double>(Lower);
  upper = static_cast<double>(Upper);
  return true;
}
template <List Member>
Texts MemberList(RowContext& c) {
  // Returns a copy of the camera's list, so what the property offers is fixed at creation even if
  // the list later changes.
  return c.camera.lists.*Member;
}
template <const Texts& (*Make)()>
Texts Fixed(RowContext&) {
  return Make();
}
template <const char* const* Texts_, size_t N>
Texts Local(RowContext&) {
  // N must match the array's length; Local<kBinFactors, 8> copies all eight texts.
  return Texts(Texts_, Texts_ + N);
}

// A property's reading taken as it is (it always shows something).
template <std::string (*Read)(Context&)>
Reading Via(RowContext& c) {
  return Read(c.camera);
}
// A reading that may find nothing to show, filled for creation.
template <Reading (*Read)(Context&, Gap)>
Reading Filled(RowContext& c) {
  return Read(c.camera, Gap::Fill);
}

// Fills a camera value list where the catalogue defines it, and offers it.
template <List Member>
Texts Fill(RowContext& c, Texts values) {
  // The list is stored in the camera before being copied out, so the handlers find the same texts
  // the property allows.
  c.camera.lists.*Member = std::move(values);
  return c.camera.lists.*Member;
}

// ---- properties backed by one SDK setting ---------------------------------------

// The row's control: the setting's shape.
template <const OptionSetting* Setting>
int OptionOf(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  // Each of these adapts one setting constant to the handler signature the table's control field
  // takes, so a setting needs no handler function of its own.
  return OptionControl(camera, *Setting, prop, kind);
}
template <const SdkSetting* Setting>
int SdkOf(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return SdkControl(camera, *Setting, prop, kind);
}
template <const IoSetting* Setting>
int IoOf(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  return IoSettingControl(camera, *Setting, prop, kind);
}

// The row's value: the setting's reading.
template <const OptionSetting* Setting>
Reading OptionValue(RowContext& c) {
  // Read with Gap::Fill, so a read that finds nothing still yields a value for creation.
  return OptionReading(c.camera, *Setting, Gap::Fill);
}
template <const SdkSetting* Setting>
Reading SdkValue(RowContext& c) {
  // Preset 0 is the starting value for the SDK read; SdkValueFrom passes its own instead.
  return SdkReading(c.camera, *Setting, 0);
}
// The same readings, started from a pre-set of the row's own: one inside the
// property's limits where a refresh's would be refused by them, so a failed
// read still creates a value the property can hold.
template <const OptionSetting* Setting, int Preset>
Reading OptionValueFrom(RowContext& c) {
  // The option is read with the row's own preset and the raw value is formatted through the
  // setting, so the text comes from the preset when the read does not replace it.
  const OptionRead read = c.Option(Setting->option, Preset);
  return OptionText(c.camera, *Setting, read.value, Gap::Fill);
}
template <const SdkSetting* Setting, int Preset>
Reading SdkValueFrom(RowContext& c) {
  return SdkReading(c.camera, *Setting, Preset);
}
// I/O rows are created on line 0, the line "IO:Line Select" starts on.
template <const IoSetting* Setting>
Reading IoValue(RowContext& c) {
  return IoReading(c.camera, *Setting, 0, Gap::Fill);
}

// Gates that create the row when an option reads (from 0), and hand the
// read to the row's value: the setting's text of it (Gated, GatedValue), or
// a family's text of a read value (OptionGate, GateText).
template <unsigned Number>
bool OptionGate(RowContext& c) {
  // The whole read is kept in gateRead; only its status decides the gate, and the value functions
  // later format gateRead.value without reading again.
  c.gateRead = c.Option(Number, 0);
  return c.gateRead.ok();
}
template <const OptionSetting* Setting>
bool Gated(RowContext& c) {
  // Unlike OptionGate, the read starts from the setting's own preset rather than 0.
  c.gateRead = c.Option(Setting->option, Setting->preset);
  return c.gateRead.ok();
}
template <const OptionSetting* Setting>
Reading GatedValue(RowContext& c) {
  // Depends on the gate having run in the same RowContext; on a row without such a gate, gateRead
  // still holds its initial value.
  return OptionText(c.camera, *Setting, c.gateRead.value, Gap::Fill);
}
template <std::string (*Text)(int)>
Reading GateText(RowContext& c) {
  // The family's formatter turns the raw value the gate read into the property's text.
  return Text(c.gateRead.value);
}

// ---- identification ----------------------------------------------------------

Reading ModelName(RowContext& c) {
  char buffer[256] = {};
  if (c.model != nullptr && c.model->modelName != nullptr) {
    // Copies at most 255 characters so the text ends inside the buffer; a missing model or name
    // gives an empty value.
    std::strncpy(buffer, c.model->modelName, sizeof buffer - 1);
  }
  return std::string(buffer);
}

bool HasSensorKind(RowContext& c) {
  // Only a model flagged with one of the three sensor kinds gets a Sensor row.
  return c.Has(SdkCapability::Cmos) || c.Has(SdkCapability::ProgressiveCcd) ||
         c.Has(SdkCapability::InterlacedCcd);
}
Reading SensorText(RowContext& c) {
  // The CCD bits are tested first, so a model flagged both CCD and CMOS reads as CCD; CMOS without
  // the global shutter bit is shown as rolling shutter. A monochrome progressive model reads
  // Progressive CCD, Mono.
  const char* format = c.Has(SdkCapability::ProgressiveCcd)  ? "Progressive CCD, %s"
                       : c.Has(SdkCapability::InterlacedCcd) ? "Interlaced CCD, %s"
                       : c.Has(SdkCapability::GlobalShutter) ? "CMOS, Global Shutter, %s"
                                                             : "CMOS, Rolling Shutter, %s";
  return (boost::format(format) % (c.Has(SdkCapability::Monochrome) ? "Mono" : "Color")).str();
}

bool IsGigE(RowContext& c) {
  using namespace SdkCapability;
  // Any of the five Ethernet speed bits counts as GigE.
  return c.Has(GigE) || c.Has(TenGigE) || c.Has(FiveGigE) || c.Has(FortyGigE) ||
         c.Has(TwoPointFiveGigE);
}
// The four interface tests run GigE, CameraLink, CoaXPress, then USB, each excluding those before
// it, so exactly one of the GigE, CL, CXP and USB rows is created, and a model with no interface
// bit is taken as USB.
bool IsCameraLink(RowContext& c) { return !IsGigE(c) && c.Has(SdkCapability::CameraLink); }
bool IsCoaXPress(RowContext& c) {
  return !IsGigE(c) && !c.Has(SdkCapability::CameraLink) && c.Has(SdkCapability::CoaXPress);
}
bool IsUsb(RowContext& c) {
  return !IsGigE(c) && !c.Has(SdkCapability::CameraLink) && !c.Has(SdkCapability::CoaXPress);
}
Reading GigEText(RowContext& c) {
  using namespace SdkCapability;
  // When several speed bits are set the first match wins, in the order 10G, 2.5G, 5G, 40G; a model
  // with only the GigE bit shows 1G.
  return std::string(c.Has(TenGigE)            ? "10G"
                     : c.Has(TwoPointFiveGigE) ? "2.5G"
                     : c.Has(FiveGigE)         ? "5G"
                     : c.Has(FortyGigE)        ? "40G"
                                               : "1G");
}
Reading UsbText(RowContext& c) {
  using namespace SdkCapability;
  // Same first-match rule for USB, ending at USB2.0 when no USB3 bit is set.
  return std::string(c.Has(Usb32)          ? "USB3.2"
                     : c.Has(Usb32OnUsb30) ? "USB3.2 over USB3.0"
                     : c.Has(Usb3)         ? "USB3.0"
                     : c.Has(Usb3OnUsb2)   ? "USB3.0 over USB2.0"
                                           : "USB2.0");
}
Reading YesIfIsp(RowContext& c) { return std::string(c.Has(SdkCapability::Isp) ? "Yes" : "No"); }
Reading YesIfDdr(RowContext& c) {
  return std::string(c.Has(SdkCapability::FrameMemory) ? "Yes" : "No");
}

Reading BayerText(RowContext& c) {
  unsigned fourCC = 0;
  // Only the format code is asked for; the second output is passed as null, and fourCC stays 0 if
  // nothing is written.
  c.sdkCamera.GetRawFormat(&fourCC, nullptr);
  char letters[5] = {};
  // The code is unpacked least significant byte first, one letter per byte, and the fifth byte
  // stays the terminator.
  for (int i = 0; i < 4; ++i) letters[i] = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
  // A code of four Y letters is shown as MONO; any other code is shown as its four letters.
  if (std::strcmp(letters, "YYYY") == 0) return std::string("MONO");
  return std::string(letters, 4);
}

// These gates and texts read only the Identity taken at the start of the identification phase,
// never the SDK.
bool HasSerial(RowContext& c) { return c.identity.serialStatus >= 0; }
Reading SerialText(RowContext& c) { return std::string(c.identity.serial); }
bool HasDate(RowContext& c) { return c.identity.date[0] != '\0'; }
Reading DateText(RowContext& c) { return std::string(c.identity.date); }
// The production date text is compared character by character with a fixed threshold; version rows
// appear only for dates at or after it, and an empty date never passes.
bool VersionsShown(RowContext& c) { return std::strcmp(c.identity.date, "20160701") >= 0; }
bool HasFirmware(RowContext& c) { return VersionsShown(c) && c.identity.firmware[0] != '\0'; }
bool HasHardware(RowContext& c) { return VersionsShown(c) && c.identity.hardware[0] != '\0'; }
bool HasFpga(RowContext& c) { return VersionsShown(c) && c.identity.fpga[0] != '\0'; }
Reading FirmwareText(RowContext& c) { return std::string(c.identity.firmware); }
Reading HardwareText(RowContext& c) { return std::string(c.identity.hardware); }
Reading FpgaText(RowContext& c) { return std::string(c.identity.fpga); }

// ---- group 4: exposure, gain and format ----------------------------------------

constexpr OptionSetting kPowerConsumption{opt::PowerConsumption, 0, Shows::Number, nullptr};

Texts ResolutionTexts(RowContext& c) {
  Texts texts;
  SdkResolution r{};
  // Resolutions are asked for by index until ResolutionAt fails, so the list holds each one up to
  // the first failing index; r is reused for every call.
  for (unsigned i = 0; c.camera.ResolutionAt(i, &r); ++i) {
    texts.push_back(ResolutionText(r));
  }
  return texts;
}

bool GainModeReadable(RowContext& c) {
  // The gain mode read is kept as the gate read so GainModeValue formats it without a second read.
  c.gateRead = ReadGainMode(c.camera);
  return c.gateRead.ok();
}
Reading GainModeValue(RowContext& c) {
  return GainModeText(c.camera, c.gateRead.value, Gap::Fill);
}

constexpr OptionSetting kAutoExposurePolicy{opt::AutoExposurePolicy,
                                            sdk::ExposurePolicy::ExposurePreferred, Shows::Position,
                                            &ValueLists::exposurePolicyValues};

// A nonzero answer to the issupportgain query enables the gain rows, and NoGain is its exact
// complement, so only one of the two AutoExposure Policy rows is made.
bool SupportsGain(RowContext& c) { return c.sdkCamera.QueryCapability("issupportgain") != 0; }
bool NoGain(RowContext& c) { return !SupportsGain(c); }

bool AeMaxGainLimits(RowContext& c, double& lower, double& upper) {
  // The upper limit stays 5000 unless the camera's default auto-exposure function is present and
  // succeeds; g starts at 500, so a success that writes nothing still gives 5000, and a written
  // default of 300 gives 3000.
  lower = 100;
  upper = 5000;
  const DllGetDefAEFn defaults = c.camera.defaultAutoExposure;
  unsigned short g = 500;
  if (defaults != nullptr && defaults(0, &g) >= 0) upper = 10.0 * g;
  return true;
}

Reading ExposureValue(RowContext& c) { return ExposureText(c.camera.GetExposure()); }
bool ExposureLimits(RowContext& c, double& lower, double& upper) {
  unsigned lo = 0, hi = 0, def = 0;
  // The default output is fetched but not used here; lo and hi stay 0 if the call writes nothing,
  // giving limits of 0 and 0.
  c.sdkCamera.GetExposureRange(&lo, &hi, &def);
  // Dividing by 1000 turns an SDK range of 100 to 2000000 into 0.1 to 2000.
  lower = lo / 1000.0;
  upper = hi / 1000.0;
  return true;
}
// From the gain range's default (see OptionValueFrom).
Reading GainValue(RowContext& c) {
  unsigned short lo = 0, hi = 0, def = 0;
  c.sdkCamera.GetGainRange(&lo, &hi, &def);
  // The range's default, not a fresh read of the gain, is handed to GainReading as the starting
  // value.
  return GainReading(c.camera, def);
}
bool GainLimits(RowContext& c, double& lower, double& upper) {
  unsigned short lo = 0, hi = 0, def = 0;
  c.sdkCamera.GetGainRange(&lo, &hi, &def);
  lower = lo;
  upper = hi;
  return true;
}

Texts PixelTypes(RowContext& c) {
  // LoadPixelTypeList fills the camera's list first, and the property is offered a copy of it.
  LoadPixelTypeList(c.camera);
  return c.camera.lists.pixelTypeValues;
}

// ---- group 5: colour ----------------------------------------------------------------

bool IsColour(RowContext& c) { return !c.Has(SdkCapability::Monochrome); }
template <int Element>
Reading WhiteBalanceGain(RowContext& c) {
  // Element selects the channel: 0, 1 and 2 for the R, G and B gain rows.
  return WhiteBalanceGainReading(c.camera, Element);
}

// Each SdkSetting pairs an SDK getter and setter with how the value is shown; SdkValue and SdkOf
// use the same constant, so the initial read and the later handling agree.
constexpr SdkSetting kHue{&SdkCamera::GetHue, &SdkCamera::SetHue, Shows::Number};
constexpr SdkSetting kSaturation{&SdkCamera::GetSaturation, &SdkCamera::SetSaturation,
                                 Shows::Number};
constexpr SdkSetting kBrightness{&SdkCamera::GetBrightness, &SdkCamera::SetBrightness,
                                 Shows::Number};

// ---- group 6: adjustment and geometry -----------------------------------------------

constexpr SdkSetting kContrast{&SdkCamera::GetContrast, &SdkCamera::SetContrast, Shows::Number};
constexpr SdkSetting kGamma{&SdkCamera::GetGamma, &SdkCamera::SetGamma, Shows::Number};
constexpr SdkSetting kFlipHorizontal{&SdkCamera::GetHorizontalFlip, &SdkCamera::SetHorizontalFlip,
                                     Shows::Flag};
constexpr SdkSetting kFlipVertical{&SdkCamera::GetVerticalFlip, &SdkCamera::SetVerticalFlip,
                                   Shows::Flag};

// These arrays are read through Local, whose length argument must match each one.
constexpr const char* kBinFactors[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr const char* kBinningMethods[] = {"Average", "Add"};
constexpr const char* kFactorySettings[] = {"----", "Load"};
constexpr const char* kRotations[] = {"0", "90", "180", "270"};
constexpr const char* kInitChoices[] = {"-----", "Click"};
constexpr const char* kCounterReset[] = {"Reset"};

bool BinningModeReadable(RowContext& c) {
  // value is cleared before the call so a failure that writes nothing leaves 0; the status alone
  // decides the gate.
  c.gateRead.value = 0;
  c.gateRead.status = c.sdkCamera.GetBinningMode(&c.gateRead.value);
  return c.gateRead.ok();
}
// The method lives in the camera (binningAverage), taken from the SDK's
// binning option when the property is created.
Reading BinningMethodValue(RowContext& c) {
  // The camera's flag is set first because BinningMethodReading reads it; the option is read with
  // preset 1, and only the average bit is kept.
  c.camera.binningAverage = (c.Option(opt::Binning, 1).value & sdk::Binning::AverageBit) != 0;
  return BinningMethodReading(c.camera);
}

Texts ConversionGains(RowContext& c) {
  // Three-level conversion gain takes precedence over HDR; a model with neither bit gets only the
  // two basic texts.
  if (c.Has(SdkCapability::ThreeLevelConversionGain)) return {"LCG", "MCG", "HCG"};
  if (c.Has(SdkCapability::HdrConversionGain)) return {"LCG", "HCG", "HDR"};
  return {"LCG", "HCG"};
}

// ---- group 7: sensor, thermal and processing ------------------------------------------

Texts FanLevels(RowContext& c) {
  // OFF comes first, then 1 up to the model's maximum fan speed: a maximum of 3 gives OFF, 1, 2,
  // 3, and no model gives only OFF.
  Texts texts{"OFF"};
  Texts levels = NumberTexts(1, ShortLevelMaximum(c.model, &SdkModel::maxFanSpeed));
  texts.insert(texts.end(), levels.begin(), levels.end());
  return texts;
}
bool TecTargetLimits(RowContext& c, double& lower, double& upper) {
  // The default range is packed into the preset passed with the read.
  const int preset = sdk::PackRange(sdk::TecRange::DefaultLow, sdk::TecRange::DefaultHigh);
  OptionRead range = c.Option(opt::TecTargetRange, preset);
  if (range.ok()) {
    // Both halves are signed 16-bit tenths of a degree: a low half of -500 gives -50.0 and a high
    // half of 400 gives 40.0.
    lower = static_cast<int16_t>(range.value & 0xFFFF) / 10.0;
    upper = static_cast<int16_t>((static_cast<uint32_t>(range.value) >> 16) & 0xFFFF) / 10.0;
  } else {
    // A failed read falls back to the defaults, divided the same way.
    lower = sdk::TecRange::DefaultLow / 10.0;
    upper = sdk::TecRange::DefaultHigh / 10.0;
  }
  return true;
}
// A read of the maximum that answers success without writing leaves 1: the
// property exists (and a refresh then stores nothing).
bool TecPowerReadable(RowContext& c) {
  // The cooler bit is checked first, so a model without one is never asked for its power.
  if (!c.Has(SdkCapability::Cooler)) return false;
  c.gateReading = TecPowerReading(c.camera, 1);
  return c.gateReading.has_value();
}
// Returns the reading the gate made, without reading again.
Reading TecPowerValue(RowContext& c) { return c.gateReading; }
// From 10.0 degrees (see OptionValueFrom).
Reading TecTargetValue(RowContext& c) { return TecTargetReading(c.camera, 100); }
Texts HeatLevels(RowContext& c) {
  Texts texts{"OFF"};
  // The heater maximum is read each time and the levels run from 1 to it; a value of 0 leaves only
  // OFF.
  Texts levels = NumberTexts(1, c.Option(opt::HeaterMax, 0).value);
  texts.insert(texts.end(), levels.begin(), levels.end());
  return texts;
}
bool CdsLimits(RowContext& c, double& lower, double& upper) {
  lower = 0;
  // The upper limit is the maxCDS query's answer as it stands; the lower is always 0.
  upper = c.sdkCamera.QueryCapability("maxCDS");
  return true;
}

constexpr OptionSetting kLowNoise{opt::LowNoise, 0, Shows::Flag, &ValueLists::onOffValues};
constexpr OptionSetting kCorrelatedDoubleSampling{opt::CorrelatedDoubleSampling, 0, Shows::Number,
                                                  nullptr};
constexpr OptionSetting kDenoise{opt::Denoise, 0, Shows::Number, nullptr};
constexpr SdkSetting kNegative{&SdkCamera::GetNegative, &SdkCamera::SetNegative, Shows::Flag};
constexpr OptionSetting kGlobalReset{opt::GlobalReset, 0, Shows::Flag, &ValueLists::onOffValues};
constexpr OptionSetting kLowPower{opt::LowPower, 0, Shows::Flag, &ValueLists::onOffValues};
constexpr OptionSetting kReadoutMode{opt::ReadoutMode, 0, Shows::Position,
                                     &ValueLists::readoutModeValues};
constexpr OptionSetting kLane{opt::Lane, 0, Shows::Position, &ValueLists::laneValues};

Texts ReadoutModes(RowContext& c) {
  // The two readout mode texts are stored in the camera list that kReadoutMode also names.
  return Fill<&ValueLists::readoutModeValues>(
      c, {"IWR (Integrate While Read)", "ITR (Integrate Then Read)"});
}

// The lane count (queried through the lane option) must be above 1; the
// current lane read is then the row's value.
bool LaneReadable(RowContext& c) {
  // The lane option with the count query gives the number of lanes, kept in limitRead for Lanes; a
  // failed read or a single lane creates no row.
  c.limitRead = c.Option(opt::Lane, static_cast<int>(sdk::LaneQuery::Count));
  if (!c.limitRead.ok() || c.limitRead.value <= 1) return false;
  return Gated<&kLane>(c);
}
Texts Lanes(RowContext& c) {
  Texts lanes;
  // One entry per lane: each lane's width is queried with its index ORed into the width query and
  // shown as a decimal, so a count of 2 lists the widths of lanes 0 and 1.
  for (int i = 0; i < c.limitRead.value; ++i) {
    const auto query = static_cast<int>(sdk::LaneQuery::Width | static_cast<unsigned>(i));
    lanes.push_back(Decimal(c.Option(opt::Lane, query).value));
  }
  return Fill<&ValueLists::laneValues>(c, std::move(lanes));
}

bool AntiBloomingReadable(RowContext& c) {
  // The maximum is kept in limitRead; a failed read or a maximum of 1 or less means no row,
  // otherwise the current value is read through kAntiBlooming.
  c.limitRead = c.Option(opt::AntiBloomingMax, 0);
  if (!c.limitRead.ok() || c.limitRead.value <= 1) return false;
  return Gated<&kAntiBlooming>(c);
}
bool AntiBloomingLimits(RowContext& c, double& lower, double& upper) {
  lower = 0;
  // The maximum the gate read becomes the upper limit, so a maximum of 4 gives 0 to 4.
  upper = c.limitRead.value;
  return true;
}
bool VoltageBiasReadable(RowContext& c) {
  // Both the range and the current value must read for the row to exist; each is kept for the
  // limits and the value.
  c.limitRead = c.Option(opt::VoltageBiasRange, 0);
  if (!c.limitRead.ok()) return false;
  c.gateRead = c.Option(opt::VoltageBias, 0);
  return c.gateRead.ok();
}
bool VoltageBiasLimits(RowContext& c, double& lower, double& upper) {
  uint32_t range = static_cast<uint32_t>(c.limitRead.value);
  // Unsigned halves, lower in the low 16 bits and upper in the high 16 bits, so (3000 << 16) | 100
  // gives 100 to 3000.
  lower = range & 0xFFFF;
  upper = range >> 16;
  return true;
}
// The colour test comes first, so the tone mapping option is never read on a monochrome model.
bool ToneMappingReadable(RowContext& c) { return IsColour(c) && OptionGate<opt::ToneMapping>(c); }

// ---- group 8: defect correction and HDR ----------------------------------------------

constexpr OptionSetting kHdrThreshold{opt::HdrThreshold, 0, Shows::Number, nullptr};

// ---- group 9: shutter and corrections -------------------------------------------------

constexpr OptionSetting kMechanicalShutter{opt::MechanicalShutter, 0, Shows::Flag,
                                           &ValueLists::shutterValues};
constexpr OptionSetting kAntiShutterEffect{opt::AntiShutterEffect, 0, Shows::Flag,
                                           &ValueLists::onOffValues};

Texts ShutterStates(RowContext& c) {
  // The shutter texts are stored in the list kMechanicalShutter names.
  return Fill<&ValueLists::shutterValues>(c, {"Open", "Close"});
}

// ---- group 10: I/O lines -------------------------------------------------------------


constexpr IoSetting kOutputInverter{io::GetOutputInverter, io::SetOutputInverter, Line::Selected, 0,
                                    &ValueLists::yesNoValues};
// Each IoSetting names the SDK get and set requests, which line they address, a starting value and
// the camera list its texts come from, if any; the same constant serves IoValue and IoOf.
constexpr IoSetting kInputActivation{io::GetInputActivation, io::SetInputActivation, Line::Selected,
                                     0, &ValueLists::inputActivationValues};
constexpr IoSetting kDebouncerTime{io::GetDebouncerTime, io::SetDebouncerTime, Line::Selected, 0,
                                   nullptr};
constexpr IoSetting kTriggerDelay{io::GetTriggerDelay, io::SetTriggerDelay, Line::Selected, 0,
                                  nullptr};
constexpr IoSetting kCounterSource{io::GetCounterSource, io::SetCounterSource, Line::Selected, 0,
                                   &ValueLists::counterSourceValues};
// Starts from 1, the lowest count the property takes.
constexpr IoSetting kCounterValue{io::GetCounterValue, io::SetCounterValue, Line::Zero, 1, nullptr};
constexpr IoSetting kPwmSource{io::GetPwmSource, io::SetPwmSource, Line::Selected, 0,
                               &ValueLists::pwmSourceValues};
constexpr IoSetting kOutputMode{io::GetOutputMode, io::SetOutputMode, Line::Selected, 0,
                                &ValueLists::outputModeValues};
constexpr IoSetting kStrobeDelayMode{io::GetStrobeDelayMode, io::SetStrobeDelayMode,
                                     Line::ZeroIfSelected, 0, &ValueLists::strobeDelayModeValues};
constexpr IoSetting kStrobeDelayTime{io::GetStrobeDelayTime, io::SetStrobeDelayTime,
                                     Line::ZeroIfSelected, 0, nullptr};
constexpr IoSetting kStrobeDuration{io::GetStrobeDuration, io::SetStrobeDuration,
                                    Line::ZeroIfSelected, 0, nullptr};
constexpr IoSetting kUserValue{io::GetUserValue, io::SetUserValue, Line::Zero, 0, nullptr};

// No model record, or a model with no I/O lines, creates none of the IO rows.
bool HasIoLines(RowContext& c) { return c.model != nullptr && c.model->ioLineCount != 0; }
Texts TriggerSources(RowContext& c) {
  // Stores the trigger sources in the camera list as well as offering them.
  return Fill<&ValueLists::triggerSourceValues>(
      c, {"Opto-isolated input", "GPIO0", "GPIO1", "Counter", "PWM", "Software Trigger"});
}
Texts Lines(RowContext& c) {
  Texts lines{"Isolated input", "Isolated output", "GPIO0"};
  // The model pointer is used without a check because HasIoLines has already passed for this row;
  // more than three lines adds GPIO1.
  if (c.model->ioLineCount > 3) lines.push_back("GPIO1");
  return Fill<&ValueLists::lineValues>(c, std::move(lines));
}
Texts GpioModes(RowContext& c) { return Fill<&ValueLists::gpioModeValues>(c, {"Input", "Output"}); }
Texts YesNo(RowContext& c) { return Fill<&ValueLists::yesNoValues>(c, {"Yes", "No"}); }
Texts InputActivations(RowContext& c) {
  return Fill<&ValueLists::inputActivationValues>(
      c, {"Rising edge", "Falling edge", "High level", "Low level"});
}
Texts CounterSources(RowContext& c) {
  return Fill<&ValueLists::counterSourceValues>(c, {"Isolated input", "GPIO0", "GPIO1"});
}
Texts PwmSources(RowContext& c) {
  return Fill<&ValueLists::pwmSourceValues>(c, {"Isolated input", "GPIO0", "GPIO1"});
}
Texts OutputModes(RowContext& c) {
  return Fill<&ValueLists::outputModeValues>(c, {"Frame Trigger Wait", "Exposure Active", "Strobe",
                                             "User Output", "Counter Output", "Timer Output"});
}
Texts StrobeDelayModes(RowContext& c) {
  return Fill<&ValueLists::strobeDelayModeValues>(c, {"pre-delay", "delay"});
}

// ---- group 11 and 13 -------------------------------------------------------------------

bool BandwidthSupported(RowContext& c) {
  // Both the frame rate control bit and a nonzero supportbandwidth answer are needed.
  return c.Has(SdkCapability::FrameRateControl) &&
         c.sdkCamera.QueryCapability("supportbandwidth") != 0;
}
// From 10.0 frames per second, the full bandwidth's tenths (see
// OptionValueFrom).
Reading FrameRateValue(RowContext& c) { return FrameRateReading(c.camera, 100); }
bool FrameRateLimits(RowContext& c, double& lower, double& upper) {
  lower = 0.1;
  // The maximum option is in tenths, so 300 gives an upper limit of 30.0; the lower is always 0.1.
  upper = c.Option(opt::FrameRateMax, 0).value / 10.0;
  return true;
}
Texts SpeedLevels(RowContext& c) {
  // Speed levels run from 0, so a maximum speed of 2 lists 0, 1, 2, and no model lists only 0.
  return NumberTexts(0, ShortLevelMaximum(c.model, &SdkModel::maxSpeed));
}

// ---- the table ------------------------------------------------------------------------

constexpr Phase I = Phase::Identification;
// One-letter aliases keep each table row short: phase, property kind and read-only flag.
constexpr Phase M = Phase::Main;
constexpr Phase A = Phase::AfterStream;
constexpr Kind S = Kind::String;
constexpr Kind F = Kind::Float;
constexpr Kind N = Kind::Integer;
constexpr bool RO = true;
constexpr bool RW = false;
using C = ValueLists;
using namespace SdkCapability;

// Rows are created in table order within a phase. The gates of the two AutoExposure Policy rows
// exclude each other, so the repeated name yields one property. Rows with a literal and no value
// function start from the literal, and FFCNumber, DFCNumber and FPNCNumber have no control and
// only hold a number within their limits.
const Row kRows[] = {
    // Identification, right after the camera is opened.
    {I, "Model", S, RO, nullptr, nullptr, ModelName, nullptr, nullptr, nullptr},
    {I, "Sensor", S, RO, HasSensorKind, nullptr, SensorText, nullptr, nullptr, nullptr},
    {I, "GigE", S, RO, IsGigE, nullptr, GigEText, nullptr, nullptr, nullptr},
    {I, "CL", S, RO, IsCameraLink, "CameraLink", nullptr, nullptr, nullptr, nullptr},
    {I, "CXP", S, RO, IsCoaXPress, "CoaXPress", nullptr, nullptr, nullptr, nullptr},
    {I, "USB", S, RO, IsUsb, nullptr, UsbText, nullptr, nullptr, nullptr},
    {I, "ISP", S, RO, nullptr, nullptr, YesIfIsp, nullptr, nullptr, nullptr},
    {I, "DDR", S, RO, nullptr, nullptr, YesIfDdr, nullptr, nullptr, nullptr},
    {I, "Bayer", S, RO, nullptr, nullptr, BayerText, nullptr, nullptr, nullptr},
    {I, "SerialNumber", S, RO, HasSerial, nullptr, SerialText, nullptr, nullptr, nullptr},
    {I, "ProductionDate", S, RO, HasDate, nullptr, DateText, nullptr, nullptr, nullptr},
    {I, "Version(Firmware)", S, RO, HasFirmware, nullptr, FirmwareText, nullptr, nullptr, nullptr},
    {I, "Version(Hardware)", S, RO, HasHardware, nullptr, HardwareText, nullptr, nullptr, nullptr},
    {I, "Version(FPGA)", S, RO, HasFpga, nullptr, FpgaText, nullptr, nullptr, nullptr},

    // Group 4: exposure, gain and format.
    {M, "PowerConsumption(mw)", S, RO, Gated<&kPowerConsumption>, nullptr,
     GatedValue<&kPowerConsumption>, nullptr, nullptr, nullptr},
    {M, "PixelSize(um)", F, RO, nullptr, nullptr, Via<PixelSizeReading>, nullptr, nullptr,
     OnPixelSize},
    {M, "Resolution", S, RW, nullptr, nullptr, Filled<ResolutionReading>, ResolutionTexts,
     nullptr, OnResolution},
    {M, "GainMode", S, RW, GainModeReadable, nullptr, GainModeValue, MemberList<&C::gainModeValues>,
     nullptr, OnGainMode},
    {M, "AutoExposure", S, RW, nullptr, nullptr, Via<AutoExposureReading>,
     MemberList<&C::onOffValues>, nullptr, OnAutoExposure},
    {M, "AutoExposureTarget", N, RW, nullptr, nullptr, Via<AutoExposureTargetReading>,
     nullptr, Range<16, 220>, OnAutoExposureTarget},
    {M, "AutoExposure Policy", S, RW, SupportsGain, nullptr, OptionValue<&kAutoExposurePolicy>,
     MemberList<&C::exposurePolicyValues>, nullptr, OptionOf<&kAutoExposurePolicy>},
    {M, "AutoExposure Policy", S, RO, NoGain, "Exposure Only", nullptr, nullptr, nullptr, nullptr},
    {M, "AutoExposure Maximum Exposure Time", N, RW, nullptr, nullptr,
     Via<AutoExposureMaxTimeReading>, nullptr, Range<10, 5000>,
     OnAutoExposureMaxTime},
    {M, "AutoExposure Maximum Gain", N, RW, SupportsGain, nullptr,
     Via<AutoExposureMaxGainReading>, nullptr, AeMaxGainLimits,
     OnAutoExposureMaxGain},
    {M, "AutoExposure Peak Mode", S, RW, nullptr, nullptr,
     Via<AutoExposurePeakModeReading>, MemberList<&C::onOffValues>, nullptr,
     OnAutoExposurePeakMode},
    {M, "AutoExposure Percent", N, RW, nullptr, nullptr, Via<AutoExposurePercentReading>,
     nullptr, Range<1, 99>, OnAutoExposurePercent},
    {M, "Exposure", F, RW, nullptr, nullptr, ExposureValue, nullptr, ExposureLimits,
     OnExposure},
    {M, "Gain", N, RW, SupportsGain, nullptr, GainValue, nullptr, GainLimits, OnGain},
    {M, "RealExposure", F, RO, nullptr, nullptr, Via<RealExposureReading>, nullptr,
     nullptr, OnRealExposure},
    {M, "PixelType", S, RW, nullptr, nullptr, Via<PixelTypeReading>, PixelTypes, nullptr,
     OnPixelType},

    // Group 5: colour models only.
    {M, "AutoWhiteBalance", S, RW, IsColour, nullptr, Via<WhiteBalanceModeReading>,
     MemberList<&C::whiteBalanceModeValues>, nullptr, OnAutoWhiteBalance},
    {M, "AutoWhiteBalanceInterval", N, RW, IsColour, nullptr,
     Via<WhiteBalanceIntervalReading>, nullptr, Range<100, 600000>,
     OnAutoWhiteBalanceInterval},
    {M, "WhiteBalanceRGain", N, RW, IsColour, nullptr, WhiteBalanceGain<0>, nullptr,
     Range<-127, 127>, OnWhiteBalanceRGain},
    {M, "WhiteBalanceGGain", N, RW, IsColour, nullptr, WhiteBalanceGain<1>, nullptr,
     Range<-127, 127>, OnWhiteBalanceGGain},
    {M, "WhiteBalanceBGain", N, RW, IsColour, nullptr, WhiteBalanceGain<2>, nullptr,
     Range<-127, 127>, OnWhiteBalanceBGain},
    {M, "Hue", N, RW, IsColour, nullptr, SdkValue<&kHue>, nullptr, Range<-180, 180>, SdkOf<&kHue>},
    {M, "Saturation", N, RW, IsColour, nullptr, SdkValue<&kSaturation>, nullptr, Range<0, 255>,
     SdkOf<&kSaturation>},
    {M, "Brightness", N, RW, IsColour, nullptr, SdkValue<&kBrightness>, nullptr, Range<-255, 255>,
     SdkOf<&kBrightness>},

    // Group 6: image adjustment and geometry.
    {M, "Contrast", N, RW, nullptr, nullptr, SdkValue<&kContrast>, nullptr, Range<-255, 255>,
     SdkOf<&kContrast>},
    {M, "Gamma", N, RW, nullptr, nullptr, SdkValueFrom<&kGamma, 100>, nullptr, Range<20, 180>,
     SdkOf<&kGamma>},
    {M, "Mode", S, RW, BinningModeReadable, nullptr, GateText<BinSkipText>,
     Fixed<BinSkipTexts>, nullptr, OnBinningSkipMode},
    {M, "PowerFrequency", S, RW, nullptr, nullptr, Via<PowerFrequencyReading>,
     Fixed<PowerFrequencyTexts>, nullptr, OnPowerFrequency},
    {M, "FlipHorizontal", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     SdkOf<&kFlipHorizontal>},
    {M, "FlipVertical", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     SdkOf<&kFlipVertical>},
    {M, "Binning", S, RW, nullptr, nullptr, Via<BinningReading>, Local<kBinFactors, 8>,
     nullptr, OnBinning},
    {M, "BinningMethod", S, RW, nullptr, nullptr, BinningMethodValue, Local<kBinningMethods, 2>,
     nullptr, OnBinningMethod},
    {M, "ConversionGain", S, RW, Cap<ConversionGain>, nullptr, Via<ConversionGainReading>,
     ConversionGains, nullptr, OnConversionGain},

    // Group 7: sensor, thermal and processing.
    {M, "Temperature", F, RO, Cap<TemperatureSensor>, nullptr, Filled<TemperatureReading>,
     nullptr, nullptr, OnTemperature},
    {M, "Fan", S, RW, Cap<Fan>, nullptr, Via<FanReading>, FanLevels, nullptr,
     OnFan},
    {M, "TEC", S, RW, Cap<Cooler>, nullptr, OptionValue<&kTec>,
     MemberList<&C::onOffValues>, nullptr, OnTec},
    {M, "TECTarget", F, RW, Cap<Cooler>, nullptr, TecTargetValue, nullptr, TecTargetLimits,
     OnTecTarget},
    {M, "TECPower", F, RO, TecPowerReadable, nullptr, TecPowerValue, nullptr, nullptr,
     OnTecPower},
    {M, "Heat", S, RW, Cap<Heater>, nullptr, Via<HeatReading>, HeatLevels, nullptr,
     OnHeat},
    {M, "LowNoise", S, RW, Cap<LowNoise>, nullptr, OptionValue<&kLowNoise>,
     MemberList<&C::onOffValues>, nullptr, OptionOf<&kLowNoise>},
    {M, "Correlated Double Sampling", N, RW, Gated<&kCorrelatedDoubleSampling>, nullptr,
     GatedValue<&kCorrelatedDoubleSampling>, nullptr, CdsLimits,
     OptionOf<&kCorrelatedDoubleSampling>},
    {M, "Denoise", N, RW, Gated<&kDenoise>, nullptr, GatedValue<&kDenoise>, nullptr, Range<0, 100>,
     OptionOf<&kDenoise>},
    {M, "Sharpening", N, RW, OptionGate<opt::Sharpening>, nullptr,
     GateText<SharpeningText>, nullptr, Range<0, 500>, OnSharpening},
    {M, "Negative", S, RW, nullptr, nullptr, SdkValue<&kNegative>, MemberList<&C::onOffValues>,
     nullptr, SdkOf<&kNegative>},
    {M, "GlobalResetMode", S, RW, Gated<&kGlobalReset>, nullptr, GatedValue<&kGlobalReset>,
     MemberList<&C::onOffValues>, nullptr, OptionOf<&kGlobalReset>},
    {M, "LowPowerConsumption", S, RW, Gated<&kLowPower>, nullptr, GatedValue<&kLowPower>,
     MemberList<&C::onOffValues>, nullptr, OptionOf<&kLowPower>},
    {M, "ReadoutMode", S, RW, Gated<&kReadoutMode>, nullptr, GatedValue<&kReadoutMode>,
     ReadoutModes, nullptr, OptionOf<&kReadoutMode>},
    {M, "Lane", S, RW, LaneReadable, nullptr, GatedValue<&kLane>, Lanes, nullptr, OptionOf<&kLane>},
    {M, "AntiBlooming", N, RW, AntiBloomingReadable, nullptr, GatedValue<&kAntiBlooming>,
     nullptr, AntiBloomingLimits, OnAntiBlooming},
    {M, "VoltageBias", F, RW, VoltageBiasReadable, nullptr, GateText<VoltageBiasText>,
     nullptr, VoltageBiasLimits, OnVoltageBias},
    {M, "FactorySettings", S, RW, nullptr, "----", nullptr, Local<kFactorySettings, 2>, nullptr,
     OnFactorySettings},
    {M, "Rotate", S, RW, nullptr, nullptr, Via<RotateReading>, Local<kRotations, 4>,
     nullptr, OnRotate},
    {M, "ToneMapping", S, RW, ToneMappingReadable, nullptr, GateText<ToneMappingText>,
     Fixed<ToneMappingTexts>, nullptr, OnToneMapping},

    // Group 8: defect correction and HDR.
    {M, "DynamicDefect:Dead", F, RW, OptionGate<opt::DefectThresholds>, nullptr,
     GateText<DefectDeadText>, nullptr, Range<0, 1>, OnDynamicDefectDead},
    {M, "DynamicDefect:Hot", F, RW, OptionGate<opt::DefectThresholds>, nullptr,
     GateText<DefectHotText>, nullptr, Range<0, 1>, OnDynamicDefectHot},
    {M, "HDR:K", N, RW, OptionGate<opt::HdrKB>, nullptr, GateText<HdrKText>, nullptr,
     Range<1, 25500>, OnHdrK},
    {M, "HDR:B", N, RW, OptionGate<opt::HdrKB>, nullptr, GateText<HdrBText>, nullptr,
     Range<0, 65535>, OnHdrB},
    {M, "HDR:Threshold", N, RW, Gated<&kHdrThreshold>, nullptr, GatedValue<&kHdrThreshold>, nullptr,
     Range<0, 4094>, OptionOf<&kHdrThreshold>},

    // Group 9: shutter and image corrections.
    {M, "MechanicalShutter", S, RW, Gated<&kMechanicalShutter>, nullptr,
     GatedValue<&kMechanicalShutter>, ShutterStates, nullptr, OptionOf<&kMechanicalShutter>},
    {M, "AntiShutterEffect", S, RW, Gated<&kAntiShutterEffect>, nullptr,
     GatedValue<&kAntiShutterEffect>, MemberList<&C::onOffValues>, nullptr,
     OptionOf<&kAntiShutterEffect>},
    {M, "FFCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     OnFfcEnable},
    {M, "DFCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     OnDfcEnable},
    {M, "FPNCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     OnFpncEnable},
    {M, "FFCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, OnFfcStatus},
    {M, "DFCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, OnDfcStatus},
    {M, "FPNCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, OnFpncStatus},
    {M, "FFCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, nullptr},
    {M, "DFCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, nullptr},
    {M, "FPNCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, nullptr},
    {M, "FFCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     OnFfcInit},
    {M, "DFCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     OnDfcInit},
    {M, "FPNCCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     OnFpncInit},

    // Group 10: I/O lines, only when the model has any.
    {M, "IO:Trigger Source", S, RW, HasIoLines, "Opto-isolated input", nullptr, TriggerSources,
     nullptr, OnTriggerSource},
    {M, "IO:Line Select", S, RW, HasIoLines, "Isolated input", nullptr, Lines, nullptr,
     OnLineSelect},
    {M, "IO:GPIO Mode", S, RW, HasIoLines, "Input", nullptr, GpioModes, nullptr,
     OnGpioMode},
    {M, "IO:Output Inverter", S, RW, HasIoLines, nullptr, IoValue<&kOutputInverter>, YesNo, nullptr,
     IoOf<&kOutputInverter>},
    {M, "IO:Input Activation", S, RW, HasIoLines, nullptr, IoValue<&kInputActivation>,
     InputActivations, nullptr, IoOf<&kInputActivation>},
    {M, "IO:Counter Source", S, RW, HasIoLines, nullptr, IoValue<&kCounterSource>, CounterSources,
     nullptr, IoOf<&kCounterSource>},
    {M, "IO:PWM Source", S, RW, HasIoLines, nullptr, IoValue<&kPwmSource>, PwmSources, nullptr,
     IoOf<&kPwmSource>},
    {M, "IO:Output Mode", S, RW, HasIoLines, nullptr, IoValue<&kOutputMode>, OutputModes, nullptr,
     IoOf<&kOutputMode>},
    {M, "IO:Strobe Delay Mode", S, RW, HasIoLines, nullptr, IoValue<&kStrobeDelayMode>,
     StrobeDelayModes, nullptr, IoOf<&kStrobeDelayMode>},
    {M, "IO:Strobe Delay Time", N, RW, HasIoLines, nullptr, IoValue<&kStrobeDelayTime>, nullptr,
     Range<0, 5000000>, IoOf<&kStrobeDelayTime>},
    {M, "IO:Strobe Duration", N, RW, HasIoLines, nullptr, IoValue<&kStrobeDuration>, nullptr,
     Range<0, 5000000>, IoOf<&kStrobeDuration>},
    {M, "IO:User Value", N, RW, HasIoLines, nullptr, IoValue<&kUserValue>, nullptr,
     Range<0, 5000000>, IoOf<&kUserValue>},
    {M, "IO:Counter Value", N, RW, HasIoLines, nullptr, IoValue<&kCounterValue>, nullptr,
     Range<1, 65535>, IoOf<&kCounterValue>},
    {M, "IO:Debouncer Time", N, RW, HasIoLines, nullptr, IoValue<&kDebouncerTime>, nullptr,
     Range<0, 20000>, IoOf<&kDebouncerTime>},
    {M, "IO:Trigger Delay", N, RW, HasIoLines, nullptr, IoValue<&kTriggerDelay>, nullptr,
     Range<0, 5000000>, IoOf<&kTriggerDelay>},
    {M, "IO:Format", S, RO, HasIoLines, "Opto-coupled", nullptr, nullptr, nullptr, nullptr},
    {M, "IO:Counter Reset", S, RW, HasIoLines, "Reset", nullptr, Local<kCounterReset, 1>, nullptr,
     OnCounterReset},

    // Group 11: statistics.
    {M, "FrameStat", S, RO, nullptr, nullptr, Via<FrameStatReading>, nullptr, nullptr,
     OnFrameStat},
    {M, "SnapStat", S, RO, nullptr, "0", nullptr, nullptr, nullptr, OnSnapStat},

    // Group 13: after the refresh and the first stream start.
    {A, "Bandwidth", N, RW, BandwidthSupported, nullptr,
     OptionValueFrom<&kBandwidth, 100>, nullptr, Range<1, 100>, OnBandwidth},
    {A, "FrameRate", F, RW, Cap<FrameRateControl>, nullptr, FrameRateValue, nullptr,
     FrameRateLimits, OnFrameRate},
    {A, "Speed", S, RW, NotCap<FrameRateControl>, nullptr, Via<SpeedReading>, SpeedLevels,
     nullptr, OnSpeed},
};

// The initial value: the row's reading, else its literal.
std::string InitialValue(const Row& row, RowContext& context) {
  // A null value function, or a reading with nothing in it, gives way to the literal; with no
  // literal the initial value is empty.
  Reading reading = row.value != nullptr ? row.value(context) : std::nullopt;
  if (reading) return *reading;
  return row.literal != nullptr ? row.literal : "";
}

}  // namespace

void PropertyCatalogue::Create(Context& camera, Phase phase) {
  // The identification records are read only in the identification phase; other phases pass empty
  // records, which only the identification gates read.
  const Identity identity =
      phase == Phase::Identification ? ReadIdentity(*camera.sdkCamera) : Identity{};
  for (const Row& row : kRows) {
    if (row.phase != phase) continue;
    RowContext context(camera, identity);
    // A failed gate skips the row entirely: no property, list or limits.
    if (row.gate != nullptr && !row.gate(context)) continue;
    // Allowed values are built before the initial value, so a list that Fill stores in the camera
    // is already there when the reading runs.
    Texts allowed = row.allowed != nullptr ? row.allowed(context) : Texts{};
    std::string value = InitialValue(row, context);
    // Rows without a control get a property with no action.
    MM::ActionFunctor* action =
        row.control != nullptr ? new ControlAction(&camera, row.control) : nullptr;
    camera.CreateProperty(row.name, value, row.kind, row.readOnly, action);
    // The allowed list is applied whenever the row has an allowed function, even if it returned no
    // texts; it is built before creation but applied after.
    if (row.allowed != nullptr) camera.SetAllowedValues(row.name, allowed);
    double lower = 0, upper = 0;
    // Limits are applied only when the function returns true, and only once the property exists.
    if (row.limits != nullptr && row.limits(context, lower, upper)) {
      camera.SetPropertyLimits(row.name, lower, upper);
    }
  }
}

}  // namespace qv::controls
