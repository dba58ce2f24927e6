#include "host/live/jpeg_encoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace qv::host::live {
namespace {

// Good enough to judge focus and exposure, small enough for many frames a
// second over the loopback.
constexpr int kJpegQuality = 85;
constexpr unsigned kColourComponents = 4;

bool IsColour(unsigned bytesPerPixel) { return bytesPerPixel == 4 || bytesPerPixel == 8; }

}  // namespace

JpegEncoder::JpegEncoder() : handle(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle != nullptr) tjDestroy(static_cast<tjhandle>(handle));
}

const unsigned char* JpegEncoder::ToEightBit(const ImageFrame& frame, unsigned bitDepth) {
  if (frame.bytesPerPixel == 1 || frame.bytesPerPixel == 4) return frame.pixels.data();
  // 2 or 8 bytes per pixel: 16-bit components.
  const unsigned shift = std::clamp(bitDepth, 8u, 16u) - 8;
  const size_t components = frame.pixels.size() / 2;
  scratch.resize(components);
  const unsigned char* in = frame.pixels.data();
  for (size_t i = 0; i < components; ++i) {
    uint16_t value;
    std::memcpy(&value, in + 2 * i, sizeof value);
    scratch[i] = static_cast<unsigned char>(std::min(value >> shift, 255));
  }
  return scratch.data();
}

bool JpegEncoder::Encode(const ImageFrame& frame, unsigned bitDepth, std::string* jpeg,
                         std::string* error) {
  if (handle == nullptr) {
    *error = "the JPEG encoder could not be set up";
    return false;
  }
  const bool colour = IsColour(frame.bytesPerPixel);
  if (!colour && frame.bytesPerPixel != 1 && frame.bytesPerPixel != 2) {
    *error = "unknown pixel layout";
    return false;
  }
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() < size_t{frame.width} * frame.height * frame.bytesPerPixel) {
    *error = "empty or short frame";
    return false;
  }
  const unsigned char* pixels = ToEightBit(frame, bitDepth);
  const int pitch = static_cast<int>(frame.width * (colour ? kColourComponents : 1));
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int result =
      tjCompress2(static_cast<tjhandle>(handle), pixels, static_cast<int>(frame.width), pitch,
                  static_cast<int>(frame.height), colour ? TJPF_BGRX : TJPF_GRAY, &out, &size,
                  colour ? TJSAMP_420 : TJSAMP_GRAY, kJpegQuality, TJFLAG_FASTDCT);
  if (result != 0) {
    *error = tjGetErrorStr2(static_cast<tjhandle>(handle));
    tjFree(out);
    return false;
  }
  jpeg->assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return true;
}

}  // namespace qv::host::live
