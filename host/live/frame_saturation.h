// Where a frame is saturated: a bit mask of the pixels in which any channel
// sits at full scale (2^bitDepth - 1, the camera's own number; alpha never
// counts), so a viewer can mark them on the image. One bit covers a block of
// block x block pixels and is set when any pixel in it is saturated: a
// viewer that shows the image scaled down asks for coarser blocks and gets a
// smaller mask. `pixels` counts every saturated pixel, whatever the block.
// Pure function: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/image_buffer.h"

namespace qv::host::live {

struct SaturationMask {
  uint64_t pixels = 0;  // saturated pixels in the whole frame
  unsigned block = 1;
  unsigned width = 0, height = 0;  // in blocks: ceil(frame size / block)
  // Rows of (width + 7) / 8 bytes; the first byte's bit 7 is the row's first block.
  std::vector<uint8_t> bits;
  bool At(unsigned x, unsigned y) const {
    return (bits[size_t{y} * RowBytes() + x / 8] >> (7 - x % 8)) & 1;
  }
  unsigned RowBytes() const { return (width + 7) / 8; }
};

// An unknown layout or a short frame gives an empty mask (0 x 0); a block
// of 0 counts as 1.
SaturationMask FindSaturated(const ImageFrame& frame, unsigned bitDepth, unsigned block);

}  // namespace qv::host::live
