// How a delivered image's rows are laid out in a TIFF file (tiff_writer.h):
// grey as delivered; colour reordered from the camera's B, G, R, A to R, G,
// B, A (plain TIFF) or R, G, B with the alpha filler dropped (OME-TIFF).
// The TIFF writer and its strip compressor (strip_compressor.h) share these,
// so a strip reads the same whichever of them prepared it.
//
// Thread-safety: pure functions; each caller brings its own scratch buffer.
#pragma once

#include <cstddef>
#include <vector>

#include "host/io/image_view.h"
#include "host/io/tiff_format.h"

namespace qv::host {

// Components per pixel in the file: 1 (grey), 4 (plain colour), 3 (OME colour).
unsigned SamplesInFile(const ImageView& image, TiffFormat format);

// The bytes `rows` take in the file.
size_t FileBytes(const ImageView& rows, TiffFormat format);

// `rows` in file order: grey rows as they are (no copy), colour rows
// reordered into *scratch, which grows as needed and is reused. The result
// stays valid until *scratch is next used.
const unsigned char* ToFileOrder(const ImageView& rows, TiffFormat format,
                                 std::vector<unsigned char>* scratch);

}  // namespace qv::host
