// The vendor SDK's numbers, by name: option numbers (GetOption/PutOption),
// I/O request codes (IoControl), event codes (the StartStreaming callback),
// trigger modes, device modes (SetDeviceMode), trigger sources, status words,
// the bits of the packed option words, and the pixel-format table that
// option 26 indexes.
//
// Both sides of the SDK boundary use these names: the module (camera/) and
// the simulated SDK (sim/). The values are the SDK's binary interface and
// never change; tests/module/sdk_vocabulary_test.cc pins every one of them.
//
// Plain C++17, no dependencies beyond <cstdint>; everything is constexpr.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::sdk {

// ---- status words -----------------------------------------------------------
// What every SDK operation answers: 0 or positive is success, negative is
// failure.
namespace Status {
constexpr int32_t Ok = 0;
// PullFrame: no frame is ready yet (not a failure; pull again later).
constexpr int32_t PullPending = static_cast<int32_t>(0x8000000au);
// PullFrame: the same, as some cameras answer it.
constexpr int32_t PullPendingAlt = static_cast<int32_t>(0x8000ffffu);
constexpr int32_t Fail = static_cast<int32_t>(0x80004005u);             // generic failure
constexpr int32_t NotImplemented = static_cast<int32_t>(0x80004001u);   // not on this model
constexpr int32_t NoInterface = static_cast<int32_t>(0x80004002u);      // unknown interface id
constexpr int32_t Pointer = static_cast<int32_t>(0x80004003u);          // a null out pointer
constexpr int32_t AccessDenied = static_cast<int32_t>(0x80070005u);     // a read-only setting
constexpr int32_t ClosedHandle = static_cast<int32_t>(0x80070006u);     // a call after Close
constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80070057u);  // a value out of range
// The operation is not allowed now, e.g. a geometry change while streaming
// or TriggerFrames outside software-trigger mode.
constexpr int32_t WrongState = static_cast<int32_t>(0x8007139fu);

// Either pending answer of PullFrame.
constexpr bool IsPullPending(int32_t status) {
  return status == PullPending || status == PullPendingAlt;
}
}  // namespace Status

// ---- event codes ------------------------------------------------------------
// The first argument of the event callback handed to StartStreaming.
namespace Event {
constexpr unsigned Exposure = 1;      // the SDK changed exposure or gain (auto exposure)
constexpr unsigned FrameReady = 4;    // a frame can be pulled
constexpr unsigned WhiteBalance = 6;  // the SDK changed the white-balance gains
}  // namespace Event

