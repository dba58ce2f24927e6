// A noiseless frame is pulled as its still picture, converted once, with the
// overlay painted over the converted bytes. Those bytes must be the ones the
// frame painted first and converted after would give: for mono and colour
// (alpha left alone), 8- and 16-bit pulls, shifts both ways, a row pitch
// wider than the row, a bar cut by the right edge and a stamp cut by a
// narrow frame.
#include "sim/frame_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace qv::sim {
namespace {

struct Case {
  unsigned width, components, depth;
  int bitsPerComponent, shift;
  unsigned frameNumber;
  long padding;  // bytes past each row
};

FrameOverlay OverlayFor(const Case& c, unsigned height) {
  FrameOverlay o;
  o.width = c.width;
  o.height = height;
  o.components = c.components;
  o.barStart = (c.frameNumber * 8) % c.width;
  o.barEnd = std::min(c.width, o.barStart + 8);
  const uint16_t top = static_cast<uint16_t>((1u << c.depth) - 1);
  o.bar[0] = top;
  o.bar[1] = static_cast<uint16_t>(top / 3);
  o.bar[2] = static_cast<uint16_t>(top / 2);
  o.dark = 1;  // neither 0 nor the picture: a cell left unpainted shows
  o.words = {c.frameNumber, 0xA5A5A5A5u, 7, 0, 0xFFFFFFFFu, 1};
  o.stampColumns = std::min<size_t>(c.width, o.words.size() * kStampWordColumns);
  return o;
}

TEST(FrameOverlay, PaintedOnConvertedBytesAsOnTheValues) {
  const Case cases[] = {
      {700, 1, 8, 8, 0, 3, 0},      // a stamp word cut by the edge
      {1024, 1, 12, 8, 4, 127, 0},  // the bar at the right edge
      {1030, 1, 12, 16, 0, 5, 6},   // a row pitch wider than the row
      {300, 1, 8, 16, -8, 9, 0},    // 8-bit values pulled as 16
      {900, 4, 8, 8, 0, 2, 4},      // colour: B, G, R painted, alpha kept
      {640, 4, 12, 16, 4, 80, 0},
  };
  constexpr unsigned kHeight = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.components << " depth " << c.depth
                                    << " to " << c.bitsPerComponent << " bits, frame "
                                    << c.frameNumber);
    const size_t rowValues = static_cast<size_t>(c.width) * c.components;
    const size_t rowBytes = rowValues * static_cast<size_t>(c.bitsPerComponent / 8);
    const long pitch = static_cast<long>(rowBytes) + c.padding;
    std::mt19937 random(c.width);
    std::vector<uint16_t> picture(rowValues * kHeight);
    for (uint16_t& v : picture) v = static_cast<uint16_t>(random() % (1u << c.depth));
    const FrameOverlay overlay = OverlayFor(c, kHeight);

    std::vector<uint16_t> painted = picture;
    overlay.Paint(painted.data());
    std::vector<unsigned char> expected(static_cast<size_t>(pitch) * kHeight, 0xEE);
    std::vector<unsigned char> actual = expected;
    for (unsigned y = 0; y < kHeight; ++y) {
      ConvertRow(painted.data() + y * rowValues, expected.data() + y * pitch, rowValues,
                 c.bitsPerComponent, c.shift);
      ConvertRow(picture.data() + y * rowValues, actual.data() + y * pitch, rowValues,
                 c.bitsPerComponent, c.shift);
    }
    overlay.PaintConverted(actual.data(), c.bitsPerComponent, c.shift, pitch);
    EXPECT_EQ(actual, expected);
  }
}

}  // namespace
}  // namespace qv::sim
