/*
 * Decides the NumPy shape and element size for a delivered image, then copies its pixels into that
 * array's storage. LayoutOf accepts only 1, 2, 4 or 8 bytes per pixel. CopyToArray copies grey
 * images byte for byte and rewrites colour ones from four components per pixel to three.
 */
#include "host/python/array_layout.h"

#include <cstdint>
#include <cstring>

namespace qv::host::python {
namespace {

constexpr size_t kCameraComponents = 4;  // B, G, R, A
constexpr size_t kArrayChannels = 3;     // R, G, B
constexpr size_t kBlue = 0, kGreen = 1, kRed = 2;

template <typename Component>
void ReorderColour(const ImageView& image, unsigned char* out) {
  // Widening to size_t before multiplying keeps the pixel count from overflowing the narrower
  // type.
  const size_t pixels = size_t{image.width} * image.height;
  const Component* from = reinterpret_cast<const Component*>(image.pixels);
  Component* to = reinterpret_cast<Component*>(out);
  // Each pixel reads four components and writes three, so a 2×2 8-bit colour image takes 16 bytes
  // in and gives 12 out.
  for (size_t i = 0; i < pixels; ++i, from += kCameraComponents, to += kArrayChannels) {
    to[0] = from[kRed];
    to[1] = from[kGreen];
    to[2] = from[kBlue];
  }
}

}  // namespace

bool LayoutOf(const ImageView& image, ArrayLayout* layout) {
  switch (image.bytesPerPixel) {
    case 1:
    case 2:
    case 4:
    case 8:
      break;
    default:
      return false;
  }
  layout->height = image.height;
  layout->width = image.width;
  layout->channels = image.colour() ? kArrayChannels : 1;
  layout->componentBytes = image.componentBytes();
  return true;
}

void CopyToArray(const ImageView& image, unsigned char* out) {
  if (image.bytes() == 0) return;  // an empty image may have no pixel storage at all
  if (!image.colour()) {
    std::memcpy(out, image.pixels, image.bytes());
  } else if (image.componentBytes() == sizeof(uint8_t)) {
    ReorderColour<uint8_t>(image, out);
  } else {
    ReorderColour<uint16_t>(image, out);
  }
}

}  // namespace qv::host::python
