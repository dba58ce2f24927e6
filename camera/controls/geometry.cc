// Geometry and format of the delivered images: bin factor, region,
// resolution, rotation, pixel type, gain mode and factory settings. Every
// change that alters the frame size or format goes through RestartStream,
// which refits the frame buffer to what the SDK then reports; most of them
// are refused with 30 while a sequence runs.
#include <boost/format.hpp>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "camera/controls/handler_kit.h"
#include "camera/controls/readings.h"
#include "camera/pixel_format.h"

namespace qv {

using controls::Gap;
using controls::IsApply;
using controls::IsRefresh;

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

namespace controls {

std::string ResolutionText(const SdkResolution& r) {
  return (boost::format("%u x %u") % r.width % r.height).str();
}
Reading ResolutionReading(Camera& camera, Gap gap) {
  SdkResolution current{0, 0};
  if (camera.ResolutionAt(camera.resolutionIndex, &current)) return ResolutionText(current);
  if (gap == Gap::Keep) return std::nullopt;
  return std::string();
}
OptionRead ReadGainMode(Camera& camera) {
  int mode = 0;
  const int32_t status = camera.sdkCamera->GetNamedValue("GainMode", &mode);
  return {status, mode};
}
Reading GainModeText(Camera& camera, int mode, Gap gap) {
  return EntryText(camera.gainModeValues, mode, gap);
}
std::string BinningReading(Camera& camera) {
  const int binning = ReadOption(*camera.sdkCamera, sdk::Option::Binning, 0).value;
  return (boost::format("%d") % (binning & sdk::Binning::FactorMask)).str();
}
std::string RotateReading(Camera& camera) {
  return (boost::format("%d") % ReadOption(*camera.sdkCamera, sdk::Option::Rotation, 0).value)
      .str();
}
std::string PixelTypeReading(Camera& camera) { return camera.CurrentPixelTypeName(); }

}  // namespace controls

// ---- camera operations -----------------------------------------------------------

int Camera::BinFactor() const {
  if (!HasSdk()) return 1;
  int binning = 0;
  sdkCamera->GetOption(sdk::Option::Binning, &binning);
  return binning & sdk::Binning::FactorMask;
}

int Camera::SetBinFactor(int factor) {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  if (factor < 1 || factor > sdk::Binning::MaxFactor) return DeviceError::InvalidPropertyValue;
  int current = 1;
  sdkCamera->GetOption(sdk::Option::Binning, &current);
  const int value = factor | (binningAverage ? sdk::Binning::AverageBit : 0);
  if (value == current) return DeviceError::Ok;
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  RestartStream([this, value] { sdkCamera->PutOption(sdk::Option::Binning, value); });
  RefreshAndNotify("Binning");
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
int Camera::SetRegion(unsigned x, unsigned y, unsigned width, unsigned height) {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  if (width == 0 && height == 0) return ClearRegion();
  if (width == 0 || height == 0) return DeviceError::InvalidPropertyValue;
  SdkResolution full{0, 0};
  ResolutionAt(resolutionIndex, &full);
  width = RegionSide(width);
  height = RegionSide(height);
  x &= ~1u;
  y &= ~1u;
  if (!ClipToSensor(full.width, x, width) || !ClipToSensor(full.height, y, height)) {
    return DeviceError::InvalidPropertyValue;
  }
  MirrorOnFlippedAxes(*sdkCamera, full, x, y, width, height);
  RestartStream([=] { sdkCamera->SetSensorRegion(x, y, width, height); });
  return DeviceError::Ok;
}

// The region the SDK holds, in the image as delivered: on a flipped axis its
// offset is mirrored back, so a host reads the region it wrote and can write
// it again unchanged.
int Camera::GetRegion(unsigned& x, unsigned& y, unsigned& width, unsigned& height) {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  sdkCamera->GetSensorRegion(&x, &y, &width, &height);
  SdkResolution full{0, 0};
  ResolutionAt(resolutionIndex, &full);
  MirrorOnFlippedAxes(*sdkCamera, full, x, y, width, height);
  return DeviceError::Ok;
}

int Camera::ClearRegion() {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  RestartStream([this] { sdkCamera->SetSensorRegion(0, 0, 0, 0); });
  return DeviceError::Ok;
}

// ---- pixel formats ------------------------------------------------------------------

// A pixel-format option value outside the format table reads as the table's
// first format (PixelFormatAt never leaves the table).
std::string Camera::CurrentPixelTypeName() {
  int format = sdk::Format::Raw8;
  if (HasSdk()) sdkCamera->GetOption(sdk::Option::PixelFormat, &format);
  return PixelFormatAt(format).name;
}

// The output format follows the pixel format's depth: 8-bit components up
// to 8 bits, 16-bit components above.
void Camera::ApplyOutputFormat() {
  if (!HasSdk()) return;
  int format = sdk::Format::Raw8;
  sdkCamera->GetOption(sdk::Option::PixelFormat, &format);
  const bool wide = PixelFormatAt(format).depth > 8;
  const bool mono = ModelHas(SdkCapability::Monochrome);
  namespace layout = sdk::OutputFormat;
  sdkCamera->PutOption(sdk::Option::OutputFormat, wide ? (mono ? layout::Mono16 : layout::Colour16)
                                                       : (mono ? layout::Mono8 : layout::Colour8));
}

// The list ends at the first slot the SDK left empty, and never goes past
// the slots it was given, whatever count it reports.
void Camera::LoadPixelTypeList() {
  if (!HasSdk()) return;
  const char* names[kPixelFormatSlots] = {};
  int count = 0;
  sdkCamera->ListNamedValues("PixelFormat", &count, 0, names);
  if (count > kPixelFormatSlots) count = kPixelFormatSlots;
  std::vector<std::string> list;
  for (int i = 0; i < count && names[i] != nullptr; ++i) list.emplace_back(names[i]);
  pixelTypeValues = std::move(list);
}

// ---- property handlers ------------------------------------------------------------------

int Camera::OnBinning(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::BinningReading(*this));
  } else if (IsApply(kind)) {
    std::string text;
    // A refusal (30 while a sequence runs, 3 for a factor outside 1 to 8)
    // reaches the host, as for "Resolution": answering 0 would report a
    // change that did not happen.
    if (prop->Get(text)) return SetBinFactor(static_cast<int>(controls::ParseDecimal(text)));
  }
  return 0;
}

