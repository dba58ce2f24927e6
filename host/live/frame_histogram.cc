#include "host/live/frame_histogram.h"

#include <algorithm>

#include "host/live/pixel_layout.h"

namespace qv::host::live {
namespace {

using namespace layout;

// One channel: the samples at `offset` within every pixel.
ChannelStats Measure(const ImageFrame& frame, unsigned offset, unsigned bitDepth,
                     const char* name) {
  const unsigned componentBytes = ComponentBytes(frame.bytesPerPixel);
  const unsigned depth = ClampDepth(bitDepth, componentBytes);
  const unsigned fullScale = (1u << depth) - 1;
  const unsigned binShift = depth > 8 ? depth - 8 : 0;
  const unsigned binScale = depth < 8 ? 8 - depth : 0;
  ChannelStats stats;
  stats.name = name;
  stats.minimum = ~0u;
  uint64_t sum = 0;
  const size_t pixels = size_t{frame.width} * frame.height;
  const unsigned char* at = frame.pixels.data() + offset;
  for (size_t i = 0; i < pixels; ++i, at += frame.bytesPerPixel) {
    const unsigned value = std::min(ReadComponent(at, componentBytes), fullScale);
    stats.bins[std::min((value >> binShift) << binScale, kHistogramBins - 1)] += 1;
    stats.minimum = std::min(stats.minimum, value);
    stats.maximum = std::max(stats.maximum, value);
    stats.saturated += value == fullScale;
    sum += value;
  }
  if (pixels == 0) stats.minimum = 0;
  stats.mean = pixels == 0 ? 0.0 : static_cast<double>(sum) / pixels;
  return stats;
}

}  // namespace

FrameHistogram ComputeHistogram(const ImageFrame& frame, unsigned bitDepth) {
  FrameHistogram histogram;
  if (!KnownLayout(frame.bytesPerPixel) || !Holds(frame)) return histogram;
  const unsigned componentBytes = ComponentBytes(frame.bytesPerPixel);
  histogram.bitDepth = ClampDepth(bitDepth, componentBytes);
  if (!IsColour(frame.bytesPerPixel)) {
    histogram.channels.push_back(Measure(frame, 0, bitDepth, "grey"));
    return histogram;
  }
  for (unsigned c = 0; c < 3; ++c) {
    histogram.channels.push_back(
        Measure(frame, kColourOffsets[c] * componentBytes, bitDepth, kColourNames[c]));
  }
  return histogram;
}

std::vector<unsigned> PixelAt(const ImageFrame& frame, unsigned x, unsigned y) {
  if (x >= frame.width || y >= frame.height || !KnownLayout(frame.bytesPerPixel) || !Holds(frame)) {
    return {};
  }
  const unsigned componentBytes = ComponentBytes(frame.bytesPerPixel);
  const unsigned char* pixel =
      frame.pixels.data() + (size_t{y} * frame.width + x) * frame.bytesPerPixel;
  if (!IsColour(frame.bytesPerPixel)) return {ReadComponent(pixel, componentBytes)};
  std::vector<unsigned> values;
  for (unsigned offset : kColourOffsets) {
    values.push_back(ReadComponent(pixel + offset * componentBytes, componentBytes));
  }
  return values;
}

}  // namespace qv::host::live
