// What a pushed frame shows, read back from the pixels the host got.
//
// The simulated SDK paints the frame number into the top two rows (32 cells
// of 4 columns, lowest bit first, a cell full scale for 1) and a full-scale
// bar 8 columns wide over all rows at column (8 x number) mod width. Read
// with the declared width, height and bytes per pixel, a frame whose pixels
// were made for another geometry shows different numbers in its two counter
// rows, or no bar where its number puts it.
//
// Thread safety: a pure function.
#pragma once

#include <cstdint>
#include <string>

namespace qv::test {

struct FrameProbe {
  bool decoded = false;  // the counter could be read (at least 128 x 3 pixels)
  uint32_t id = 0;       // the simulator's frame number
  std::string problem;   // empty when the pixels agree with the declared geometry
};

// Reads a frame as the host got it. Colour frames are 4 components (blue,
// green, red, alpha) of 1 or 2 bytes, mono frames 1 component.
FrameProbe ProbeFrame(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel);

}  // namespace qv::test
