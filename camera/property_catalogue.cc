/*
 * Creates the camera's device properties from one table of rows. Each row names its phase, kind
 * and access, an optional gate, an initial value taken from a function or a literal, and optional
 * allowed values, limits and handler. Create walks the rows of one phase in table order with a
 * fresh Context, which caches SDK reads that several rows share, so a gate or value function can
 * leave a read that later rows of the same pass reuse. A row whose gate returns false is skipped.
 * Some allowed-value functions also fill lists on the Camera that its handlers and value functions
 * read back.
 */
#include "camera/property_catalogue.h"

#include <algorithm>
#include <array>
#include <boost/format.hpp>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_action.h"
#include "framework/value_text.h"
#include "module/sdk_library.h"

namespace qv {

namespace {

namespace opt = sdk::Option;
namespace io = sdk::IoRequest;
using Phase = PropertyCatalogue::Phase;
using Kind = MM::PropertyKind;
using Texts = std::vector<std::string>;
using List = Texts Camera::*;

// What the rows of one creation pass share: the camera, and the SDK reads
// that several rows take from one call (the SDK is asked once for them).
struct Context {
  // The model comes from the camera's enumeration entry and can be null. ModelName,
  // ShortLevelMaximum and HasIoLines test it before use.
  explicit Context(Camera& c) : camera(c), sdk(*c.sdk), model(c.entry.model) {}

  Camera& camera;
  SdkCamera& sdk;
  const SdkModel* model;

  // An SDK option read with its pre-set; the status tells whether it gates.
  struct OptionRead {
    int32_t status;
    int value;
  };
  // The value starts as the pre-set, so a read that fails or writes nothing yields the pre-set.
  // The status comes back alongside it for the gates.
  OptionRead Option(unsigned number, int preset) {
    int value = preset;
    int32_t status = sdk.GetOption(number, &value);
    return {status, value};
  }
  bool Has(unsigned bit) const { return HasCapability(model, bit); }

  // PolicyWritable sets this and PolicyReadOnly, the next row, tests it. Exactly one of the two
  // "AutoExposure Policy" rows is therefore created.
  std::optional<bool> policyGain;                   // the two "AutoExposure Policy" forms
  std::optional<OptionRead> peak;                   // peak mode and percent
  std::optional<OptionRead> defectThresholds;       // dynamic defect dead and hot
  std::optional<OptionRead> hdrKB;                  // HDR K and B (and the threshold's pre-set)
  std::optional<OptionRead> tecPower, tecPowerMax;  // cooler power
  std::optional<std::array<unsigned, 2>> aeLimits;  // time, gain
  std::optional<std::array<unsigned, 3>> exposureRange;
  std::optional<std::array<unsigned short, 3>> gainRange;
  std::optional<std::array<int, 3>> whiteBalance;
  std::optional<int> whiteBalanceMode;
  std::optional<int32_t> binningModeStatus;
  int binningMode = 0;
  // BandwidthText sets this. FrameRateText, a later row of the same phase, uses it as the pre-set
  // of its read.
  std::optional<int> bandwidth;  // "Bandwidth" was created with it
  std::optional<OptionRead> voltageBiasRange;
  std::optional<OptionRead> antiBloomingMax;
  // LaneReadable sets this before Lanes lists that many widths.
  int laneCount = 0;
  int gainMode = 0;
  // HdrThresholdReadable reads this and HdrThresholdText shows it.
  int hdrThreshold = 0;