// ---- option numbers ---------------------------------------------------------
// The first argument of GetOption and PutOption. "Read-only" options are
// computed by the camera; writing them fails.
namespace Option {
constexpr unsigned Tec = 8;            // cooler (TEC) off 0 / on 1; switching on starts the fan
constexpr unsigned ToneMapping = 10;   // 0 off, 1 polynomial, 2 logarithmic
constexpr unsigned TriggerMode = 11;   // see TriggerMode below
constexpr unsigned OutputFormat = 12;  // the layout PullFrame delivers, see OutputFormat below
constexpr unsigned AutoExposurePolicy = 16;  // see ExposurePolicy below
constexpr unsigned Binning = 23;             // bin factor and method, see Binning below
constexpr unsigned Rotation = 24;            // degrees clockwise: 0, 90, 180 or 270
constexpr unsigned ConversionGain = 25;      // 0 LCG, 1 HCG, 2 the third level (MCG or HDR)
constexpr unsigned PixelFormat = 26;         // index into PixelFormats below
constexpr unsigned Sharpening = 30;          // strength 0-500, see Sharpening below
constexpr unsigned FactorySettings = 31;     // writing 0 restores the factory settings
constexpr unsigned TecPower = 32;            // read-only: cooler power now, unit as TecPowerMax
constexpr unsigned TecPowerMax = 33;         // read-only: the cooler's full power
// Colour models only, 0 or 1: the component order of colour frames. The
// module sets 1 right after opening a colour camera, before it reads any
// setting (frames in blue, green, red, alpha memory order).
constexpr unsigned ByteOrder = 42;
constexpr unsigned FrameRateMax = 44;       // read-only: highest frame rate now, tenths of a fps
constexpr unsigned FrameRate = 45;          // frame-rate limit, tenths of a frame per second
constexpr unsigned Bandwidth = 46;          // share of the link the camera may use, percent 1-100
constexpr unsigned Denoise = 53;            // 0-100
constexpr unsigned HeaterMax = 54;          // read-only: the highest heater level
constexpr unsigned Heater = 55;             // heater level, 0 off
constexpr unsigned LowNoise = 56;           // low-noise mode off 0 / on 1
constexpr unsigned PowerConsumption = 57;   // read-only: milliwatts
constexpr unsigned GlobalReset = 58;        // global-reset mode off 0 / on 1
constexpr unsigned AutoExposurePeak = 74;   // 0 peak mode off, 1-99 on with that percentage
constexpr unsigned AntiShutterEffect = 75;  // off 0 / on 1
// Dynamic defect correction thresholds x 100: hot (low half), dead (high half).
constexpr unsigned DefectThresholds = 86;
constexpr unsigned HdrKB = 87;         // HDR combination: B (low half), K (high half)
constexpr unsigned HdrThreshold = 88;  // HDR combination threshold, 0-4094
constexpr unsigned LowPower = 102;     // low power consumption off 0 / on 1
constexpr unsigned ReadoutMode = 105;  // 0 integrate while read, 1 integrate then read
// Continuous white balance every n milliseconds (100-600000); 0 off.
constexpr unsigned WhiteBalanceInterval = 108;
// Read-only: the TEC target range, tenths of a degree, packed (PackRange).
constexpr unsigned TecTargetRange = 109;
constexpr unsigned CorrelatedDoubleSampling = 110;  // 0 up to QueryCapability("maxCDS")
constexpr unsigned MechanicalShutter = 118;         // 0 open, 1 closed
constexpr unsigned Lane = 126;              // data lanes: the current position, see LaneQuery
constexpr unsigned VoltageBias = 127;       // sensor voltage bias
constexpr unsigned VoltageBiasRange = 128;  // read-only: the voltage bias range, packed (PackRange)
constexpr unsigned AntiBlooming = 139;      // anti-blooming level, 0 up to AntiBloomingMax
constexpr unsigned AntiBloomingMax = 140;   // read-only: the highest anti-blooming level
}  // namespace Option

// Values of Option::TriggerMode.
namespace TriggerMode {
constexpr int FreeRunning = 0;  // frames follow one another by themselves
constexpr int Software = 1;     // one frame per TriggerFrames count
constexpr int External = 2;     // one frame per pulse of the trigger source (I/O line 0)
}  // namespace TriggerMode

// Values of Option::OutputFormat: the layout follows the pixel format's
// depth, 8-bit components up to 8 bits, 16-bit components above.
namespace OutputFormat {
constexpr int Colour16 = 1;  // colour, 16 bits per component
constexpr int Colour8 = 2;   // colour, 8 bits per component
constexpr int Mono8 = 3;     // monochrome, 8 bits per pixel
constexpr int Mono16 = 4;    // monochrome, 16 bits per pixel
}  // namespace OutputFormat

// Values of Option::AutoExposurePolicy.
namespace ExposurePolicy {
constexpr int ExposureOnly = 0;       // auto exposure moves the exposure time only
constexpr int ExposurePreferred = 1;  // exposure first, then gain (the camera's default)
constexpr int GainOnly = 2;           // auto exposure moves the gain only
constexpr int GainPreferred = 3;      // gain first, then exposure
}  // namespace ExposurePolicy

// Bits of Option::Binning.
namespace Binning {
constexpr int FactorMask = 0x0F;  // the bin factor, 1 to MaxFactor
constexpr int AverageBit = 0x80;  // set: binned pixels are averaged; clear: added
constexpr int MaxFactor = 8;
}  // namespace Binning

// Bits of Option::Sharpening.
namespace Sharpening {
constexpr int ValueMask = 0xFFFF;  // the strength; reads show only these bits
constexpr int WriteBit = 0x20000;  // carried by every write
}  // namespace Sharpening

// Option::Lane is read with a query in the out value's pre-set.
namespace LaneQuery {
constexpr uint32_t TagMask = 0xFF000000u;    // the bits that tell the query
constexpr uint32_t IndexMask = 0x00FFFFFFu;  // the lane of a Width query
constexpr uint32_t Count = 0xFF000000u;      // answers the number of lanes
constexpr uint32_t Width = 0xFE000000u;      // | lane index: answers that lane's width
// Any other pre-set reads the current lane position.
}  // namespace LaneQuery

