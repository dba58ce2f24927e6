// Resolution, region, binning, rotation and pixel format of a SimCamera.
#include <algorithm>
#include <cmath>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {

namespace {
namespace opt = sdk::Option;
}  // namespace

const SdkResolution& SimCamera::ResolutionLocked() {
  const unsigned count =
      std::clamp(modelInfo->record.resolutionCount, 1u, 16u);  // the record holds 16
  const unsigned last = count - 1;
  return modelInfo->record.resolutions[std::min(settings.resolutionIndex, last)];
}

unsigned SimCamera::BinFactorLocked() {
  const unsigned f =
      static_cast<unsigned>(settings.options[opt::Binning] & sdk::Binning::FactorMask);
  return std::clamp(f, 1u, static_cast<unsigned>(sdk::Binning::MaxFactor));
}

int SimCamera::RotationLocked() {
  const int r = settings.options[opt::Rotation];
  return r == 90 || r == 180 || r == 270 ? r : 0;
}

// The full frame is the current resolution binned. The region is given in
// sensor coordinates, whatever the flips: the sensor reads out the region's
// rows and columns, and the readout is mirrored and rotated afterwards. So
// the window is the region itself, binned.
SceneWindow SimCamera::SceneWindowLocked() {
  const SdkResolution& r = ResolutionLocked();
  const bool region = settings.roiWidth != 0;
  const unsigned f = BinFactorLocked();
  const unsigned fw = r.width / f, fh = r.height / f;
  const unsigned w = region ? std::min(settings.roiWidth / f, fw) : fw;
  const unsigned h = region ? std::min(settings.roiHeight / f, fh) : fh;
  const unsigned x = region ? std::min(settings.roiX / f, fw - w) : 0;
  const unsigned y = region ? std::min(settings.roiY / f, fh - h) : 0;
  return {fw, fh, x, y, w, h};
}

Orientation SimCamera::OrientationLocked() {
  Orientation o;
  o.flipH = settings.hflip != 0;
  o.flipV = settings.vflip != 0;
  o.rotation = RotationLocked();
  return o;
}

void SimCamera::OutputSizeLocked(unsigned* width, unsigned* height) {
  const SceneWindow win = SceneWindowLocked();
  const bool swap = OrientationLocked().swapsAxes();
  *width = swap ? win.height : win.width;
  *height = swap ? win.width : win.height;
}

const std::vector<unsigned>& SimCamera::PixelFormatListLocked() {
  auto it = settings.named.find("GainMode");
  if (it != settings.named.end() && it->second == sdk::GainMode::Hdr &&
      GainModeCount() > sdk::GainMode::Hdr && !modelInfo->hdrPixelFormats.empty())
    return modelInfo->hdrPixelFormats;  // the HDR mode, on a model that has it
  return modelInfo->pixelFormats;
}

int SimCamera::PixelFormatIndexLocked() { return settings.options[opt::PixelFormat]; }

const PixelFormat* SimCamera::PixelFormatLocked() {
  return sdk::PixelFormatAt(PixelFormatIndexLocked());
}

double SimCamera::RowTimeUsLocked() {
  return static_cast<double>(modelInfo->readoutUsPerRow) / (1.0 + settings.speed);
}

unsigned SimCamera::RealExposureLocked() {
  // The sensor exposes whole rows; under mains light with auto exposure the
  // exposure snaps to whole flicker periods once it is longer than one.
  const double row = RowTimeUsLocked();
  double real = std::ceil(settings.exposureUs / row) * row;
  if (settings.autoExposure && settings.powerFrequency != 2) {
    const double flicker = settings.powerFrequency == 0 ? 1e6 / 120.0 : 1e6 / 100.0;
    if (real > flicker) real = std::floor(real / flicker) * flicker;
  }
  return static_cast<unsigned>(real);
}

int SimCamera::MaxFrameRateTenthsLocked() {
  if (!modelInfo->has(SdkCapability::FrameRateControl)) return 0;
  // Fewer rows read out give proportionally more frames, up to 8 times.
  const double fullRows = modelInfo->record.resolutions[0].height;
  const double rows = std::max(
      1u, (settings.roiWidth ? settings.roiHeight : ResolutionLocked().height) / BinFactorLocked());
  const int bandwidth =
      settings.options.count(opt::Bandwidth) ? settings.options[opt::Bandwidth] : 100;
  const double tenths =
      modelInfo->maxFrameRateTenths * std::min(8.0, fullRows / rows) * bandwidth / 100.0;
  return std::max(1, static_cast<int>(tenths));
}