  // Identification reads.
  bool identityRead = false;
  // Stays -1 when the serial interface cannot be obtained, which HasSerial takes as no serial
  // number.
  int32_t serialStatus = -1;
  // The SDK writes into these buffers. ReadIdentity then forces the last byte of each to '\0'.
  char serial[32] = {};
  char date[16] = {}, firmware[16] = {}, hardware[16] = {}, fpga[16] = {};
  // Reads once per Context. Later calls return at once.
  void ReadIdentity();
};

using GateFn = bool (*)(Context&);
using ValueFn = std::string (*)(Context&);
using AllowedFn = Texts (*)(Context&);
using LimitsFn = bool (*)(Context&, double& lower, double& upper);

// One property. Create calls gate, then allowed, then value, then limits, and wraps handler in a
// CameraAction.
struct Row {
  Phase phase;
  const char* name;
  Kind kind;
  bool readOnly;
  GateFn gate;          // null: always created
  const char* literal;  // the initial value when value is null
  ValueFn value;
  AllowedFn allowed;        // null: no allowed values
  LimitsFn limits;          // null: no limits
  Camera::Handler handler;  // null: no handler
};

// ---- small value helpers ---------------------------------------------------

std::string Decimal(long value) { return value_text::FormatLong(value); }
// Formats a value as a default output stream would.
std::string FloatText(double value) { return value_text::FormatDefaultStream(value); }

// list[v] with a position outside the list taken as its nearest end; an
// empty list gives the empty text.
std::string Clamped(const Texts& list, long v) {
  if (list.empty()) return "";
  // A position outside the list is pulled to the nearest end. For a three-entry list, -2 gives
  // list[0] and 7 gives list[2].
  if (v < 0) v = 0;
  if (v >= static_cast<long>(list.size())) v = static_cast<long>(list.size()) - 1;
  return list[static_cast<size_t>(v)];
}
// Any non-zero value picks the second entry, so 5 gives list[1]. A one-entry list gives its only
// entry either way.
std::string FirstOrSecond(const Texts& list, long v) { return Clamped(list, v != 0 ? 1 : 0); }

// The levels 0 or 1 to a model's maximum of a setting the SDK takes as an
// unsigned short: a maximum past that range (a garbled model record) lists
// only the levels the SDK can be given.
long ShortLevelMaximum(const SdkModel* model, uint32_t SdkModel::*field) {
  if (model == nullptr) return 0;
  // A maximum of 70000 gives 65535. A null model gives 0, which leaves the numbered level list
  // empty.
  return std::min<long>(model->*field, std::numeric_limits<unsigned short>::max());
}

// Both ends are included. The result is empty when first is greater than last.
Texts NumberTexts(long first, long last) {
  Texts texts;
  for (long i = first; i <= last; ++i) texts.push_back(Decimal(i));
  return texts;
}

std::string ResolutionText(const SdkResolution& r) {
  // A 1920 by 1080 resolution reads "1920 x 1080".
  return (boost::format("%u x %u") % r.width % r.height).str();
}

// ---- generic row pieces ------------------------------------------------------

template <unsigned Bit>
bool Cap(Context& c) {
  return c.Has(Bit);
}
template <unsigned Bit>
bool NotCap(Context& c) {
  return !c.Has(Bit);
}
template <unsigned Number, int Preset>
bool OptionGated(Context& c) {
  // Gates on whether the SDK answers the option read at all, not on the value it returns.
  return c.Option(Number, Preset).status >= 0;
}

template <unsigned Number, int Preset>
std::string OptionDecimal(Context& c) {
  return Decimal(c.Option(Number, Preset).value);
}
template <unsigned Number, int Preset>
std::string OptionOnOff(Context& c) {
  // Any non-zero option value shows onOffValues[1].
  return FirstOrSecond(c.camera.onOffValues, c.Option(Number, Preset).value);
}
template <long Lower, long Upper>
bool Range(Context&, double& lower, double& upper) {
  lower = static_cast<double>(Lower);
  upper = static_cast<double>(Upper);
  return true;
}
template <List Member>
Texts MemberList(Context& c) {
  // Returns a copy of the camera's list as it stands when the row runs.
  return c.camera.*Member;
}

template <const char* const* Texts_, size_t N>
Texts Local(Context&) {
  // Copies the N texts of a constant array. N must match the array's length.
  return Texts(Texts_, Texts_ + N);
}

// I/O line 0 reads: IoControl(0, code, 0, v), v pre-set.
int IoRead(Context& c, unsigned code, int preset) {
  // The status is ignored, so the result is the pre-set unless the call writes v.
  int v = preset;
  c.sdk.IoControl(0, code, 0, &v);
  return v;
}
template <unsigned Code, List Member>
std::string IoEntry(Context& c) {
  // Clamped pulls a code outside the list to its nearest entry.
  return Clamped(c.camera.*Member, IoRead(c, Code, 0));
}
template <unsigned Code, int Preset>
std::string IoNumber(Context& c) {
  return Decimal(IoRead(c, Code, Preset));
}

// Fills a camera value list where the catalogue defines it, and offers it.
template <List Member>
Texts Fill(Context& c, Texts values) {
  // The allowed-value function runs before the row's value function (see Create). A value function
  // that reads this member therefore sees the list just filled.
  c.camera.*Member = std::move(values);
  return c.camera.*Member;
}

// ---- identification ----------------------------------------------------------

void Context::ReadIdentity() {
  // Several gates and texts call this, but the interfaces are queried only once per pass.
  if (identityRead) return;
  identityRead = true;
  void* object = nullptr;
  // A refused query, or a null object, leaves serialStatus at -1 and the serial empty.
  if (sdk.QueryInterface(&SdkSerialInfoId, &object) >= 0 && object != nullptr) {
    serialStatus = static_cast<SdkSerialInfo*>(object)->GetSerialNumber(serial);
    // Terminates the buffer at its last byte in case the SDK filled it entirely.
    serial[sizeof serial - 1] = '\0';
  }
  // Reset so that a refused version query cannot leave the serial object's pointer in place.
  object = nullptr;
  if (sdk.QueryInterface(&SdkVersionInfoId, &object) >= 0 && object != nullptr) {
    auto* version = static_cast<SdkVersionInfo*>(object);
    version->GetProductionDate(date);
    version->GetFirmwareVersion(firmware);
    version->GetHardwareVersion(hardware);
    version->GetFpgaVersion(fpga);
    // Each of the four 16-byte texts is cut to at most 15 characters.
    for (char* text : {date, firmware, hardware, fpga}) text[15] = '\0';
  }
}

std::string ModelName(Context& c) {
  // Copies at most 255 characters. A null model or name gives the empty text.
  char buffer[256] = {};
  if (c.model != nullptr && c.model->modelName != nullptr) {
    std::strncpy(buffer, c.model->modelName, sizeof buffer - 1);
  }
  return buffer;
}

bool HasSensorKind(Context& c) {
  return c.Has(SdkCapability::Cmos) || c.Has(SdkCapability::ProgressiveCcd) ||
         c.Has(SdkCapability::InterlacedCcd);
}
std::string SensorText(Context& c) {
  // Progressive CCD wins over interlaced, which wins over global shutter. A colour CMOS camera
  // without the global-shutter bit reads "CMOS, Rolling Shutter, Color".
  const char* format = c.Has(SdkCapability::ProgressiveCcd)  ? "Progressive CCD, %s"
                       : c.Has(SdkCapability::InterlacedCcd) ? "Interlaced CCD, %s"
                       : c.Has(SdkCapability::GlobalShutter) ? "CMOS, Global Shutter, %s"
                                                             : "CMOS, Rolling Shutter, %s";
  return (boost::format(format) % (c.Has(SdkCapability::Monochrome) ? "Mono" : "Color")).str();
}

bool IsGigE(Context& c) {
  using namespace SdkCapability;
  return c.Has(GigE) || c.Has(TenGigE) || c.Has(FiveGigE) || c.Has(FortyGigE) ||
         c.Has(TwoPointFiveGigE);
}
// The interface gates exclude each other in the order GigE, CameraLink, CoaXPress, USB, with USB
// taking the rest. Exactly one of the four interface rows is created.
bool IsCameraLink(Context& c) { return !IsGigE(c) && c.Has(SdkCapability::CameraLink); }
bool IsCoaXPress(Context& c) {
  return !IsGigE(c) && !c.Has(SdkCapability::CameraLink) && c.Has(SdkCapability::CoaXPress);
}
bool IsUsb(Context& c) {
  return !IsGigE(c) && !c.Has(SdkCapability::CameraLink) && !c.Has(SdkCapability::CoaXPress);
}
std::string GigEText(Context& c) {
  using namespace SdkCapability;
  // Checked in this order, so a model flagged for both 10G and 2.5G reads "10G". None of the four
  // flags gives "1G".
  return c.Has(TenGigE)            ? "10G"
         : c.Has(TwoPointFiveGigE) ? "2.5G"
         : c.Has(FiveGigE)         ? "5G"
         : c.Has(FortyGigE)        ? "40G"
                                   : "1G";
}
std::string UsbText(Context& c) {
  using namespace SdkCapability;
  // The first matching flag wins. A model with none of the four reads "USB2.0".
  return c.Has(Usb32)          ? "USB3.2"
         : c.Has(Usb32OnUsb30) ? "USB3.2 over USB3.0"
         : c.Has(Usb3)         ? "USB3.0"
         : c.Has(Usb3OnUsb2)   ? "USB3.0 over USB2.0"
                               : "USB2.0";
}
std::string YesIfIsp(Context& c) { return c.Has(SdkCapability::Isp) ? "Yes" : "No"; }
std::string YesIfDdr(Context& c) { return c.Has(SdkCapability::FrameMemory) ? "Yes" : "No"; }

std::string BayerText(Context& c) {
  unsigned fourCC = 0;
  c.sdk.GetRawFormat(&fourCC, nullptr);
  char letters[5] = {};
  // The four-character code is unpacked low byte first, so 0x47524247 gives "GBRG".
  for (int i = 0; i < 4; ++i) letters[i] = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
  // An all-'Y' code is shown as "MONO" rather than as its letters.
  if (std::strcmp(letters, "YYYY") == 0) return "MONO";
  return std::string(letters, 4);
}

bool HasSerial(Context& c) {
  c.ReadIdentity();
  return c.serialStatus >= 0;
}
std::string SerialText(Context& c) {
  c.ReadIdentity();
  return c.serial;
}
bool HasDate(Context& c) {
  c.ReadIdentity();
  return c.date[0] != '\0';
}
std::string DateText(Context& c) {
  c.ReadIdentity();
  return c.date;
}
bool VersionsShown(Context& c) {
  c.ReadIdentity();
  // The production date is compared as text against a fixed eight-digit threshold. An empty date
  // sorts before it, so the three version rows then never appear.
  return std::strcmp(c.date, "20160701") >= 0;
}
bool HasFirmware(Context& c) { return VersionsShown(c) && c.firmware[0] != '\0'; }
bool HasHardware(Context& c) { return VersionsShown(c) && c.hardware[0] != '\0'; }
bool HasFpga(Context& c) { return VersionsShown(c) && c.fpga[0] != '\0'; }
// These texts do not call ReadIdentity themselves. They rely on their gate having read the
// identity in the same pass.
std::string FirmwareText(Context& c) { return c.firmware; }
std::string HardwareText(Context& c) { return c.hardware; }
std::string FpgaText(Context& c) { return c.fpga; }

// ---- group 4: exposure, gain and format ----------------------------------------

std::string PixelSizeText(Context& c) { return FloatText(c.camera.PixelSizeUm()); }

std::string CurrentResolution(Context& c) {
  SdkResolution r{};
  // A current index the camera cannot resolve gives the empty text.
  return c.camera.ResolutionAt(c.camera.resolutionIndex, &r) ? ResolutionText(r) : "";
}
Texts ResolutionTexts(Context& c) {
  Texts texts;
  SdkResolution r{};
  // Lists resolutions from index 0 until ResolutionAt first fails.
  for (unsigned i = 0; c.camera.ResolutionAt(i, &r); ++i) texts.push_back(ResolutionText(r));
  return texts;
}

bool GainModeReadable(Context& c) {
  // Starts from 0, so GainModeText shows the first mode when the read writes nothing.
  c.gainMode = 0;
  return c.sdk.GetNamedValue("GainMode", &c.gainMode) >= 0;
}
std::string GainModeText(Context& c) { return Clamped(c.camera.gainModeValues, c.gainMode); }

// Also gates the Gain and maximum-gain rows. Each call asks the SDK again.
bool SupportsGain(Context& c) { return c.sdk.QueryCapability("issupportgain") != 0; }
bool PolicyWritable(Context& c) {
  c.policyGain = SupportsGain(c);
  return *c.policyGain;
}
// False when PolicyWritable has not run in this pass, as well as when gain is supported.
bool PolicyReadOnly(Context& c) { return c.policyGain.has_value() && !*c.policyGain; }
std::string PolicyText(Context& c) {
  const int preset = sdk::ExposurePolicy::ExposurePreferred;
  // The read starts from the exposure-preferred policy, and Clamped keeps any answer inside the
  // camera's policy list.
  return Clamped(c.camera.exposurePolicyValues, c.Option(opt::AutoExposurePolicy, preset).value);
}

std::string AutoExposureTarget(Context& c) {
  unsigned short target = 120;
  c.sdk.GetAutoExposureTarget(&target);
  return Decimal(target);
}

const std::array<unsigned, 2>& AeLimits(Context& c) {
  // One SDK call serves both the time row and the gain row. When it writes nothing, they show 350
  // and 500.
  if (!c.aeLimits) {
    unsigned time = 350;
    unsigned short gain = 500;
    c.sdk.GetAutoExposureLimits(&time, &gain);
    c.aeLimits = {time, gain};
  }
  return *c.aeLimits;
}
std::string AeMaxTime(Context& c) { return Decimal(AeLimits(c)[0]); }
std::string AeMaxGain(Context& c) { return Decimal(AeLimits(c)[1]); }
bool AeMaxGainLimits(Context&, double& lower, double& upper) {
  lower = 100;
  upper = 5000;
  const module::SdkLibrary& library = module::BoundSdkLibrary();
  unsigned short g = 500;
  // The upper limit is ten times the library's default gain when the library exposes getDefAE and
  // the call succeeds, so 500 gives 5000. Otherwise it stays 5000.
  if (library.getDefAE != nullptr && library.getDefAE(0, &g) >= 0) upper = 10.0 * g;
  return true;
}

int PeakValue(Context& c) {
  // The peak mode and percent rows share this one read.
  if (!c.peak) c.peak = c.Option(opt::AutoExposurePeak, 0);
  return c.peak->value;
}
bool PeakInRange(int v) { return v >= 1 && v <= 99; }
std::string PeakMode(Context& c) { return PeakInRange(PeakValue(c)) ? "ON" : "OFF"; }
std::string PeakPercent(Context& c) {
  int v = PeakValue(c);
  // Outside 1 to 99 the mode shows "OFF" and the percent shows 1. A read of 0 gives "OFF" and 1,
  // and 40 gives "ON" and 40.
  return Decimal(PeakInRange(v) ? v : 1);
}

const std::array<unsigned, 3>& ExposureRange(Context& c) {
  // The exposure row's value and limits share one range read. An unanswered read leaves 0, 0, 0.
  if (!c.exposureRange) {
    unsigned lo = 0, hi = 0, def = 0;
    c.sdk.GetExposureRange(&lo, &hi, &def);
    c.exposureRange = {lo, hi, def};
  }
  return *c.exposureRange;
}
std::string ExposureText(Context& c) {
  unsigned us = 0;
  c.sdk.GetExposureTime(&us);
  // The SDK counts microseconds and the property shows milliseconds, so 15000 shows 15.
  return FloatText(us / 1000.0);
}
bool ExposureLimits(Context& c, double& lower, double& upper) {
  // Each bound is converted from microseconds to milliseconds, so 244 to 2000000 becomes 0.244 to
  // 2000.
  lower = ExposureRange(c)[0] / 1000.0;
  upper = ExposureRange(c)[1] / 1000.0;
  return true;
}

const std::array<unsigned short, 3>& GainRange(Context& c) {
  // The gain value and its limits share one range read, and the default doubles as the pre-set of
  // the gain read.
  if (!c.gainRange) {
    unsigned short lo = 0, hi = 0, def = 0;
    c.sdk.GetGainRange(&lo, &hi, &def);
    c.gainRange = {lo, hi, def};
  }
  return *c.gainRange;
}
std::string GainText(Context& c) {
  // Starting from the default means a read that writes nothing shows the default gain.
  unsigned short gain = GainRange(c)[2];  // GetGain writes into the default's variable
  c.sdk.GetGain(&gain);
  return Decimal(gain);
}
bool GainLimits(Context& c, double& lower, double& upper) {
  lower = GainRange(c)[0];
  upper = GainRange(c)[1];
  return true;
}

std::string RealExposureText(Context& c) {
  unsigned us = 0;
  c.sdk.GetRealExposureTime(&us);
  return FloatText(us / 1000.0);
}

Texts PixelTypes(Context& c) {
  // Loads the camera's pixel-type list before copying it, so the value row that follows reads the
  // fresh list.
  c.camera.LoadPixelTypeList();
  return c.camera.pixelTypeValues;
}
std::string PixelTypeText(Context& c) { return c.camera.CurrentPixelTypeName(); }

// ---- group 5: colour ----------------------------------------------------------------

bool IsColour(Context& c) { return !c.Has(SdkCapability::Monochrome); }
std::string WhiteBalanceModeText(Context& c) {
  // Stored so that the interval row reuses this mode instead of asking the camera again.
  c.whiteBalanceMode = c.camera.CurrentWhiteBalanceMode();
  return Clamped(c.camera.whiteBalanceModeValues, *c.whiteBalanceMode);
}
std::string WhiteBalanceInterval(Context& c) {
  // Mode 1 reads the interval as an SDK option. Any other mode reads the "AwbInterval" parameter.
  // Both start from 1000.
  int mode = c.whiteBalanceMode ? *c.whiteBalanceMode : c.camera.CurrentWhiteBalanceMode();
  if (mode == 1) return Decimal(c.Option(opt::WhiteBalanceInterval, 1000).value);
  int interval = 1000;
  c.sdk.GetParameter("AwbInterval", &interval);
  return Decimal(interval);
}
template <int Index>
std::string WhiteBalanceGain(Context& c) {
  // The R, G and B gain rows share one read of all three gains, indexed 0, 1, 2.
  if (!c.whiteBalance) {
    std::array<int, 3> gains{0, 0, 0};
    c.sdk.GetWhiteBalanceGain(gains.data());
    c.whiteBalance = gains;
  }
  return Decimal((*c.whiteBalance)[Index]);
}

template <int32_t (SdkCamera::*Read)(int*), int Preset>
std::string IntRead(Context& c) {
  int v = Preset;
  (c.sdk.*Read)(&v);
  return Decimal(v);
}

// ---- group 6: adjustment and geometry -----------------------------------------------

constexpr const char* kBinSkip[] = {"Bin", "Skip"};
constexpr const char* kPowerFrequencies[] = {"60HZ", "50HZ", "DC"};
// The Binning row offers factors 1 to 8.
constexpr const char* kBinFactors[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr const char* kBinningMethods[] = {"Average", "Add"};
constexpr const char* kFactorySettings[] = {"----", "Load"};
constexpr const char* kRotations[] = {"0", "90", "180", "270"};
constexpr const char* kToneMappings[] = {"OFF", "Polynomial", "Logarithmic"};
constexpr const char* kInitChoices[] = {"-----", "Click"};
constexpr const char* kCounterReset[] = {"Reset"};

bool BinningModeReadable(Context& c) {
  c.binningMode = 0;
  // Both the status and the mode are kept. The gate passes on the status, and BinningModeText
  // shows the mode.
  c.binningModeStatus = c.sdk.GetBinningMode(&c.binningMode);
  return *c.binningModeStatus >= 0;
}
// 0 shows "Bin". Any larger mode is clamped to "Skip", and a negative one to "Bin".
std::string BinningModeText(Context& c) { return Clamped(Local<kBinSkip, 2>(c), c.binningMode); }
std::string PowerFrequencyText(Context& c) {
  // Starts from 2, the last entry, so a read that writes nothing shows "DC". Values above 2 clamp
  // to "DC" and negatives to "60HZ".
  int v = 2;
  c.sdk.GetPowerFrequency(&v);
  return Clamped(Local<kPowerFrequencies, 3>(c), v);
}
std::string BinningText(Context& c) {
  // Only the factor bits are shown. A factor of 2 with the average bit set still shows "2".
  return Decimal(c.Option(opt::Binning, 1).value & sdk::Binning::FactorMask);
}
std::string BinningMethodText(Context& c) {
  // Sets the camera's binningAverage from the option's average bit. The BinningMethod handler
  // keeps and reads that field afterwards.
  c.camera.binningAverage = (c.Option(opt::Binning, 1).value & sdk::Binning::AverageBit) != 0;
  return c.camera.binningAverage ? "Average" : "Add";
}

Texts ConversionGains(Context& c) {
  // Three-level models list LCG, MCG, HCG. HDR models list LCG, HCG, HDR. All others list just LCG
  // and HCG.
  if (c.Has(SdkCapability::ThreeLevelConversionGain)) return {"LCG", "MCG", "HCG"};
  if (c.Has(SdkCapability::HdrConversionGain)) return {"LCG", "HCG", "HDR"};
  return {"LCG", "HCG"};
}
std::string ConversionGainText(Context& c) {
  Texts list = ConversionGains(c);
  long v = c.Option(opt::ConversionGain, 0).value;
  if (v < 0) v = 0;
  if (v > static_cast<long>(list.size()) - 1) v = static_cast<long>(list.size()) - 1;
  // With three levels, the SDK's 1 and 2 swap places in the list: 1 shows "HCG" and 2 shows "MCG",
  // while 0 stays "LCG".
  if (c.Has(SdkCapability::ThreeLevelConversionGain) && (v == 1 || v == 2)) v = 3 - v;
  return list[static_cast<size_t>(v)];
}

// ---- group 7: sensor, thermal and processing ------------------------------------------

std::string TemperatureText(Context& c) {
  short tenths = 0;
  c.sdk.GetTemperature(&tenths);
  // The SDK gives tenths of a degree, so -52 shows -5.2.
  return FloatText(tenths / 10.0);
}
std::string FanText(Context& c) {
  unsigned short speed = 0;
  c.sdk.GetFanSpeed(&speed);
  return speed == 0 ? "OFF" : Decimal(speed);
}
Texts FanLevels(Context& c) {
  Texts texts{"OFF"};
  // The list is "OFF" followed by 1 up to the model's maximum fan speed, capped at 65535.
  Texts levels = NumberTexts(1, ShortLevelMaximum(c.model, &SdkModel::maxFanSpeed));
  texts.insert(texts.end(), levels.begin(), levels.end());
  return texts;
}
std::string TecTargetText(Context& c) {
  // Starts from 100, so a read that writes nothing shows 10 degrees.
  int tenths = 100;
  c.sdk.GetTecTarget(&tenths);
  return FloatText(tenths / 10.0);
}
bool TecTargetLimits(Context& c, double& lower, double& upper) {
  // The range packs the low end into the lower 16 bits and the high end into the upper 16, each a
  // signed count of tenths. Low -500 and high 400 give limits -50 and 40. A successful read that
  // writes nothing keeps the packed defaults, and a failed read uses the defaults directly.
  const int preset = sdk::PackRange(sdk::TecRange::DefaultLow, sdk::TecRange::DefaultHigh);
  Context::OptionRead range = c.Option(opt::TecTargetRange, preset);
  if (range.status >= 0) {
    lower = static_cast<int16_t>(range.value & 0xFFFF) / 10.0;
    upper = static_cast<int16_t>((static_cast<uint32_t>(range.value) >> 16) & 0xFFFF) / 10.0;
  } else {
    lower = sdk::TecRange::DefaultLow / 10.0;
    upper = sdk::TecRange::DefaultHigh / 10.0;
  }
  return true;
}
bool TecPowerReadable(Context& c) {
  if (!c.Has(SdkCapability::Cooler)) return false;
  // A pre-set of 1 for the maximum means a read that succeeds without writing passes the gate, and
  // the property then shows 0.
  c.tecPowerMax = c.Option(opt::TecPowerMax, 1);
  if (c.tecPowerMax->status < 0 || c.tecPowerMax->value <= 0) return false;
  c.tecPower = c.Option(opt::TecPower, 0);
  // The two reads stay in the Context for TecPowerText, which the gate always runs before.
  return c.tecPower->status >= 0 && c.tecPower->value >= 0;
}
std::string TecPowerText(Context& c) {
  // The percentage is computed in integers before conversion, so a power of 37 out of 120 shows
  // 30.
  return FloatText(static_cast<double>(c.tecPower->value * 100 / c.tecPowerMax->value));
}
std::string HeatText(Context& c) {
  int level = c.Option(opt::Heater, 0).value;
  return level == 0 ? "OFF" : Decimal(level);
}
Texts HeatLevels(Context& c) {
  Texts texts{"OFF"};
  // The list is "OFF" followed by 1 up to the HeaterMax option. A read that leaves 0 lists only
  // "OFF".
  Texts levels = NumberTexts(1, c.Option(opt::HeaterMax, 0).value);
  texts.insert(texts.end(), levels.begin(), levels.end());
  return texts;
}
bool CdsLimits(Context& c, double& lower, double& upper) {
  lower = 0;
  // The upper limit is whatever the "maxCDS" capability query returns.
  upper = c.sdk.QueryCapability("maxCDS");
  return true;
}
std::string SharpeningText(Context& c) {
  // Only the value bits of the sharpening option are shown.
  return Decimal(c.Option(opt::Sharpening, 0).value & sdk::Sharpening::ValueMask);
}
std::string NegativeText(Context& c) {
  int v = 0;
  c.sdk.GetNegative(&v);
  return FirstOrSecond(c.camera.onOffValues, v);
}
Texts ReadoutModes(Context& c) {
  // Fills readoutModeValues before ReadoutModeText reads it.
  return Fill<&Camera::readoutModeValues>(
      c, {"IWR (Integrate While Read)", "ITR (Integrate Then Read)"});
}
std::string ReadoutModeText(Context& c) {
  return FirstOrSecond(c.camera.readoutModeValues, c.Option(opt::ReadoutMode, 0).value);
}

bool LaneReadable(Context& c) {
  // The count query passes LaneQuery::Count as the pre-set. A count of 0 or 1 creates no Lane
  // property, and the current lane must also read before the property is created.
  Context::OptionRead count = c.Option(opt::Lane, static_cast<int>(sdk::LaneQuery::Count));
  if (count.status < 0 || count.value <= 1) return false;
  c.laneCount = count.value;
  return c.Option(opt::Lane, 0).status >= 0;
}
Texts Lanes(Context& c) {
  Texts lanes;
  for (int i = 0; i < c.laneCount; ++i) {
    // Each lane's width is queried by ORing its index into the Width query, so lane 2 asks for
    // Width | 2.
    const auto query = static_cast<int>(sdk::LaneQuery::Width | static_cast<unsigned>(i));
    lanes.push_back(Decimal(c.Option(opt::Lane, query).value));
  }
  return Fill<&Camera::laneValues>(c, std::move(lanes));
}
std::string LaneText(Context& c) {
  return FirstOrSecond(c.camera.laneValues, c.Option(opt::Lane, 0).value);
}

bool AntiBloomingReadable(Context& c) {
  c.antiBloomingMax = c.Option(opt::AntiBloomingMax, 0);
  // A maximum of 0 or 1 creates no AntiBlooming property. The stored maximum becomes the upper
  // limit.
  if (c.antiBloomingMax->status < 0 || c.antiBloomingMax->value <= 1) return false;
  return c.Option(opt::AntiBlooming, 0).status >= 0;
}
bool AntiBloomingLimits(Context& c, double& lower, double& upper) {
  lower = 0;
  // Reads the maximum that AntiBloomingReadable stored. The gate always runs first in the same
  // pass.
  upper = c.antiBloomingMax->value;
  return true;
}
bool VoltageBiasReadable(Context& c) {
  // The range is kept for VoltageBiasLimits. The bias itself must also read before the property is
  // created.
  c.voltageBiasRange = c.Option(opt::VoltageBiasRange, 0);
  if (c.voltageBiasRange->status < 0) return false;
  return c.Option(opt::VoltageBias, 0).status >= 0;
}
std::string VoltageBiasText(Context& c) { return FloatText(c.Option(opt::VoltageBias, 0).value); }
bool VoltageBiasLimits(Context& c, double& lower, double& upper) {
  uint32_t range = static_cast<uint32_t>(c.voltageBiasRange->value);
  // The lower 16 bits give the lower limit and the upper 16 bits the upper limit, both unsigned,
  // so 0x00C80032 gives 50 to 200.
  lower = range & 0xFFFF;
  upper = range >> 16;
  return true;
}
std::string RotateText(Context& c) { return Decimal(c.Option(opt::Rotation, 0).value); }
// Colour models only, and only when the tone-mapping option answers.
bool ToneMappingReadable(Context& c) { return IsColour(c) && OptionGated<opt::ToneMapping, 0>(c); }
std::string ToneMappingText(Context& c) {
  return Clamped(Local<kToneMappings, 3>(c), c.Option(opt::ToneMapping, 0).value);
}

// ---- group 8: defect correction and HDR ----------------------------------------------

bool DefectReadable(Context& c) {
  // The Dead and Hot rows share this one read.
  c.defectThresholds = c.Option(opt::DefectThresholds, 0);
  return c.defectThresholds->status >= 0;
}
std::string DefectDead(Context& c) {
  // The dead threshold sits in the upper 16 bits and the hot threshold in the lower 16, each in
  // hundredths, so an upper half of 25 shows 0.25.
  return FloatText((static_cast<uint32_t>(c.defectThresholds->value) >> 16) / 100.0);
}
std::string DefectHot(Context& c) {
  return FloatText((static_cast<uint32_t>(c.defectThresholds->value) & 0xFFFF) / 100.0);
}
bool HdrReadable(Context& c) {
  c.hdrKB = c.Option(opt::HdrKB, 0);
  return c.hdrKB->status >= 0;
}
// K comes from the upper 16 bits and B from the lower 16 bits of the same read.
std::string HdrK(Context& c) { return Decimal(static_cast<uint32_t>(c.hdrKB->value) >> 16); }
std::string HdrB(Context& c) { return Decimal(static_cast<uint32_t>(c.hdrKB->value) & 0xFFFF); }
int HdrThresholdPreset(Context& c) {
  // Reuses the HDR K and B read when HdrReadable made it, and otherwise reads it now, so this
  // works even when the K and B rows were skipped.
  if (!c.hdrKB) c.hdrKB = c.Option(opt::HdrKB, 0);
  return c.hdrKB->value;
}
// The threshold read starts from what the HDR K and B read left in its variable.
bool HdrThresholdReadable(Context& c) {
  c.hdrThreshold = HdrThresholdPreset(c);
  return c.sdk.GetOption(opt::HdrThreshold, &c.hdrThreshold) >= 0;
}
std::string HdrThresholdText(Context& c) { return Decimal(c.hdrThreshold); }

// ---- group 9: shutter and corrections -------------------------------------------------

Texts ShutterStates(Context& c) { return Fill<&Camera::shutterValues>(c, {"Open", "Close"}); }
// 0 shows "Open" and any other value shows "Close", from the list ShutterStates has just filled.
std::string ShutterText(Context& c) {
  return FirstOrSecond(c.camera.shutterValues, c.Option(opt::MechanicalShutter, 0).value);
}

// ---- group 10: I/O lines -------------------------------------------------------------

bool HasIoLines(Context& c) { return c.model != nullptr && c.model->ioLineCount != 0; }
Texts TriggerSources(Context& c) {
  // Fills triggerSourceValues. The row itself starts from its literal, not from a read.
  return Fill<&Camera::triggerSourceValues>(
      c, {"Opto-isolated input", "GPIO0", "GPIO1", "Counter", "PWM", "Software Trigger"});
}
Texts Lines(Context& c) {
  Texts lines{"Isolated input", "Isolated output", "GPIO0"};
  // A model with more than three lines also lists GPIO1. The model is non-null here because
  // HasIoLines gated the row.
  if (c.model->ioLineCount > 3) lines.push_back("GPIO1");
  return Fill<&Camera::lineValues>(c, std::move(lines));
}
Texts GpioModes(Context& c) { return Fill<&Camera::gpioModeValues>(c, {"Input", "Output"}); }
Texts YesNo(Context& c) { return Fill<&Camera::yesNoValues>(c, {"Yes", "No"}); }
Texts InputActivations(Context& c) {
  return Fill<&Camera::inputActivationValues>(
      c, {"Rising edge", "Falling edge", "High level", "Low level"});
}
Texts CounterSources(Context& c) {
  return Fill<&Camera::counterSourceValues>(c, {"Isolated input", "GPIO0", "GPIO1"});
}
Texts PwmSources(Context& c) {
  return Fill<&Camera::pwmSourceValues>(c, {"Isolated input", "GPIO0", "GPIO1"});
}
Texts OutputModes(Context& c) {
  return Fill<&Camera::outputModeValues>(c, {"Frame Trigger Wait", "Exposure Active", "Strobe",
                                             "User Output", "Counter Output", "Timer Output"});
}
Texts StrobeDelayModes(Context& c) {
  return Fill<&Camera::strobeDelayModeValues>(c, {"pre-delay", "delay"});
}

// ---- group 11 and 13 -------------------------------------------------------------------

std::string FrameStatText(Context& c) { return c.camera.FrameStatisticsText(); }

bool BandwidthSupported(Context& c) {
  // Needs both the frame-rate-control capability and a non-zero "supportbandwidth" answer.
  return c.Has(SdkCapability::FrameRateControl) && c.sdk.QueryCapability("supportbandwidth") != 0;
}
std::string BandwidthText(Context& c) {
  // Stored for FrameRateText, which comes later in the same phase.
  c.bandwidth = c.Option(opt::Bandwidth, 100).value;
  return Decimal(*c.bandwidth);
}
std::string FrameRateText(Context& c) {
  // The rate is in tenths of a frame per second, so 305 shows 30.5. The pre-set is the bandwidth
  // read when Bandwidth was created, else 100.
  return FloatText(c.Option(opt::FrameRate, c.bandwidth ? *c.bandwidth : 100).value / 10.0);
}
bool FrameRateLimits(Context& c, double& lower, double& upper) {
  lower = 0.1;
  // The upper limit is FrameRateMax in tenths. A read that writes nothing gives 0.
  upper = c.Option(opt::FrameRateMax, 0).value / 10.0;
  return true;
}
std::string SpeedText(Context& c) {
  unsigned short speed = 0;
  c.sdk.GetSpeed(&speed);
  return Decimal(speed);
}
Texts SpeedLevels(Context& c) {
  // Speed levels run from 0 up to the model's maximum speed, capped at 65535. A null model lists
  // only "0".
  return NumberTexts(0, ShortLevelMaximum(c.model, &SdkModel::maxSpeed));
}

// ---- the table ------------------------------------------------------------------------

constexpr Phase I = Phase::Identification;
constexpr Phase M = Phase::Main;
constexpr Phase A = Phase::AfterStream;
constexpr Kind S = Kind::String;
constexpr Kind F = Kind::Float;
constexpr Kind N = Kind::Integer;
constexpr bool RO = true;
constexpr bool RW = false;
using C = Camera;
using namespace SdkCapability;

// Rows of one phase are created in table order. This matters where a row reuses a read or a list
// left in the Context by an earlier row: the two policy rows, HDR K and B before the threshold,
// and Bandwidth before FrameRate.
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
    {M, "PowerConsumption(mw)", S, RO, OptionGated<opt::PowerConsumption, 0>, nullptr,
     OptionDecimal<opt::PowerConsumption, 0>, nullptr, nullptr, nullptr},
    {M, "PixelSize(um)", F, RO, nullptr, nullptr, PixelSizeText, nullptr, nullptr, &C::OnPixelSize},
    {M, "Resolution", S, RW, nullptr, nullptr, CurrentResolution, ResolutionTexts, nullptr,
     &C::OnResolution},
    {M, "GainMode", S, RW, GainModeReadable, nullptr, GainModeText, MemberList<&C::gainModeValues>,
     nullptr, &C::OnGainMode},
    {M, "AutoExposure", S, RW, nullptr, "ON", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnAutoExposure},
    {M, "AutoExposureTarget", N, RW, nullptr, nullptr, AutoExposureTarget, nullptr, Range<16, 220>,
     &C::OnAutoExposureTarget},
    {M, "AutoExposure Policy", S, RW, PolicyWritable, nullptr, PolicyText,
     MemberList<&C::exposurePolicyValues>, nullptr, &C::OnAutoExposurePolicy},
    {M, "AutoExposure Policy", S, RO, PolicyReadOnly, "Exposure Only", nullptr, nullptr, nullptr,
     nullptr},
    {M, "AutoExposure Maximum Exposure Time", N, RW, nullptr, nullptr, AeMaxTime, nullptr,
     Range<10, 5000>, &C::OnAutoExposureMaxTime},
    {M, "AutoExposure Maximum Gain", N, RW, SupportsGain, nullptr, AeMaxGain, nullptr,
     AeMaxGainLimits, &C::OnAutoExposureMaxGain},
    {M, "AutoExposure Peak Mode", S, RW, nullptr, nullptr, PeakMode, MemberList<&C::onOffValues>,
     nullptr, &C::OnAutoExposurePeakMode},
    {M, "AutoExposure Percent", N, RW, nullptr, nullptr, PeakPercent, nullptr, Range<1, 99>,
     &C::OnAutoExposurePercent},
    {M, "Exposure", F, RW, nullptr, nullptr, ExposureText, nullptr, ExposureLimits, &C::OnExposure},
    {M, "Gain", N, RW, SupportsGain, nullptr, GainText, nullptr, GainLimits, &C::OnGain},
    {M, "RealExposure", F, RO, nullptr, nullptr, RealExposureText, nullptr, nullptr,
     &C::OnRealExposure},
    {M, "PixelType", S, RW, nullptr, nullptr, PixelTypeText, PixelTypes, nullptr, &C::OnPixelType},

    // Group 5: colour models only.
    {M, "AutoWhiteBalance", S, RW, IsColour, nullptr, WhiteBalanceModeText,
     MemberList<&C::whiteBalanceModeValues>, nullptr, &C::OnAutoWhiteBalance},
    {M, "AutoWhiteBalanceInterval", N, RW, IsColour, nullptr, WhiteBalanceInterval, nullptr,
     Range<100, 600000>, &C::OnAutoWhiteBalanceInterval},
    {M, "WhiteBalanceRGain", N, RW, IsColour, nullptr, WhiteBalanceGain<0>, nullptr,
     Range<-127, 127>, &C::OnWhiteBalanceRGain},
    {M, "WhiteBalanceGGain", N, RW, IsColour, nullptr, WhiteBalanceGain<1>, nullptr,
     Range<-127, 127>, &C::OnWhiteBalanceGGain},
    {M, "WhiteBalanceBGain", N, RW, IsColour, nullptr, WhiteBalanceGain<2>, nullptr,
     Range<-127, 127>, &C::OnWhiteBalanceBGain},
    {M, "Hue", N, RW, IsColour, nullptr, IntRead<&SdkCamera::GetHue, 0>, nullptr, Range<-180, 180>,
     &C::OnHue},
    {M, "Saturation", N, RW, IsColour, nullptr, IntRead<&SdkCamera::GetSaturation, 128>, nullptr,
     Range<0, 255>, &C::OnSaturation},
    {M, "Brightness", N, RW, IsColour, nullptr, IntRead<&SdkCamera::GetBrightness, 0>, nullptr,
     Range<-255, 255>, &C::OnBrightness},

    // Group 6: image adjustment and geometry.
    {M, "Contrast", N, RW, nullptr, nullptr, IntRead<&SdkCamera::GetContrast, 0>, nullptr,
     Range<-255, 255>, &C::OnContrast},
    {M, "Gamma", N, RW, nullptr, nullptr, IntRead<&SdkCamera::GetGamma, 100>, nullptr,
     Range<20, 180>, &C::OnGamma},
    {M, "Mode", S, RW, BinningModeReadable, nullptr, BinningModeText, Local<kBinSkip, 2>, nullptr,
     &C::OnBinningSkipMode},
    {M, "PowerFrequency", S, RW, nullptr, nullptr, PowerFrequencyText, Local<kPowerFrequencies, 3>,
     nullptr, &C::OnPowerFrequency},
    {M, "FlipHorizontal", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnFlipHorizontal},
    {M, "FlipVertical", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnFlipVertical},
    {M, "Binning", S, RW, nullptr, nullptr, BinningText, Local<kBinFactors, 8>, nullptr,
     &C::OnBinning},
    {M, "BinningMethod", S, RW, nullptr, nullptr, BinningMethodText, Local<kBinningMethods, 2>,
     nullptr, &C::OnBinningMethod},
    {M, "ConversionGain", S, RW, Cap<ConversionGain>, nullptr, ConversionGainText, ConversionGains,
     nullptr, &C::OnConversionGain},

    // Group 7: sensor, thermal and processing.
    {M, "Temperature", F, RO, Cap<TemperatureSensor>, nullptr, TemperatureText, nullptr, nullptr,
     &C::OnTemperature},
    {M, "Fan", S, RW, Cap<Fan>, nullptr, FanText, FanLevels, nullptr, &C::OnFan},
    {M, "TEC", S, RW, Cap<Cooler>, nullptr, OptionOnOff<opt::Tec, 1>, MemberList<&C::onOffValues>,
     nullptr, &C::OnTec},
    {M, "TECTarget", F, RW, Cap<Cooler>, nullptr, TecTargetText, nullptr, TecTargetLimits,
     &C::OnTecTarget},
    {M, "TECPower", F, RO, TecPowerReadable, nullptr, TecPowerText, nullptr, nullptr,
     &C::OnTecPower},
    {M, "Heat", S, RW, Cap<Heater>, nullptr, HeatText, HeatLevels, nullptr, &C::OnHeat},
    {M, "LowNoise", S, RW, Cap<LowNoise>, nullptr, OptionOnOff<opt::LowNoise, 0>,
     MemberList<&C::onOffValues>, nullptr, &C::OnLowNoise},
    {M, "Correlated Double Sampling", N, RW, OptionGated<opt::CorrelatedDoubleSampling, 0>, nullptr,
     OptionDecimal<opt::CorrelatedDoubleSampling, 0>, nullptr, CdsLimits,
     &C::OnCorrelatedDoubleSampling},
    {M, "Denoise", N, RW, OptionGated<opt::Denoise, 0>, nullptr, OptionDecimal<opt::Denoise, 0>,
     nullptr, Range<0, 100>, &C::OnDenoise},
    {M, "Sharpening", N, RW, OptionGated<opt::Sharpening, 0>, nullptr, SharpeningText, nullptr,
     Range<0, 500>, &C::OnSharpening},
    {M, "Negative", S, RW, nullptr, nullptr, NegativeText, MemberList<&C::onOffValues>, nullptr,
     &C::OnNegative},
    {M, "GlobalResetMode", S, RW, OptionGated<opt::GlobalReset, 0>, nullptr,
     OptionOnOff<opt::GlobalReset, 0>, MemberList<&C::onOffValues>, nullptr, &C::OnGlobalResetMode},
    {M, "LowPowerConsumption", S, RW, OptionGated<opt::LowPower, 0>, nullptr,
     OptionOnOff<opt::LowPower, 0>, MemberList<&C::onOffValues>, nullptr,
     &C::OnLowPowerConsumption},
    {M, "ReadoutMode", S, RW, OptionGated<opt::ReadoutMode, 0>, nullptr, ReadoutModeText,
     ReadoutModes, nullptr, &C::OnReadoutMode},
    {M, "Lane", S, RW, LaneReadable, nullptr, LaneText, Lanes, nullptr, &C::OnLane},
    {M, "AntiBlooming", N, RW, AntiBloomingReadable, nullptr, OptionDecimal<opt::AntiBlooming, 0>,
     nullptr, AntiBloomingLimits, &C::OnAntiBlooming},
    {M, "VoltageBias", F, RW, VoltageBiasReadable, nullptr, VoltageBiasText, nullptr,
     VoltageBiasLimits, &C::OnVoltageBias},
    {M, "FactorySettings", S, RW, nullptr, "----", nullptr, Local<kFactorySettings, 2>, nullptr,
     &C::OnFactorySettings},
    {M, "Rotate", S, RW, nullptr, nullptr, RotateText, Local<kRotations, 4>, nullptr, &C::OnRotate},
    {M, "ToneMapping", S, RW, ToneMappingReadable, nullptr, ToneMappingText,
     Local<kToneMappings, 3>, nullptr, &C::OnToneMapping},

    // Group 8: defect correction and HDR.
    {M, "DynamicDefect:Dead", F, RW, DefectReadable, nullptr, DefectDead, nullptr, Range<0, 1>,
     &C::OnDynamicDefectDead},
    {M, "DynamicDefect:Hot", F, RW, DefectReadable, nullptr, DefectHot, nullptr, Range<0, 1>,
     &C::OnDynamicDefectHot},
    {M, "HDR:K", N, RW, HdrReadable, nullptr, HdrK, nullptr, Range<1, 25500>, &C::OnHdrK},
    {M, "HDR:B", N, RW, HdrReadable, nullptr, HdrB, nullptr, Range<0, 65535>, &C::OnHdrB},
    {M, "HDR:Threshold", N, RW, HdrThresholdReadable, nullptr, HdrThresholdText, nullptr,
     Range<0, 4094>, &C::OnHdrThreshold},

    // Group 9: shutter and image corrections.
    {M, "MechanicalShutter", S, RW, OptionGated<opt::MechanicalShutter, 0>, nullptr, ShutterText,
     ShutterStates, nullptr, &C::OnMechanicalShutter},
    {M, "AntiShutterEffect", S, RW, OptionGated<opt::AntiShutterEffect, 0>, nullptr,
     OptionOnOff<opt::AntiShutterEffect, 0>, MemberList<&C::onOffValues>, nullptr,
     &C::OnAntiShutterEffect},
    {M, "FFCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnFfcEnable},
    {M, "DFCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnDfcEnable},
    {M, "FPNCEnable", S, RW, nullptr, "OFF", nullptr, MemberList<&C::onOffValues>, nullptr,
     &C::OnFpncEnable},
    {M, "FFCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, &C::OnFfcStatus},
    {M, "DFCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, &C::OnDfcStatus},
    {M, "FPNCStatus", S, RO, nullptr, "NA", nullptr, nullptr, nullptr, &C::OnFpncStatus},
    {M, "FFCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, &C::OnFfcNumber},
    {M, "DFCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, &C::OnDfcNumber},
    {M, "FPNCNumber", F, RW, nullptr, "5", nullptr, nullptr, Range<1, 99>, &C::OnFpncNumber},
    {M, "FFCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     &C::OnFfcInit},
    {M, "DFCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     &C::OnDfcInit},
    {M, "FPNCCInit", S, RW, nullptr, "-----", nullptr, Local<kInitChoices, 2>, nullptr,
     &C::OnFpncInit},

    // Group 10: I/O lines, only when the model has any.
    {M, "IO:Trigger Source", S, RW, HasIoLines, "Opto-isolated input", nullptr, TriggerSources,
     nullptr, &C::OnTriggerSource},
    {M, "IO:Line Select", S, RW, HasIoLines, "Isolated input", nullptr, Lines, nullptr,
     &C::OnLineSelect},
    {M, "IO:GPIO Mode", S, RW, HasIoLines, "Input", nullptr, GpioModes, nullptr, &C::OnGpioMode},
    {M, "IO:Output Inverter", S, RW, HasIoLines, nullptr,
     IoEntry<io::GetOutputInverter, &C::yesNoValues>, YesNo, nullptr, &C::OnOutputInverter},
    {M, "IO:Input Activation", S, RW, HasIoLines, nullptr,
     IoEntry<io::GetInputActivation, &C::inputActivationValues>, InputActivations, nullptr,
     &C::OnInputActivation},
    {M, "IO:Counter Source", S, RW, HasIoLines, nullptr,
     IoEntry<io::GetCounterSource, &C::counterSourceValues>, CounterSources, nullptr,
     &C::OnCounterSource},
    {M, "IO:PWM Source", S, RW, HasIoLines, nullptr, IoEntry<io::GetPwmSource, &C::pwmSourceValues>,
     PwmSources, nullptr, &C::OnPwmSource},
    {M, "IO:Output Mode", S, RW, HasIoLines, nullptr,
     IoEntry<io::GetOutputMode, &C::outputModeValues>, OutputModes, nullptr, &C::OnOutputMode},
    {M, "IO:Strobe Delay Mode", S, RW, HasIoLines, nullptr,
     IoEntry<io::GetStrobeDelayMode, &C::strobeDelayModeValues>, StrobeDelayModes, nullptr,
     &C::OnStrobeDelayMode},
    {M, "IO:Strobe Delay Time", N, RW, HasIoLines, nullptr, IoNumber<io::GetStrobeDelayTime, 0>,
     nullptr, Range<0, 5000000>, &C::OnStrobeDelayTime},
    {M, "IO:Strobe Duration", N, RW, HasIoLines, nullptr, IoNumber<io::GetStrobeDuration, 0>,
     nullptr, Range<0, 5000000>, &C::OnStrobeDuration},
    {M, "IO:User Value", N, RW, HasIoLines, nullptr, IoNumber<io::GetUserValue, 0>, nullptr,
     Range<0, 5000000>, &C::OnUserValue},
    {M, "IO:Counter Value", N, RW, HasIoLines, nullptr, IoNumber<io::GetCounterValue, 1>, nullptr,
     Range<1, 65535>, &C::OnCounterValue},
    {M, "IO:Debouncer Time", N, RW, HasIoLines, nullptr, IoNumber<io::GetDebouncerTime, 0>, nullptr,
     Range<0, 20000>, &C::OnDebouncerTime},
    {M, "IO:Trigger Delay", N, RW, HasIoLines, nullptr, IoNumber<io::GetTriggerDelay, 0>, nullptr,
     Range<0, 5000000>, &C::OnTriggerDelay},
    {M, "IO:Format", S, RO, HasIoLines, "Opto-coupled", nullptr, nullptr, nullptr, nullptr},
    {M, "IO:Counter Reset", S, RW, HasIoLines, "Reset", nullptr, Local<kCounterReset, 1>, nullptr,
     &C::OnCounterReset},

    // Group 11: statistics.
    {M, "FrameStat", S, RO, nullptr, nullptr, FrameStatText, nullptr, nullptr, &C::OnFrameStat},
    {M, "SnapStat", S, RO, nullptr, "0", nullptr, nullptr, nullptr, &C::OnSnapStat},

    // Group 13: after the refresh and the first stream start.
    {A, "Bandwidth", N, RW, BandwidthSupported, nullptr, BandwidthText, nullptr, Range<1, 100>,
     &C::OnBandwidth},
    {A, "FrameRate", F, RW, Cap<FrameRateControl>, nullptr, FrameRateText, nullptr, FrameRateLimits,
     &C::OnFrameRate},
    {A, "Speed", S, RW, NotCap<FrameRateControl>, nullptr, SpeedText, SpeedLevels, nullptr,
     &C::OnSpeed},
};

}  // namespace

void PropertyCatalogue::Create(Camera& camera, Phase phase) {
  // A new Context for each call, so cached reads never carry over from one phase to the next.
  Context context(camera);
  for (const Row& row : kRows) {
    if (row.phase != phase) continue;
    // A row without a gate is always created. Gates may also store reads that the row's own
    // functions use.
    if (row.gate != nullptr && !row.gate(context)) continue;
    // Allowed values come before the value, so camera lists filled here are ready for value
    // functions that read them.
    Texts allowed = row.allowed != nullptr ? row.allowed(context) : Texts{};
    std::string value = row.value != nullptr ? row.value(context) : row.literal;
    MM::ActionFunctor* action =
        row.handler != nullptr ? new CameraAction(&camera, row.handler) : nullptr;
    camera.CreateProperty(row.name, value, row.kind, row.readOnly, action, false);
    // Allowed values are set whenever the row names a function, even if it returns an empty list.
    if (row.allowed != nullptr) camera.SetAllowedValues(row.name, allowed);
    double lower = 0, upper = 0;
    // Limits are set only when the row has a limits function that returns true, and every limits
    // function in this table returns true.
    if (row.limits != nullptr && row.limits(context, lower, upper)) {
      camera.SetPropertyLimits(row.name, lower, upper);
    }
  }
}

}  // namespace qv
