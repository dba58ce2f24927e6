// What the feature handlers see of the device they serve: the SDK camera and
// its enumeration record, the value lists the properties show, the few
// settings that live in the device rather than in the SDK, and the device
// operations a handler may call (refresh and notify, read another property,
// restart the stream, ...). Nothing else of the device is reachable from
// camera/controls/, and the build keeps it so: this folder is its own target
// below the camera and cannot include camera/camera.h.
//
// The device (the Camera) owns one Context for its whole life. `sdkCamera`
// and `entry` are set when the device opens or shares an SDK camera and
// cleared when it lets go; handlers run only while `sdkCamera` is set (see
// ControlAction), the device's own operations look at HasSdk() first.
//
// Thread safety: the data is written by the device's Initialize and Shutdown
// while no other thread of the device runs, and by the handlers, which run on
// whichever thread refreshes or writes a property (host, status monitor,
// event dispatcher, sequence thread); `triggerSourceIndex` is read by the
// sequence thread and is atomic. The device operations are the device's and
// are safe from any of those threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "framework/action.h"
#include "framework/property.h"
#include "interface/sdk_camera.h"
#include "interface/sdk_entry_points.h"
#include "interface/sdk_records.h"
#include "interface/sdk_vocabulary.h"

namespace qv::controls {

using Texts = std::vector<std::string>;

// The allowed values of the list properties, in the order their positions
// are exchanged with the SDK. The first four are fixed; the others are
// filled by the catalogue when it creates their property.
struct ValueLists {
  Texts onOffValues{"OFF", "ON"};
  Texts exposurePolicyValues{"Exposure Only", "Exposure Preferred (Default)", "Gain Only",
                             "Gain Preferred"};
  Texts whiteBalanceModeValues{"Once", "Continuous", "Off"};
  Texts gainModeValues{std::begin(sdk::GainModeNames), std::end(sdk::GainModeNames)};
  Texts shutterValues;
  Texts readoutModeValues;
  Texts laneValues;
  Texts triggerSourceValues;
  Texts lineValues;
  Texts gpioModeValues;
  Texts yesNoValues;
  Texts inputActivationValues;
  Texts counterSourceValues;
  Texts pwmSourceValues;
  Texts outputModeValues;
  Texts strobeDelayModeValues;
  Texts pixelTypeValues;  // reloaded when the gain mode enters or leaves HDR
};

class Context {
 public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- the SDK camera ---------------------------------------------------------
  SdkCamera* sdkCamera = nullptr;  // null while the device has none open
  SdkDeviceEntry entry{};          // its enumeration record; entry.model is the model
  // The SDK library's default auto-exposure limits, when it exports them.
  DllGetDefAEFn defaultAutoExposure = nullptr;

  bool HasSdk() const { return sdkCamera != nullptr; }
  const SdkModel* Model() const { return entry.model; }
  bool ModelHas(unsigned bit) const { return HasCapability(entry.model, bit); }
  // Entry index of the model's resolution table; false (out untouched) when
  // there is no model or the index is past the table.
  bool ResolutionAt(unsigned index, SdkResolution* out) const;

  // ---- what the properties show -----------------------------------------------
  ValueLists lists;
  unsigned resolutionIndex = 0;  // index into the model's resolution table
  bool binningAverage = false;   // binning averages instead of adding
  // Position in lists.triggerSourceValues of the source a sequence runs
  // with; -1 unknown.
  std::atomic<int32_t> triggerSourceIndex{-1};

  // ---- the device -----------------------------------------------------------------
  // Refreshes the named property and reports its value to the host.
  virtual void RefreshAndNotify(const char* name) = 0;
  virtual int RefreshProperty(std::string_view name) = 0;
  virtual int RefreshAllProperties() = 0;
  // A property's text, refreshed first; non-zero when it does not exist.
  virtual int GetPropertyText(std::string_view name, std::string& value) = 0;
  // Writes a property as the host would (its handler applies it).
  virtual int WriteProperty(const char* name, const char* value) = 0;
  virtual int SetAllowedValues(std::string_view name, const Texts& values) = 0;
  virtual int SetPropertyLimits(std::string_view name, double lower, double upper) = 0;
  // Creates a property owning `action` (may be null); see the device base.
  virtual int CreateProperty(std::string_view name, std::string_view value, MM::PropertyKind kind,
                             bool readOnly, MM::ActionFunctor* action) = 0;
  virtual bool IsSequenceRunning() = 0;
  // Stops the stream, runs change, refits the frame buffer, re-arms the
  // trigger mode and starts the stream again: the one bracket for every
  // change of the frame's size or format.
  virtual void RestartStream(const std::function<void()>& change) = 0;
  // The exposure in milliseconds, as the host's camera interface has it.
  virtual double GetExposure() = 0;
  virtual void SetExposure(double milliseconds) = 0;
  // Tells the host the exposure is now `milliseconds`.
  virtual void AnnounceExposure(double milliseconds) = 0;
  // Frames pulled successfully so far ("SnapStat").
  virtual unsigned SnapCount() = 0;

 protected:
  ~Context() = default;
};

}  // namespace qv::controls
