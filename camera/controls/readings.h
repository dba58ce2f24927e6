// The readings of the properties whose handler is more than one SDK setting
// (reading.h says what a reading is), grouped by the family file that
// defines them, with the settings and value lists their rows share with
// their handlers. Properties backed by one SDK setting alone need nothing
// here: their catalogue row holds the setting (handler_kit.h).
//
// Where a property's gate in the catalogue already made the SDK read, the
// family offers the text of a read value (…Text), so the row shows what its
// gate read instead of asking the SDK again.
//
// A `preset` parameter is the value the read starts from. The handlers pass
// their own; a catalogue row may pass another where a refresh's pre-set
// would lie outside the property's limits: the refresh's value is then
// refused and the created one is what a host sees after a failed read.
//
// Thread safety: as the handlers; see reading.h.
#pragma once

#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/reading.h"

namespace qv::controls {

// ---- geometry and format (geometry.cc) -------------------------------------------------

std::string ResolutionText(const SdkResolution& resolution);  // "%u x %u"
// The camera's resolution entry; none (Keep) or the empty text (Fill) when
// the index is past the model's table.
Reading ResolutionReading(Context& camera, Gap gap);
// The SDK's "GainMode" named value, read from 0.
OptionRead ReadGainMode(Context& camera);
Reading GainModeText(Context& camera, int mode, Gap gap);
std::string BinningReading(Context& camera);  // the bin factor
std::string RotateReading(Context& camera);
std::string PixelTypeReading(Context& camera);

// ---- exposure and gain (exposure_gain.cc) -------------------------------------------------

inline constexpr OptionSetting kBandwidth{sdk::Option::Bandwidth, 0, Shows::Number, nullptr};
std::string ExposureText(double milliseconds);  // of Camera::GetExposure()
std::string RealExposureReading(Context& camera);
std::string FrameRateReading(Context& camera, int preset);
std::string SpeedReading(Context& camera);
std::string AutoExposureReading(Context& camera);  // "OFF"/"ON", read from on
std::string AutoExposureTargetReading(Context& camera);
std::string AutoExposureMaxTimeReading(Context& camera);
std::string AutoExposureMaxGainReading(Context& camera);
std::string AutoExposurePeakModeReading(Context& camera);
std::string AutoExposurePercentReading(Context& camera);
std::string GainReading(Context& camera, unsigned short preset);
std::string ConversionGainReading(Context& camera);

// ---- colour and image processing (colour.cc) ------------------------------------------------

const Texts& ToneMappingTexts();  // "OFF", "Polynomial", "Logarithmic"
std::string ToneMappingText(int value);
std::string SharpeningText(int word);
std::string WhiteBalanceModeReading(Context& camera);
std::string WhiteBalanceIntervalReading(Context& camera);
// element 0 red, 1 green, 2 blue
std::string WhiteBalanceGainReading(Context& camera, int element);

// ---- sensor, thermal and power (sensor_thermal.cc) ----------------------------------------------

inline constexpr OptionSetting kTec{sdk::Option::Tec, 0, Shows::Flag, &ValueLists::onOffValues};
inline constexpr OptionSetting kAntiBlooming{sdk::Option::AntiBlooming, 0, Shows::Number, nullptr};
const Texts& PowerFrequencyTexts();  // "60HZ", "50HZ", "DC"
const Texts& BinSkipTexts();         // "Bin", "Skip"
Reading TemperatureReading(Context& camera, Gap gap);
std::string FanReading(Context& camera);
std::string TecTargetReading(Context& camera, int presetTenths);
Reading TecPowerReading(Context& camera, int maximumPreset);
std::string HeatReading(Context& camera);
std::string PowerFrequencyReading(Context& camera);
std::string VoltageBiasText(int bias);
std::string BinSkipText(int mode);
std::string BinningMethodReading(Context& camera);
std::string PixelSizeReading(Context& camera);
std::string FrameStatReading(Context& camera);

// ---- corrections and HDR (correction_hdr.cc) ----------------------------------------------

std::string DefectDeadText(int word);
std::string DefectHotText(int word);
std::string HdrKText(int word);
std::string HdrBText(int word);

// ---- I/O lines (io_trigger.cc) -------------------------------------------------------------

// Which line a setting addresses.
enum class Line {
  Selected,        // the line "IO:Line Select" names; nothing while none is
  ZeroIfSelected,  // line 0, but nothing while no line is selected
  Zero,            // line 0, the selection not looked at
};

// One IoControl setting: its read and write request codes, its line, the
// value its read starts from, and for list settings the Camera value list
// whose positions it exchanges.
struct IoSetting {
  unsigned read;
  unsigned write;
  Line line;
  int preset;
  const Texts ValueLists::*list;  // null: a number
};

// The setting on `line`: a list setting shows the entry at the SDK's
// position, a number the number. Gap::Keep: a failed read, a negative or
// out-of-list position give none.
Reading IoReading(Context& camera, const IoSetting& setting, int line, Gap gap);
// The setting's handler: its reading on the line it addresses now on
// Refresh, the property's value (its list position) written on Apply.
int IoSettingControl(Context& camera, const IoSetting& setting, MM::PropertyBase* prop,
                     MM::ActionKind kind);

}  // namespace qv::controls
