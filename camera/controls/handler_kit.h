// The shapes that most feature handlers share, so that a property backed by
// one SDK setting is described by data alone (an OptionSetting or an
// SdkSetting, one row of the catalogue): an option shown as a number, an
// option or an SDK getter/setter pair shown as "OFF"/"ON" (or another
// two-entry list), an option shown as a position in a value list.
//
// Conventions of every shape (the handler conventions of the camera): on
// Refresh the shape's reading (below, also what the catalogue creates the
// property with) is stored into the property; on Apply the property's new value is
// read and written to the SDK, nothing when the read fails or the text is in
// no list; any other action kind does nothing; the answer is always 0. They
// run behind the catalogue's ControlAction, so the SDK camera is open.
//
// Thread safety: none of their own; they run on the thread of the handler
// (host, status monitor, event dispatcher or sequence thread) and touch only the SDK camera
// and the property, both of which guard themselves.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/controls/context.h"
#include "camera/controls/reading.h"
#include "framework/device_error.h"
#include "framework/value_text.h"

namespace qv::controls {

using IntGetter = int32_t (SdkCamera::*)(int*);
using IntSetter = int32_t (SdkCamera::*)(int);

inline bool IsRefresh(MM::ActionKind kind) { return kind == MM::ActionKind::Refresh; }
inline bool IsApply(MM::ActionKind kind) { return kind == MM::ActionKind::Apply; }

// The property's text, or false when it cannot be read.
inline bool TextOf(MM::PropertyBase* prop, std::string& text) { return prop->Get(text); }

// Base-10 value of a property text, in the manner of strtol.
inline long ParseDecimal(const std::string& text) { return value_text::ParseLong(text.c_str()); }

// Position of the property's text in list; -1 when the text cannot be read
// or is in no list position.
inline int IndexOfValue(MM::PropertyBase* prop, const Texts& list) {
  std::string text;
  if (prop == nullptr || !prop->Get(text)) return -1;
  auto found = std::find(list.begin(), list.end(), text);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

// Stores list[index]; nothing for an index outside the list.
inline void SetValueByIndex(MM::PropertyBase* prop, int index, const Texts& list) {
  if (prop == nullptr || index < 0 || index >= static_cast<int>(list.size())) return;
  prop->Set(list[static_cast<size_t>(index)].c_str());
}

// The second entry of a two-entry list when value is non-zero, else the first.
inline void StoreFlag(MM::PropertyBase* prop, int value, const Texts& list) {
  SetValueByIndex(prop, value != 0 ? 1 : 0, list);
}

// ---- settings ------------------------------------------------------------------

// How a property shows an SDK number.
enum class Shows {
  Number,    // the number in decimal, written back unchanged
  Flag,      // list[value != 0], written as the text's list position
  Position,  // list[value], written as the text's list position; a failed
             // or negative read and a position past the list store nothing
};

// An SDK option behind one property: the option, the value its read starts
// from, and for Flag and Position the Camera value list it is shown in.
struct OptionSetting {
  unsigned option;
  int preset;
  Shows shows;
  const Texts ValueLists::*list;  // null for Number
};

// An SDK getter/setter pair behind one property; Flag shows it as
// "OFF"/"ON". A refresh's read starts from 0.
struct SdkSetting {
  IntGetter get;
  IntSetter set;
  Shows shows;  // Number or Flag
};

// ---- their readings and handlers -----------------------------------------------

// The text of an option value the setting's way (the read already made).
inline Reading OptionText(Context& camera, const OptionSetting& setting, int value, Gap gap) {
  switch (setting.shows) {
    case Shows::Number:
      return NumberText(value);
    case Shows::Flag:
      return FlagText(camera.lists.*setting.list, value);
    case Shows::Position:
      break;
  }
  return EntryText(camera.lists.*setting.list, value, gap);
}

inline Reading OptionReading(Context& camera, const OptionSetting& setting, Gap gap) {
  const OptionRead read = ReadOption(*camera.sdkCamera, setting.option, setting.preset);
  if (!read.ok() && setting.shows == Shows::Position && gap == Gap::Keep) return std::nullopt;
  return OptionText(camera, setting, read.value, gap);
}

inline int OptionControl(Context& camera, const OptionSetting& setting, MM::PropertyBase* prop,
                         MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, OptionReading(camera, setting, Gap::Keep));
  } else if (IsApply(kind) && setting.shows == Shows::Number) {
    long value = 0;
    if (prop->Get(value)) camera.sdkCamera->PutOption(setting.option, static_cast<int>(value));
  } else if (IsApply(kind)) {
    int position = IndexOfValue(prop, camera.lists.*setting.list);
    if (position >= 0) camera.sdkCamera->PutOption(setting.option, position);
  }
  return 0;
}

inline std::string SdkReading(Context& camera, const SdkSetting& setting, int preset) {
  int value = preset;
  (camera.sdkCamera->*setting.get)(&value);
  return setting.shows == Shows::Flag ? FlagText(camera.lists.onOffValues, value)
                                      : NumberText(value);
}

inline int SdkControl(Context& camera, const SdkSetting& setting, MM::PropertyBase* prop,
                      MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, SdkReading(camera, setting, 0));
  } else if (IsApply(kind) && setting.shows == Shows::Flag) {
    int position = IndexOfValue(prop, camera.lists.onOffValues);
    if (position >= 0) (camera.sdkCamera->*setting.set)(position);
  } else if (IsApply(kind)) {
    long value = 0;
    if (prop->Get(value)) (camera.sdkCamera->*setting.set)(static_cast<int>(value));
  }
  return 0;
}

}  // namespace qv::controls
