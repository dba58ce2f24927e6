// I/O and trigger handlers: the trigger source, the line
// selection, the GPIO mode and the reading and handler of every per-line or
// line-0 setting (whose catalogue rows name them), all through IoControl
// (line, request code, input value, out value). The selected line exists
// only as the stored text of "IO:Line Select"; each handler looks it up
// again, so a host that changes the selection between a read and a write
// redirects the write to the new line.
#include <cstring>
#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"

namespace qv::controls {


namespace {

namespace io = sdk::IoRequest;

// The properties that show per-line values, re-read when the line changes.
constexpr const char* kLineProperties[] = {
    "IO:GPIO Mode",         "IO:Format",          "IO:Input Activation", "IO:Debouncer Time",
    "IO:Trigger Delay",     "IO:Output Inverter", "IO:Output Mode",      "IO:Strobe Delay Mode",
    "IO:Strobe Delay Time", "IO:Strobe Duration", "IO:User Value",
};

// The line a setting addresses now, or -1 when it does nothing.
int LineOf(Context& camera, Line line) {
  if (line == Line::Zero) return 0;
  const int selected = SelectedLineIndex(camera);
  if (selected < 0) return -1;
  return line == Line::Selected ? selected : 0;
}

// Reads a setting; false (value untouched) when the request fails.
bool IoRead(Context& camera, int line, unsigned request, int& value) {
  value = 0;
  return camera.sdkCamera->IoControl(static_cast<unsigned>(line), request, 0, &value) >= 0;
}

void IoWrite(Context& camera, int line, unsigned request, int value) {
  camera.sdkCamera->IoControl(static_cast<unsigned>(line), request, value, nullptr);
}

// Position of a property's text in list, or -1.
int PositionIn(const std::string& text, const Texts& list) {
  // The text as the host would see it: at most a host text's length.
  char buffer[HostStringLimit];
  CopyToHostBuffer(buffer, text);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == buffer) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

Reading IoReading(Context& camera, const IoSetting& setting, int line, Gap gap) {
  int value = setting.preset;
  const bool read =
      camera.sdkCamera->IoControl(static_cast<unsigned>(line), setting.read, 0, &value) >= 0;
  if (!read && gap == Gap::Keep) return std::nullopt;
  if (setting.list == nullptr) return NumberText(value);
  return EntryText(camera.lists.*setting.list, value, gap);
}

// Failed reads store nothing; texts in no list write nothing.
int IoSettingControl(Context& camera, const IoSetting& setting, MM::PropertyBase* prop,
                     MM::ActionKind kind) {
  if (!IsRefresh(kind) && !IsApply(kind)) return 0;
  const int line = LineOf(camera, setting.line);
  if (line < 0) return 0;
  if (IsRefresh(kind)) {
    Show(prop, IoReading(camera, setting, line, Gap::Keep));
    return 0;
  }
  if (setting.list == nullptr) {
    long value = 0;
    prop->Get(value);
    IoWrite(camera, line, setting.write, static_cast<int>(value));
    return 0;
  }
  const int position = IndexOfValue(prop, camera.lists.*setting.list);
  if (position >= 0) IoWrite(camera, line, setting.write, position);
  return 0;
}

int SelectedLineIndex(Context& camera) {
  std::string text;
  if (camera.GetPropertyText("IO:Line Select", text) != DeviceError::Ok) return -1;
  return PositionIn(text, camera.lists.lineValues);
}

int TriggerSourceIndex(Context& camera) {
  std::string text;
  if (camera.GetPropertyText("IO:Trigger Source", text) != DeviceError::Ok) return -1;
  return PositionIn(text, camera.lists.triggerSourceValues);
}

// The trigger source is always set on line 0. Selecting it changes only the
// source, not the trigger mode.
int OnTriggerSource(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    int source = 0;
    if (IoRead(camera, 0, io::GetTriggerSource, source) && source >= 0) {
      SetValueByIndex(prop, source, camera.lists.triggerSourceValues);
    }
  } else if (IsApply(kind)) {
    const int source = IndexOfValue(prop, camera.lists.triggerSourceValues);
    if (source < 0 || source > sdk::TriggerSource::Last) return 0;
    camera.triggerSourceIndex = source;
    IoWrite(camera, 0, io::SetTriggerSource, source);
  }
  return 0;
}

// The per-line properties re-read the new line; the host sees the new
// values on its next read, no notification is sent.
int OnLineSelect(Context& camera, MM::PropertyBase*, MM::ActionKind kind) {
  if (!IsApply(kind)) return 0;
  if (SelectedLineIndex(camera) < 0) return 0;
  for (const char* name : kLineProperties) camera.RefreshProperty(name);
  return 0;
}

// GetDirections tells which directions a line supports; only a line that
// supports both can be switched, and only it has a direction to read.
int OnGpioMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if ((!IsRefresh(kind) && !IsApply(kind))) return 0;
  const int line = SelectedLineIndex(camera);
  if (line < 0) return 0;
  const int both = sdk::IoDirection::Input | sdk::IoDirection::Output;
  int directions = 0;
  if (IsRefresh(kind)) {
    IoRead(camera, line, io::GetDirections, directions);  // used whatever its status
    if ((directions & both) == both) {
      int direction = 0;
      IoRead(camera, line, io::GetDirection, direction);
      if (direction >= 0) SetValueByIndex(prop, direction, camera.lists.gpioModeValues);
    } else {
      prop->Set((directions & sdk::IoDirection::Input) != 0 ? "Input" : "Output");
    }
    return 0;
  }
  const int position = IndexOfValue(prop, camera.lists.gpioModeValues);
  if (position < 0) return 0;
  if (!IoRead(camera, line, io::GetDirections, directions) || (directions & both) != both) return 0;
  IoWrite(camera, line, io::SetDirection, position == 1 ? 1 : 0);
  return 0;
}

// A push button: always reads "Reset"; any write resets the counter.
int OnCounterReset(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) prop->Set("Reset");
  if (IsApply(kind)) IoWrite(camera, 0, io::ResetCounter, 0);
  return 0;
}

}  // namespace qv::controls