int Camera::OnResolution(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::ResolutionReading(*this, Gap::Keep));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  prop->Get(text);
  unsigned wanted = resolutionIndex;
  SdkResolution entry{0, 0};
  for (unsigned i = 0; ResolutionAt(i, &entry); ++i) {
    if (controls::ResolutionText(entry) == text) {
      wanted = i;
      break;
    }
  }
  if (wanted == resolutionIndex) return 0;
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  RestartStream([this, wanted] {
    resolutionIndex = wanted;
    sdkCamera->SetResolutionIndex(wanted);
  });
  RefreshExposureLimits();
  return 0;
}

// A quarter turn changes the frame's shape and needs a restart; a half turn
// within the same orientation is written directly, even during a sequence.
int Camera::OnRotate(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::RotateReading(*this));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  const long wanted = prop->Get(text) ? controls::ParseDecimal(text) : 0;
  int current = 0;
  sdkCamera->GetOption(sdk::Option::Rotation, &current);
  if (wanted == current) return 0;
  if (KeepsOrientation(current, wanted)) {
    sdkCamera->PutOption(sdk::Option::Rotation, static_cast<int>(wanted));
    return 0;
  }
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  RestartStream(
      [this, wanted] { sdkCamera->PutOption(sdk::Option::Rotation, static_cast<int>(wanted)); });
  return 0;
}

int Camera::OnPixelType(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    controls::Show(prop, controls::PixelTypeReading(*this));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  prop->Get(text);
  if (text == CurrentPixelTypeName()) return 0;
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  const int format = FindPixelFormat(text);
  if (format < 0) return 0;
  RestartStream([this, format] {
    sdkCamera->PutOption(sdk::Option::PixelFormat, format);
    ApplyOutputFormat();
  });
  RefreshExposureLimits();
  return 0;
}

// Entering or leaving the HDR gain mode changes which pixel formats exist:
// the list is reloaded and the SDK's current format is written to
// "PixelType" as the host would write it.
int Camera::OnGainMode(MM::PropertyBase* prop, MM::ActionKind kind) {
  if (IsRefresh(kind)) {
    // A mode outside the list shows nothing new.
    controls::Show(prop,
                   controls::GainModeText(*this, controls::ReadGainMode(*this).value, Gap::Keep));
    return 0;
  }
  if (!IsApply(kind)) return 0;
  std::string text;
  if (!prop->Get(text)) return 0;
  int previous = 0;
  sdkCamera->GetNamedValue("GainMode", &previous);
  const int position = IndexOfValue(prop, gainModeValues);
  if (position < 0) return 0;
  sdkCamera->SetNamedValue("GainMode", position);
  if ((previous == sdk::GainMode::Hdr) == (position == sdk::GainMode::Hdr)) return 0;
  LoadPixelTypeList();
  SetAllowedValues("PixelType", pixelTypeValues);
  char format[128];
  std::memset(format, 0, sizeof format);
  if (sdkCamera->GetNamedValueText("PixelFormat", format) < 0) return 0;
  format[sizeof format - 1] = '\0';
  WriteProperty("PixelType", format);
  return 0;
}

// Any written text restores the factory settings; every property then
// takes the restored camera values.
int Camera::OnFactorySettings(MM::PropertyBase* prop, MM::ActionKind kind) {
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
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  // The restore may change the resolution entry: re-read it with the stream
  // stopped, so "Resolution", the pixel size and region mirroring follow the
  // frames the camera now delivers.
  RestartStream([this] {
    sdkCamera->PutOption(sdk::Option::FactorySettings, 0);
    unsigned index = resolutionIndex;
    SdkResolution entryAt{};
    if (sdkCamera->GetResolutionIndex(&index) >= 0 && ResolutionAt(index, &entryAt)) {
      resolutionIndex = index;
    }
  });
  RefreshExposureLimits();
  RefreshAllProperties();
  return 0;
}

}  // namespace qv
