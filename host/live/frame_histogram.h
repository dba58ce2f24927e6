// The histogram and the figures of one frame, per channel: grey frames have
// one channel, colour frames three (red, green, blue; alpha is filler).
//
// Values are the camera's own numbers (a 12-bit format counts 0 ... 4095).
// The histogram has kHistogramBins bins over the full scale of the bit
// depth; "saturated" counts the samples at full scale (2^bitDepth - 1).
// A layout other than 1, 2, 4 or 8 bytes per pixel gives no channels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/image_buffer.h"

namespace qv::host::live {

constexpr unsigned kHistogramBins = 256;

struct ChannelStats {
  std::string name;  // "grey", "red", "green", "blue"
  std::array<uint64_t, kHistogramBins> bins{};
  unsigned minimum = 0;
  unsigned maximum = 0;
  double mean = 0.0;
  uint64_t saturated = 0;
};

struct FrameHistogram {
  unsigned bitDepth = 8;
  std::vector<ChannelStats> channels;
};

FrameHistogram ComputeHistogram(const ImageFrame& frame, unsigned bitDepth);

// The camera's component values of the pixel at (x, y) in channel order
// (grey; or red, green, blue); empty outside the frame.
std::vector<unsigned> PixelAt(const ImageFrame& frame, unsigned x, unsigned y);

}  // namespace qv::host::live
