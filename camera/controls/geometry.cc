// Geometry and format of the delivered images: bin factor, region,
// resolution, rotation, pixel type, gain mode and factory settings. Every
// change that alters the frame size or format goes through RestartStream,
// which refits the frame buffer to what the SDK then reports; most of them
// are refused with 30 while a sequence runs.
#include <boost/format.hpp>
#include <cstring>
#include <string>

#include "camera/controls/handler_kit.h"
#include "camera/controls/handlers.h"
#include "camera/controls/operations.h"
#include "camera/controls/readings.h"
#include "camera/controls/pixel_format.h"

namespace qv::controls {


namespace {

constexpr unsigned kMinimumRegionSide = 32;
// Slots ListNamedValues may fill.
constexpr int kPixelFormatSlots = 128;

// At least the minimum side, lowered to an even number.
unsigned RegionSide(unsigned side) {
  if (side < kMinimumRegionSide) side = kMinimumRegionSide;
  return side & ~1u;
}

// Pulls a region's span on one axis of `full` pixels onto the sensor: a
// side longer than the sensor is cut to it, and an offset that would let
// the span reach past the edge is moved in. False when the span has no
// pixel on the sensor. A sensor of unknown size (0) is left to the SDK.
bool ClipToSensor(unsigned full, unsigned& offset, unsigned& side) {
  if (full == 0) return true;
  if (offset >= full) return false;
  if (side > full) side = full & ~1u;
  if (offset > full - side) offset = (full - side) & ~1u;
  return true;
}

// The offset of a span on a flipped axis between the delivered image and the
// sensor (the same mirroring both ways). An empty span, one that does not
// lie on the sensor, or a sensor of unknown size is left as it is.
void MirrorOnSensor(unsigned full, unsigned& offset, unsigned side) {
  if (full != 0 && side != 0 && side <= full && offset <= full - side)
    offset = full - offset - side;
}

// A region between the delivered image and the sensor on whichever axes the
// camera flips now (the same mirroring both ways).
void MirrorOnFlippedAxes(SdkCamera& sdkCamera, const SdkResolution& full, unsigned& x, unsigned& y,
                         unsigned width, unsigned height) {
  int flipped = 0;
  sdkCamera.GetVerticalFlip(&flipped);
  if (flipped != 0) MirrorOnSensor(full.height, y, height);
  flipped = 0;
  sdkCamera.GetHorizontalFlip(&flipped);
  if (flipped != 0) MirrorOnSensor(full.width, x, width);
}

// Rotations 0 and 180 keep the frame's orientation, as do 90 and 270.
bool KeepsOrientation(long current, long wanted) {
  const bool currentUpright = current == 0 || current == 180;
  if (currentUpright) return wanted == 0 || wanted == 180;
  return wanted == 90 || wanted == 270;
}

}  // namespace

// ---- readings -----------------------------------------------------------------------

std::string ResolutionText(const SdkResolution& r) {
  return (boost::format("%u x %u") % r.width % r.height).str();
}
Reading ResolutionReading(Context& camera, Gap gap) {
  SdkResolution current{0, 0};
  if (camera.ResolutionAt(camera.resolutionIndex, &current)) return ResolutionText(current);
  if (gap == Gap::Keep) return std::nullopt;
  return std::string();
}
OptionRead ReadGainMode(Context& camera) {
  int mode = 0;
  const int32_t status = camera.sdkCamera->GetNamedValue("GainMode", &mode);
  return {status, mode};
}
Reading GainModeText(Context& camera, int mode, Gap gap) {
  return EntryText(camera.lists.gainModeValues, mode, gap);
}
std::string BinningReading(Context& camera) {
  const int binning = ReadOption(*camera.sdkCamera, sdk::Option::Binning, 0).value;
  return (boost::format("%d") % (binning & sdk::Binning::FactorMask)).str();
}
std::string RotateReading(Context& camera) {
  return (boost::format("%d") % ReadOption(*camera.sdkCamera, sdk::Option::Rotation, 0).value)
      .str();
}
std::string PixelTypeReading(Context& camera) { return CurrentPixelTypeName(camera); }

// ---- camera operations -----------------------------------------------------------

int BinFactor(const Context& camera) {
  if (!camera.HasSdk()) return 1;
  int binning = 0;
  camera.sdkCamera->GetOption(sdk::Option::Binning, &binning);
  return binning & sdk::Binning::FactorMask;
}

int SetBinFactor(Context& camera, int factor) {
  if (!camera.HasSdk()) return DeviceError::CommunicationFailed;
  if (factor < 1 || factor > sdk::Binning::MaxFactor) return DeviceError::InvalidPropertyValue;
  int current = 1;
  camera.sdkCamera->GetOption(sdk::Option::Binning, &current);
  const int value = factor | (camera.binningAverage ? sdk::Binning::AverageBit : 0);
  if (value == current) return DeviceError::Ok;
  if (camera.IsSequenceRunning()) return DeviceError::CameraBusy;
  camera.RestartStream(
      [&camera, value] { camera.sdkCamera->PutOption(sdk::Option::Binning, value); });
  camera.RefreshAndNotify("Binning");
  return DeviceError::Ok;
}

// Regions are given in the unflipped image, in pixels of the current
// resolution before binning; on a flipped axis the SDK wants the mirrored
// offset. Origin and sides are lowered to even numbers, a side below the
// minimum is grown to it, and a region reaching past the sensor is moved
// onto it (a side longer than the sensor cut to it). A region with no pixel
// (one side 0, or its origin off the sensor) answers 3 and changes nothing;
// both sides 0 clear it. A host reads the applied region with GetRegion. No
// test for a running sequence is made: the restart keeps the sequence's
// trigger mode.
int SetRegion(Context& camera, unsigned x, unsigned y, unsigned width, unsigned height) {
  if (!camera.HasSdk()) return DeviceError::CommunicationFailed;
  if (width == 0 && height == 0) return ClearRegion(camera);
  if (width == 0 || height == 0) return DeviceError::InvalidPropertyValue;
  SdkResolution full{0, 0};
  camera.ResolutionAt(camera.resolutionIndex, &full);
  width = RegionSide(width);
  height = RegionSide(height);
  x &= ~1u;
  y &= ~1u;
  if (!ClipToSensor(full.width, x, width) || !ClipToSensor(full.height, y, height)) {
    return DeviceError::InvalidPropertyValue;
  }
  MirrorOnFlippedAxes(*camera.sdkCamera, full, x, y, width, height);
  camera.RestartStream(
      [&camera, x, y, width, height] { camera.sdkCamera->SetSensorRegion(x, y, width, height); });
  return DeviceError::Ok;
}

// The region the SDK holds, in the image as delivered: on a flipped axis its
// offset is mirrored back, so a host reads the region it wrote and can write
// it again unchanged.
int GetRegion(Context& camera, unsigned& x, unsigned& y, unsigned& width, unsigned& height) {
  if (!camera.HasSdk()) return DeviceError::CommunicationFailed;
  camera.sdkCamera->GetSensorRegion(&x, &y, &width, &height);
  SdkResolution full{0, 0};
  camera.ResolutionAt(camera.resolutionIndex, &full);
  MirrorOnFlippedAxes(*camera.sdkCamera, full, x, y, width, height);
  return DeviceError::Ok;
}

int ClearRegion(Context& camera) {
  if (!camera.HasSdk()) return DeviceError::CommunicationFailed;
  camera.RestartStream([&camera] { camera.sdkCamera->SetSensorRegion(0, 0, 0, 0); });
  return DeviceError::Ok;
}

// ---- pixel formats ------------------------------------------------------------------

// A pixel-format option value outside the format table reads as the table's
// first format (PixelFormatAt never leaves the table).
std::string CurrentPixelTypeName(Context& camera) {
  int format = sdk::Format::Raw8;
  if (camera.HasSdk()) camera.sdkCamera->GetOption(sdk::Option::PixelFormat, &format);
  return PixelFormatAt(format).name;
}

// The output format follows the pixel format's depth: 8-bit components up
// to 8 bits, 16-bit components above.
void ApplyOutputFormat(Context& camera) {
  if (!camera.HasSdk()) return;
  int format = sdk::Format::Raw8;
  camera.sdkCamera->GetOption(sdk::Option::PixelFormat, &format);
  const bool wide = PixelFormatAt(format).depth > 8;
  const bool mono = camera.ModelHas(SdkCapability::Monochrome);
  namespace layout = sdk::OutputFormat;
  camera.sdkCamera->PutOption(
      sdk::Option::OutputFormat,
      wide ? (mono ? layout::Mono16 : layout::Colour16) : (mono ? layout::Mono8 : layout::Colour8));
}

// The list ends at the first slot the SDK left empty, and never goes past
// the slots it was given, whatever count it reports.
void LoadPixelTypeList(Context& camera) {
  if (!camera.HasSdk()) return;
  const char* names[kPixelFormatSlots] = {};
  int count = 0;
  camera.sdkCamera->ListNamedValues("PixelFormat", &count, 0, names);
  if (count > kPixelFormatSlots) count = kPixelFormatSlots;
  std::vector<std::string> list;
  for (int i = 0; i < count && names[i] != nullptr; ++i) list.emplace_back(names[i]);
  camera.lists.pixelTypeValues = std::move(list);
}

// ---- property handlers ------------------------------------------------------------------

int OnBinning(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, BinningReading(camera));
  } else if (IsApply(kind)) {
    std::string text;
    // A refusal (30 while a sequence runs, 3 for a factor outside 1 to 8)
    // reaches the host, as for "Resolution": answering 0 would report a
    // change that did not happen.
    if (prop->Get(text))
      return SetBinFactor(camera, static_cast<int>(ParseDecimal(text)));
  }
  return 0;
}