// Packed ranges (Option::TecTargetRange, Option::VoltageBiasRange): the low
// 16 bits hold the minimum, the high 16 bits the maximum.
constexpr int PackRange(int low, int high) {
  return static_cast<int>((static_cast<uint32_t>(high) << 16) | static_cast<uint16_t>(low));
}

// The TEC target range a cooled camera reports unless it says otherwise,
// tenths of a degree Celsius.
namespace TecRange {
constexpr int DefaultLow = -500;
constexpr int DefaultHigh = 400;
}  // namespace TecRange

// ---- device modes -----------------------------------------------------------
// The argument of SetDeviceMode; modes 0 to 3 exist.
namespace DeviceMode {
constexpr int Opened = 0;   // the mode a camera is in when it has just been opened
constexpr int Setup = 1;    // set after opening, while the camera's settings are read
constexpr int Capture = 3;  // set once the settings are read, before the stream starts
constexpr int Last = 3;
}  // namespace DeviceMode

// ---- I/O requests -----------------------------------------------------------
// The request code of IoControl(line, request, input, &output). Settings come
// in pairs: the odd code reads (into output), the next even code writes input.
namespace IoRequest {
constexpr unsigned GetDirections = 1;  // the directions the line supports, see IoDirection
constexpr unsigned GetDirection = 3;   // the line's direction: 0 input, 1 output
constexpr unsigned SetDirection = 4;   // lines with one fixed direction refuse it
constexpr unsigned GetOutputInverter = 7;
constexpr unsigned SetOutputInverter = 8;
constexpr unsigned GetInputActivation = 9;  // 0 rising, 1 falling edge, 2 high, 3 low level
constexpr unsigned SetInputActivation = 10;
constexpr unsigned GetDebouncerTime = 11;  // microseconds, 0-20000
constexpr unsigned SetDebouncerTime = 12;
constexpr unsigned GetTriggerSource = 13;  // see TriggerSource
constexpr unsigned SetTriggerSource = 14;
constexpr unsigned GetTriggerDelay = 15;  // microseconds
constexpr unsigned SetTriggerDelay = 16;
constexpr unsigned GetCounterSource = 19;  // 0 isolated input, 1 GPIO0, 2 GPIO1
constexpr unsigned SetCounterSource = 20;
constexpr unsigned GetCounterValue = 21;  // 1-65535
constexpr unsigned SetCounterValue = 22;
constexpr unsigned GetCounter = 23;    // the frame-trigger counter now
constexpr unsigned ResetCounter = 24;  // sets the counter to 0
constexpr unsigned GetPwmSource = 29;  // 0 isolated input, 1 GPIO0, 2 GPIO1
constexpr unsigned SetPwmSource = 30;
constexpr unsigned GetOutputMode = 31;  // 0-5: frame trigger wait ... timer output
constexpr unsigned SetOutputMode = 32;
constexpr unsigned GetStrobeDelayMode = 33;  // 0 pre-delay, 1 delay
constexpr unsigned SetStrobeDelayMode = 34;
constexpr unsigned GetStrobeDelayTime = 35;  // microseconds
constexpr unsigned SetStrobeDelayTime = 36;
constexpr unsigned GetStrobeDuration = 37;  // microseconds
constexpr unsigned SetStrobeDuration = 38;
constexpr unsigned GetUserValue = 39;
constexpr unsigned SetUserValue = 40;
}  // namespace IoRequest

// Bits of the IoRequest::GetDirections answer.
namespace IoDirection {
constexpr int Input = 1;
constexpr int Output = 2;
}  // namespace IoDirection

// Values of IoRequest::GetTriggerSource / SetTriggerSource.
namespace TriggerSource {
constexpr int OptoIsolatedInput = 0;
constexpr int Gpio0 = 1;
constexpr int Gpio1 = 2;
constexpr int Counter = 3;
constexpr int Pwm = 4;
constexpr int Software = 5;  // TriggerFrames, not a line
constexpr int LastHardware = Pwm;
constexpr int Last = Software;

// A hardware source: one whose pulses trigger frames in external-trigger mode.
constexpr bool IsHardware(long long source) { return source >= 0 && source <= LastHardware; }
}  // namespace TriggerSource

