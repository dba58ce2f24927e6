// How the live view reads a frame's samples: grey frames hold one component
// of 1 or 2 bytes per pixel, colour frames four (blue, green, red, alpha in
// memory; alpha is filler) of 1 or 2 bytes each. Channels are listed grey,
// or red, green, blue. Shared by the histogram, the pixel probe and the
// saturation mask, so they agree on what a pixel holds.
// Pure inline functions: any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/core/image_buffer.h"

namespace qv::host::live::layout {

constexpr unsigned kColourComponents = 4;
constexpr unsigned kColourOffsets[] = {2, 1, 0};  // red, green, blue within a pixel
constexpr const char* kColourNames[] = {"red", "green", "blue"};

inline bool IsColour(unsigned bytesPerPixel) { return bytesPerPixel == 4 || bytesPerPixel == 8; }

inline unsigned ComponentBytes(unsigned bytesPerPixel) {
  return IsColour(bytesPerPixel) ? bytesPerPixel / kColourComponents : bytesPerPixel;
}

inline bool KnownLayout(unsigned bytesPerPixel) {
  return bytesPerPixel == 1 || bytesPerPixel == 2 || IsColour(bytesPerPixel);
}

inline unsigned ReadComponent(const unsigned char* at, unsigned componentBytes) {
  if (componentBytes == 1) return *at;
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The bit depth a component can hold: 1 up to its bytes' bits.
inline unsigned ClampDepth(unsigned bitDepth, unsigned componentBytes) {
  return std::clamp(bitDepth, 1u, componentBytes * 8);
}

// The frame's storage holds every pixel its size promises.
inline bool Holds(const ImageFrame& frame) {
  return frame.pixels.size() >= size_t{frame.width} * frame.height * frame.bytesPerPixel;
}

}  // namespace qv::host::live::layout