int OnResolution(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, ResolutionReading(camera, Gap::Keep));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  prop->Get(text);
  unsigned wanted = camera.resolutionIndex;
  SdkResolution entry{0, 0};
  for (unsigned i = 0; camera.ResolutionAt(i, &entry); ++i) {
    if (ResolutionText(entry) == text) {
      wanted = i;
      break;
    }
  }
  if (wanted == camera.resolutionIndex) return 0;
  if (camera.IsSequenceRunning()) return DeviceError::CameraBusy;
  camera.RestartStream([&camera, wanted] {
    camera.resolutionIndex = wanted;
    camera.sdkCamera->SetResolutionIndex(wanted);
  });
  RefreshExposureLimits(camera);
  return 0;
}

// A quarter turn changes the frame's shape and needs a restart; a half turn
// within the same orientation is written directly, even during a sequence.
int OnRotate(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, RotateReading(camera));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  const long wanted = prop->Get(text) ? ParseDecimal(text) : 0;
  int current = 0;
  camera.sdkCamera->GetOption(sdk::Option::Rotation, &current);
  if (wanted == current) return 0;
  if (KeepsOrientation(current, wanted)) {
    camera.sdkCamera->PutOption(sdk::Option::Rotation, static_cast<int>(wanted));
    return 0;
  }
  if (camera.IsSequenceRunning()) return DeviceError::CameraBusy;
  camera.RestartStream([&camera, wanted] {
    camera.sdkCamera->PutOption(sdk::Option::Rotation, static_cast<int>(wanted));
  });
  return 0;
}