// ---- named values -----------------------------------------------------------
// "GainMode": the texts GetNamedValueText gives for modes 0 to 3; mode 3
// exists only on HDR models and offers its own pixel formats.
namespace GainMode {
constexpr int Hdr = 3;
}  // namespace GainMode
inline constexpr const char* GainModeNames[] = {"Sensitive", "High Fullwell Capacity", "Balance",
                                                "High Dynamic Range (HDR)"};

// "FFCStatus", "DFCStatus", "FPNCStatus": bits 0-7 the state, bits 8-15 the
// frames a running build has taken, bits 16-23 the frames it was asked for.
namespace CorrectionStatus {
constexpr int Idle = 0;  // neither enabled nor built
constexpr int Enabled = 1;
constexpr int Initialised = 2;  // built, not enabled
constexpr unsigned StateMask = 0xFFu;
constexpr unsigned CountMask = 0xFFu;
constexpr unsigned DoneShift = 8;
constexpr unsigned RequestedShift = 16;
}  // namespace CorrectionStatus

// ---- pixel formats ----------------------------------------------------------
// Indexes of Option::PixelFormat (and of the named value "PixelFormat").
namespace Format {
constexpr int Raw8 = 0;
constexpr int Raw10 = 1;
constexpr int Raw12 = 2;
constexpr int Raw14 = 3;
constexpr int Raw16 = 4;
constexpr int Yuv411 = 5;
constexpr int Vuyy = 6;
constexpr int Yuv444 = 7;
constexpr int Rgb888 = 8;
constexpr int Gmcy8 = 9;
constexpr int Gmcy12 = 10;
constexpr int Uyvy = 11;
constexpr int Raw12Pack = 12;
constexpr int Raw11 = 13;
constexpr int Hdr8HL = 14;
constexpr int Hdr10HL = 15;
constexpr int Hdr11HL = 16;
constexpr int Hdr12HL = 17;
constexpr int Hdr14HL = 18;
constexpr int Raw10Pack = 19;
constexpr int Raw14Pack = 20;
}  // namespace Format

// One entry of the SDK's pixel-format table: the name GetNamedValueText
// gives and the raw bits per pixel. The HDR formats count as 16-bit formats.
struct PixelFormat {
  int index;
  const char* name;
  unsigned depth;
};

inline constexpr PixelFormat PixelFormats[] = {
    {Format::Raw8, "RAW8", 8},
    {Format::Raw10, "RAW10", 10},
    {Format::Raw12, "RAW12", 12},
    {Format::Raw14, "RAW14", 14},
    {Format::Raw16, "RAW16", 16},
    {Format::Yuv411, "YUV411", 8},
    {Format::Vuyy, "VUYY", 8},
    {Format::Yuv444, "YUV444", 8},
    {Format::Rgb888, "RGB888", 8},
    {Format::Gmcy8, "GMCY8", 8},
    {Format::Gmcy12, "GMCY12", 12},
    {Format::Uyvy, "UYVY", 8},
    {Format::Raw12Pack, "RAW12PACK", 12},
    {Format::Raw11, "RAW11", 11},
    {Format::Hdr8HL, "HDR8HL", 16},
    {Format::Hdr10HL, "HDR10HL", 16},
    {Format::Hdr11HL, "HDR11HL", 16},
    {Format::Hdr12HL, "HDR12HL", 16},
    {Format::Hdr14HL, "HDR14HL", 16},
    {Format::Raw10Pack, "RAW10PACK", 10},
    {Format::Raw14Pack, "RAW14PACK", 14},
};
inline constexpr int PixelFormatCount =
    static_cast<int>(sizeof PixelFormats / sizeof PixelFormats[0]);

// The entry of an index, or null for an index outside the table (an option
// may hold any number a camera or a preset put there).
constexpr const PixelFormat* PixelFormatAt(long long index) {
  return index >= 0 && index < PixelFormatCount ? &PixelFormats[index] : nullptr;
}

// The index of the entry named exactly `name`, or -1.
constexpr int PixelFormatIndex(std::string_view name) {
  for (const PixelFormat& format : PixelFormats) {
    if (name == format.name) return format.index;
  }
  return -1;
}

namespace detail {
constexpr bool RowsInIndexOrder() {
  for (int i = 0; i < PixelFormatCount; ++i) {
    if (PixelFormats[i].index != i) return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::RowsInIndexOrder(), "each pixel-format row sits at its own index");

}  // namespace qv::sdk
