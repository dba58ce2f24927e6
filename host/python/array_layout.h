// How a delivered image becomes a NumPy array: grey images (1 or 2 bytes per
// pixel) as (height, width) of uint8 or uint16; colour images (4 or 8 bytes
// per pixel, components B, G, R, A as the camera delivers them) as
// (height, width, 3) in R, G, B order, the filler component dropped.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>

#include "host/io/image_view.h"

namespace qv::host::python {

struct ArrayLayout {
  size_t height = 0;
  size_t width = 0;
  size_t channels = 1;        // 1 grey, 3 colour
  size_t componentBytes = 1;  // 1: uint8, 2: uint16

  size_t bytes() const { return height * width * channels * componentBytes; }
};

// False for a pixel size other than 1, 2, 4 or 8 bytes.
bool LayoutOf(const ImageView& image, ArrayLayout* layout);

// Writes the image into `out`, which holds LayoutOf(image).bytes() bytes.
void CopyToArray(const ImageView& image, unsigned char* out);

}  // namespace qv::host::python
