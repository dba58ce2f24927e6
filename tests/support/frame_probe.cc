/*
 * ProbeFrame rejects unknown pixel sizes and empty images, then reads the two counter rows cell by
 * cell through PixelReader. Each cell's first and last column must agree and be either fully lit
 * or all zero, and both rows must give the same bit pattern. The colour of the first lit cell
 * becomes the full-scale reference that the bar columns must match on three rows. Any disagreement
 * returns at once with a problem text. decoded is set only after a consistent, nonzero counter, so
 * a missing bar still reports decoded and the id.
 */
#include "tests/support/frame_probe.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>

namespace qv::test {
namespace {

// With 4 columns each, these 32 cells give the 128-pixel minimum width checked below.
constexpr unsigned kCounterCells = 32;
constexpr unsigned kCellWidth = 4;
constexpr unsigned kBarWidth = 8;

// Up to five values go into a 256-byte buffer, and snprintf truncates anything longer. Arguments a
// format does not consume default to 0 and are ignored.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0,
                   unsigned e = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d, e);
  return text;
}

// The blue, green and red components (mono: the one value) of a pixel.
class PixelReader {
 public:
  // 1 or 2 bytes per pixel is mono with one component. 4 or 8 bytes is colour with four
  // components. Components are 1 byte wide for 1 and 4, and 2 bytes for 2 and 8, so 8 bytes per
  // pixel gives four 2-byte components.
  PixelReader(const unsigned char* pixels, unsigned width, unsigned bytesPerPixel)
      : pixels(pixels),
        width(width),
        bytesPerPixel(bytesPerPixel),
        components(bytesPerPixel <= 2 ? 1 : 4),
        componentBytes(bytesPerPixel == 1 || bytesPerPixel == 4 ? 1 : 2) {}

  // Colour pixels show only their first three components, and the alpha component is never read.
  unsigned Shown() const { return components == 1 ? 1 : 3; }

  std::array<unsigned, 3> At(unsigned x, unsigned y) const {
    // The offset is computed in size_t so large frames do not wrap. For example, x 5, y 1, width
    // 128 and 4 bytes give (128 + 5) x 4 = 532.
    const unsigned char* pixel = pixels + (static_cast<size_t>(y) * width + x) * bytesPerPixel;
    std::array<unsigned, 3> value{0, 0, 0};
    for (unsigned c = 0; c < Shown(); ++c) {
      const unsigned char* component = pixel + c * componentBytes;
      // Two-byte components are read low byte first.
      value[c] = componentBytes == 1 ? component[0] : component[0] | component[1] << 8;
    }
    return value;
  }

 private:
  const unsigned char* pixels;
  unsigned width, bytesPerPixel, components, componentBytes;
};

}  // namespace

FrameProbe ProbeFrame(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel) {
  FrameProbe probe;
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4 && bytesPerPixel != 8) {
    probe.problem = Format("%u bytes per pixel is no format of the camera", bytesPerPixel);
    return probe;
  }
  if (pixels == nullptr || width == 0 || height == 0) {
    probe.problem = Format("empty image (%u x %u, pixels %u)", width, height, pixels != nullptr);
    return probe;
  }
  // A frame narrower than 128 pixels or lower than 3 rows returns with no problem and decoded
  // still false.
  if (width < kCounterCells * kCellWidth || height < 3) return probe;  // too small to read
  const PixelReader reader(pixels, width, bytesPerPixel);
  const std::array<unsigned, 3> off{0, 0, 0};
  std::array<unsigned, 3> full{0, 0, 0};
  bool fullKnown = false;
  uint32_t rows[2] = {0, 0};
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned cell = 0; cell < kCounterCells; ++cell) {
      const unsigned x = cell * kCellWidth;
      const std::array<unsigned, 3> first = reader.At(x, y);
      const std::array<unsigned, 3> last = reader.At(x + kCellWidth - 1, y);
      bool on = true;
      // A cell counts as on only when every shown component is nonzero.
      for (unsigned c = 0; c < reader.Shown(); ++c) on = on && first[c] != 0;
      // A cell is rejected when its edges differ, or when it is partly lit, with some components
      // zero but not all.
      if (first != last || (!on && first != off)) {
        probe.problem = Format(
            "counter cell %u of row %u is neither on nor off: the pixels do not follow the "
            "declared %u x %u x %u",
            cell, y, width, height, bytesPerPixel);
        return probe;
      }
      if (on) {
        // Cell 0 is the lowest bit, so frame 5 lights cells 0 and 2.
        rows[y] |= 1u << cell;
        if (!fullKnown) {
          // The first lit cell supplies the full-scale value that the bar check compares against.
          full = first;
          fullKnown = true;
        }
      }
    }
  }
  // The id is stored before the rows are compared, so a mismatch still reports row 0's number.
  probe.id = rows[0];
  if (rows[0] != rows[1]) {
    probe.problem = Format(
        "rows 0 and 1 carry the counters %u and %u: the pixels do not follow the declared "
        "width %u",
        rows[0], rows[1], width);
    return probe;
  }
  if (!fullKnown) {
    probe.problem = "frame number 0: the simulator numbers frames from 1";
    return probe;
  }
  probe.decoded = true;
  // The start is computed in 64 bits before the modulo. For example, id 20 at width 128 gives 160
  // mod 128 = 32, and the bar covers columns 32 to 39.
  const unsigned barStart = static_cast<unsigned>((uint64_t{probe.id} * kBarWidth) % width);
  // A bar that would pass the right edge is cut at the last column. For example, id 15 at width
  // 128 starts at 120 and ends at 127.
  const unsigned barLast = std::min(width - 1, barStart + kBarWidth - 1);
  // The rows checked are row 2, the middle row and the last row. At height 3 these are rows 2, 1
  // and 2.
  for (unsigned y : {2u, height / 2, height - 1}) {
    for (unsigned x : {barStart, barLast}) {
      if (reader.At(x, y) != full) {
        probe.problem = Format(
            "frame %u has no bar at column %u of row %u: the pixels do not follow the declared "
            "%u x %u",
            probe.id, x, y, width, height);
        return probe;
      }
    }
  }
  return probe;
}

}  // namespace qv::test
