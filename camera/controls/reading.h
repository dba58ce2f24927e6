// A property's reading: the text it shows for what the SDK holds now.
//
// Each property backed by an SDK value has one reading (camera/controls/
// readings.h), written once. The catalogue creates the property with it and
// the property's handler stores it on Refresh, so the value a host sees first
// and the value it sees after any refresh come from the same code.
//
// The one way creation and Refresh may differ is what happens when the SDK
// gives nothing the property can show (a failed read, a list position
// outside the list): a Refresh keeps what the property shows, a new property
// has to show something. Readings that can meet that take a Gap.
//
// Thread safety: none of their own; a reading touches only the SDK camera,
// which guards itself (see handler_kit.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/property.h"
#include "interface/sdk_camera.h"

namespace qv::controls {

using Texts = std::vector<std::string>;

// nullopt: keep what the property shows (only with Gap::Keep).
using Reading = std::optional<std::string>;

enum class Gap {
  Keep,  // Refresh: the read's pre-set and out-of-list positions store nothing
  Fill,  // creation: the read's pre-set is shown, a position outside the list
         // shows the list's nearest end
};

// Stores a reading into the property; nothing for nullopt.
inline void Show(MM::PropertyBase* prop, const Reading& reading) {
  if (reading) prop->Set(reading->c_str());
}

// "%ld", as an Integer property stores a number.
std::string NumberText(long value);
// Every digit of value, so a Float property stores it exactly as it stores
// the number itself (rounded to its 4 decimals).
std::string RealText(double value);
// list[value != 0]; an empty list gives the empty text.
std::string FlagText(const Texts& list, long value);
// list[position]; outside the list nullopt (Gap::Keep) or the nearest end
// (Gap::Fill, the empty text for an empty list).
Reading EntryText(const Texts& list, long position, Gap gap);

// An SDK option read: the answer and the value, which still holds the
// pre-set when the read did not write it.
struct OptionRead {
  int32_t status;
  int value;
  bool ok() const { return status >= 0; }
};
OptionRead ReadOption(SdkCamera& sdkCamera, unsigned option, int preset);

}  // namespace qv::controls
