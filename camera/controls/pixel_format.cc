/*
 * Resolves pixel formats through the SDK's table, returning its Raw8 entry for an unknown index,
 * and sizes pixels from colour and depth.
 */
#include "camera/controls/pixel_format.h"

namespace qv {

const PixelFormat& PixelFormatAt(int index) {
  const PixelFormat* format = sdk::PixelFormatAt(index);
  return format != nullptr ? *format : sdk::PixelFormats[sdk::Format::Raw8];
}

int FindPixelFormat(std::string_view name) { return sdk::PixelFormatIndex(name); }

unsigned BytesPerPixelFor(bool monochrome, unsigned depth) {
  unsigned bytes = monochrome ? 1 : 4;
  return depth > 8 ? bytes * 2 : bytes;
}

}  // namespace qv
