/*
 * Builds a block-level bit mask of saturated pixels. FindSaturated sizes the mask from the frame
 * and the block, scans every pixel once, tests each counted component against full scale, and for
 * each saturated pixel sets its block's bit and counts the pixel.
 */
#include "host/live/frame_saturation.h"

#include <algorithm>

#include "host/live/pixel_layout.h"

namespace qv::host::live {
namespace {

// Offsets of the components that count: the grey one, or red, green, blue.
std::vector<unsigned> ChannelOffsets(unsigned bytesPerPixel) {
  const unsigned componentBytes = layout::ComponentBytes(bytesPerPixel);
  if (!layout::IsColour(bytesPerPixel)) return {0};
  std::vector<unsigned> offsets;
  for (unsigned offset : layout::kColourOffsets) offsets.push_back(offset * componentBytes);
  return offsets;
}

}  // namespace

SaturationMask FindSaturated(const ImageFrame& frame, unsigned bitDepth, unsigned block) {
  SaturationMask mask;
  if (!layout::KnownLayout(frame.bytesPerPixel) || !layout::Holds(frame)) return mask;
  mask.block = std::max(block, 1u);
  // Ceiling division: a frame 1000 pixels wide in blocks of 16 gives 63 blocks and a RowBytes of
  // 8.
  mask.width = (frame.width + mask.block - 1) / mask.block;
  mask.height = (frame.height + mask.block - 1) / mask.block;
  mask.bits.assign(size_t{mask.RowBytes()} * mask.height, 0);
  const unsigned componentBytes = layout::ComponentBytes(frame.bytesPerPixel);
  const unsigned fullScale = (1u << layout::ClampDepth(bitDepth, componentBytes)) - 1;
  const std::vector<unsigned> offsets = ChannelOffsets(frame.bytesPerPixel);
  const auto saturated = [&](const unsigned char* pixel) {
    for (unsigned offset : offsets) {
      // Using >= also counts values above full scale, as when bitDepth is below the component's
      // width.
      if (layout::ReadComponent(pixel + offset, componentBytes) >= fullScale) return true;
    }
    return false;
  };
  const unsigned char* pixel = frame.pixels.data();
  for (unsigned y = 0; y < frame.height; ++y) {
    uint8_t* row = mask.bits.data() + size_t{y / mask.block} * mask.RowBytes();
    for (unsigned x = 0; x < frame.width; ++x, pixel += frame.bytesPerPixel) {
      if (!saturated(pixel)) continue;
      mask.pixels += 1;
      const unsigned bx = x / mask.block;
      // Every saturated pixel in a block ORs the same bit, while pixels counts each one of them.
      row[bx / 8] |= static_cast<uint8_t>(0x80 >> (bx % 8));
    }
  }
  return mask;
}

}  // namespace qv::host::live
