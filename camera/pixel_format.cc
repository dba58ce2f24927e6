/*
 * Wraps the SDK pixel-format tables and derives bytes per pixel.
 */
#include "camera/pixel_format.h"

const PixelFormat& PixelFormatAt(int index) {
  const PixelFormat* format = qv::sdk::PixelFormatAt(index);
  return format != nullptr ? *format : qv::sdk::PixelFormats[qv::sdk::Format::Raw8];
}

int FindPixelFormat(std::string_view name) { return qv::sdk::PixelFormatIndex(name); }

unsigned BytesPerPixelFor(bool monochrome, unsigned depth) {
  unsigned bytes = monochrome ? 1 : 4;
  // Above 8 bits the size doubles: 16-bit colour takes 8 bytes.
  return depth > 8 ? bytes * 2 : bytes;
}
