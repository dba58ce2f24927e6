// A camera's settings in a file and back: `mmgr-host props --save FILE`,
// `mmgr-host --config FILE`, and the Python module's save_config(),
// apply_config() and open(config=...).
//
// The file is JSON: {"device": NAME, "properties": {NAME: VALUE, ...}} with
// the values as the device's own texts, in the device's property order. It
// holds the settings only: properties that are writable after
// initialisation. Read-only and pre-initialisation properties are left out,
// and so are push buttons (IsPushButton), since writing one acts (a factory
// reset, a correction build, a counter reset) rather than stores a state.
//
// Applying is order-robust: some properties limit others (the resolution,
// pixel type and binning limit the exposure and the region; gain modes limit
// the gain; the white balance mode and the line selector decide what other
// properties mean; automatic exposure overwrites exposure and gain). They
// are written first, in that order, automatic exposure last, the rest in the
// file's order between them; only values that differ from what the camera
// has are written. Then every value is read back, and the ones refused or
// changed by a later write are written again, for a few rounds, until
// nothing changes. What still does not read as saved is reported by name,
// with the reason, except the values an automatic mode the file turns on sets
// by itself (exposure and gain under automatic exposure, the white balance
// gains under continuous white balance): they are written, and the mode then
// chooses.
//
// Contract: nothing here throws; failures are returned as texts. A push
// button named in a file is refused, never written.
// Thread-safety: the caller's thread must be the one allowed to drive the
// device.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/value_check.h"
#include "interface/mm_device.h"

namespace qv::host {

struct CameraSettings {
  std::string device;
  std::vector<std::pair<std::string, std::string>> values;  // name, value; in order
};

// A property whose write is an action, not a setting: it allows a single
// value ("Reset"), or an idle text of dashes beside its action word
// ("----"/"Load", "-----"/"Click").
bool IsPushButton(const PropertyRules& rules);

// The settings the device has now.
CameraSettings ReadSettings(MM::Device& device, const std::string& deviceName);

// The file's text, and back. ParseSettings answers "" or what is wrong.
std::string SettingsText(const CameraSettings& settings);
std::string ParseSettings(const std::string& text, CameraSettings* settings);

// Whole files: "" or the reason ("cannot write cam.json: Permission denied").
std::string SaveSettingsFile(const std::string& path, const CameraSettings& settings);
std::string LoadSettingsFile(const std::string& path, CameraSettings* settings);

struct SettingRefusal {
  std::string name;
  std::string value;
  std::string reason;  // "not an allowed value (allowed values: ...)", "unknown property", ...
};

// Writes `settings` to the device (the device name is not checked: a file
// may be applied to another camera of the same kind). `errorText` turns a
// device code into its text. Returns what could not be applied.
std::vector<SettingRefusal> ApplySettings(MM::Device& device, const CameraSettings& settings,
                                          const std::function<std::string(int)>& errorText);

// "cannot set "Binning" to "9": not an allowed value (...)"
std::string RefusalText(const SettingRefusal& refusal);

}  // namespace qv::host