int OnPixelType(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    Show(prop, PixelTypeReading(camera));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  prop->Get(text);
  if (text == CurrentPixelTypeName(camera)) return 0;
  if (camera.IsSequenceRunning()) return DeviceError::CameraBusy;
  const int format = FindPixelFormat(text);
  if (format < 0) return 0;
  camera.RestartStream([&camera, format] {
    camera.sdkCamera->PutOption(sdk::Option::PixelFormat, format);
    ApplyOutputFormat(camera);
  });
  RefreshExposureLimits(camera);
  return 0;
}

// Entering or leaving the HDR gain mode changes which pixel formats exist:
// the list is reloaded and the SDK's current format is written to
// "PixelType" as the host would write it.
int OnGainMode(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    // A mode outside the list shows nothing new.
    Show(prop,
                   GainModeText(camera, ReadGainMode(camera).value, Gap::Keep));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  if (!prop->Get(text)) return 0;
  int previous = 0;
  camera.sdkCamera->GetNamedValue("GainMode", &previous);
  const int position = IndexOfValue(prop, camera.lists.gainModeValues);
  if (position < 0) return 0;
  camera.sdkCamera->SetNamedValue("GainMode", position);
  if ((previous == sdk::GainMode::Hdr) == (position == sdk::GainMode::Hdr)) return 0;
  LoadPixelTypeList(camera);
  camera.SetAllowedValues("PixelType", camera.lists.pixelTypeValues);
  char format[128];
  std::memset(format, 0, sizeof format);
  if (camera.sdkCamera->GetNamedValueText("PixelFormat", format) < 0) return 0;
  format[sizeof format - 1] = '\0';
  camera.WriteProperty("PixelType", format);
  return 0;
}

// Any written text restores the factory settings; every property then
// takes the restored camera values.
int OnFactorySettings(Context& camera, MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    prop->Set("----");
    return 0;
  }
  if (!IsApply(kind)) return 0;
  // A push button: only "Load" restores. The idle text "----" does nothing,
  // so a host that writes every property back (a restored configuration)
  // does not reset the camera.
  std::string pressed;
  if (!prop->Get(pressed) || pressed != "Load") return 0;
  if (camera.IsSequenceRunning()) return DeviceError::CameraBusy;
  // The restore may change the resolution entry: re-read it with the stream
  // stopped, so "Resolution", the pixel size and region mirroring follow the
  // frames the camera now delivers.
  camera.RestartStream([&camera] {
    camera.sdkCamera->PutOption(sdk::Option::FactorySettings, 0);
    unsigned index = camera.resolutionIndex;
    SdkResolution entryAt{};
    if (camera.sdkCamera->GetResolutionIndex(&index) >= 0 && camera.ResolutionAt(index, &entryAt)) {
      camera.resolutionIndex = index;
    }
  });
  RefreshExposureLimits(camera);
  camera.RefreshAllProperties();
  return 0;
}

}  // namespace qv::controls