int32_t SimCamera::SetResolutionIndex(unsigned index) {
  QV_ENTER(Call("SetResolutionIndex", index), "SetResolutionIndex", "");
  if (index >= modelInfo->record.resolutionCount) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  if (streaming && index != settings.resolutionIndex) return Status::WrongState;
  if (index != settings.resolutionIndex) {
    settings.resolutionIndex = index;
    settings.roiX = settings.roiY = settings.roiWidth = settings.roiHeight =
        0;  // a region belongs to its resolution
  }
  return Status::Ok;
}

int32_t SimCamera::GetResolutionIndex(unsigned* index) {
  QV_ENTER(Call("GetResolutionIndex"), "GetResolutionIndex", "");
  if (index == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  *index = settings.resolutionIndex;
  return Status::Ok;
}

int32_t SimCamera::SetSensorRegion(unsigned x, unsigned y, unsigned width, unsigned height) {
  QV_ENTER(Call("SetSensorRegion", x, y, width, height), "SetSensorRegion", "");
  qv::MutexLock lock(mu);
  const bool clear = x == 0 && y == 0 && width == 0 && height == 0;
  const SdkResolution& r = ResolutionLocked();
  if (!clear) {
    if (width < 16 || height < 16 || (width | height | x | y) & 1u) return Status::InvalidArgument;
    if (x > r.width || width > r.width - x || y > r.height || height > r.height - y)
      return Status::InvalidArgument;
  }
  const bool same = clear ? settings.roiWidth == 0
                          : (settings.roiX == x && settings.roiY == y &&
                             settings.roiWidth == width && settings.roiHeight == height);
  if (same) return Status::Ok;
  if (streaming) return Status::WrongState;
  if (clear || (width == r.width && height == r.height)) {
    settings.roiX = settings.roiY = settings.roiWidth = settings.roiHeight = 0;
  } else {
    settings.roiX = x;
    settings.roiY = y;
    settings.roiWidth = width;
    settings.roiHeight = height;
  }
  return Status::Ok;
}

int32_t SimCamera::GetSensorRegion(unsigned* x, unsigned* y, unsigned* width, unsigned* height) {
  QV_ENTER(Call("GetSensorRegion"), "GetSensorRegion", "");
  qv::MutexLock lock(mu);
  const SdkResolution& r = ResolutionLocked();
  const bool none = settings.roiWidth == 0;
  if (x) *x = none ? 0 : settings.roiX;
  if (y) *y = none ? 0 : settings.roiY;
  if (width) *width = none ? r.width : settings.roiWidth;
  if (height) *height = none ? r.height : settings.roiHeight;
  return Status::Ok;
}

int32_t SimCamera::GetOutputSize(unsigned* width, unsigned* height) {
  QV_ENTER(Call("GetOutputSize"), "GetOutputSize", "");
  if (width == nullptr || height == nullptr) return Status::Pointer;
  qv::MutexLock lock(mu);
  OutputSizeLocked(width, height);
  return Status::Ok;
}

int32_t SimCamera::GetResolutionRatio(unsigned index, int* numerator, int* denominator) {
  QV_ENTER(Call("GetResolutionRatio", index), "GetResolutionRatio", "");
  if (index >= modelInfo->record.resolutionCount) return Status::InvalidArgument;
  if (numerator == nullptr || denominator == nullptr) return Status::Pointer;
  // A reduced resolution bins sensor pixels: each output pixel covers
  // full width / width sensor pixels per side.
  // A configured list may hold a zero width or a first entry narrower than a
  // later one: the ratio stays a whole number of at least 1.
  const unsigned full = modelInfo->record.resolutions[0].width;
  const unsigned w = std::max(modelInfo->record.resolutions[index].width, 1u);
  *numerator = static_cast<int>(std::max(1L, std::lround(static_cast<double>(full) / w)));
  *denominator = 1;
  return Status::Ok;
}

int32_t SimCamera::GetRawFormat(unsigned* fourCC, unsigned* bitsPerPixel) {
  QV_ENTER(Call("GetRawFormat"), "GetRawFormat", "");
  qv::MutexLock lock(mu);
  const PixelFormat* format = PixelFormatLocked();
  if (format == nullptr)
    return Status::Fail;  // a pixel format outside the table: nothing to report
  if (fourCC != nullptr) {
    const char* code = modelInfo->mono() ? "YYYY" : "GRBG";
    *fourCC = static_cast<unsigned>(code[0]) | static_cast<unsigned>(code[1]) << 8 |
              static_cast<unsigned>(code[2]) << 16 | static_cast<unsigned>(code[3]) << 24;
  }
  if (bitsPerPixel != nullptr) *bitsPerPixel = format->depth;
  return Status::Ok;
}

}  // namespace qv::sim
