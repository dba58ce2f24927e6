/*
 * Decides how many components a pixel has in a TIFF file and how many bytes rows take there. It
 * also produces rows in file order: grey rows are pointed to directly, and colour rows are
 * converted by the pixel-order routines into a caller-owned buffer.
 */
#include "host/io/tiff_file_order.h"

#include "host/io/pixel_order.h"

namespace qv::host {

unsigned SamplesInFile(const ImageView& image, TiffFormat format) {
  if (!image.colour()) return 1;
  return format == TiffFormat::Ome ? 3 : 4;
}

size_t FileBytes(const ImageView& rows, TiffFormat format) {
  // Example: a 100 by 10 colour strip with 1-byte components takes 100*10*1*3 = 3000 bytes in
  // OME-TIFF and 4000 in plain TIFF.
  return size_t{rows.width} * rows.height * rows.componentBytes() * SamplesInFile(rows, format);
}

const unsigned char* ToFileOrder(const ImageView& rows, TiffFormat format,
                                 std::vector<unsigned char>* scratch) {
  if (!rows.colour()) return rows.pixels;
  const size_t pixels = size_t{rows.width} * rows.height;
  const bool rgb = format == TiffFormat::Ome;
  const size_t outBytes = FileBytes(rows, format);
  if (scratch->size() < outBytes) scratch->resize(outBytes);  // grows once, then reused
  // Colour pixels of 4 bytes take the 8-bit converters; every other colour pixel size takes the
  // 16-bit ones.
  if (rows.bytesPerPixel == 4) {
    (rgb ? BgraToRgb8 : BgraToRgba8)(rows.pixels, scratch->data(), pixels);
  } else {
    (rgb ? BgraToRgb16 : BgraToRgba16)(rows.pixels, scratch->data(), pixels);
  }
  return scratch->data();
}

}  // namespace qv::host
