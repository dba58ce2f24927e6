/*
 * Counts each channel's values in one pass over a frame, then reduces the counts to a 256-bin
 * histogram, minimum, maximum, mean and saturated count for each channel. ComputeHistogram picks
 * channel offsets and names from the layout, CountValues tallies raw values by component width,
 * and Summarise folds them by the clamped bit depth. PixelAt reads one pixel's components with the
 * same offsets.
 */
#include "host/live/frame_histogram.h"

#include <algorithm>
#include <cstring>

#include "host/live/pixel_layout.h"

namespace qv::host::live {
namespace {

using namespace layout;

// How often each value occurs, per channel: one pass over the frame, a
// count per possible value (256 or 65536), so the figures below cost a
// pass over the counts instead of a pass over the pixels per channel.
using ValueCounts = std::vector<uint32_t>;

template <typename Component>
std::vector<ValueCounts> CountValues(const ImageFrame& frame, const std::vector<unsigned>& offsets) {
  constexpr size_t kValues = size_t{1} << (8 * sizeof(Component));
  std::vector<ValueCounts> counts(offsets.size(), ValueCounts(kValues, 0));
  const size_t pixels = size_t{frame.width} * frame.height;
  const size_t stride = frame.bytesPerPixel;
  const size_t channels = offsets.size();
  const unsigned char* at = frame.pixels.data();
  for (size_t i = 0; i < pixels; ++i, at += stride) {
    for (size_t c = 0; c < channels; ++c) {
      Component value;
      // memcpy reads a 16-bit component at any alignment, and the raw value indexes the counts
      // directly.
      std::memcpy(&value, at + offsets[c], sizeof value);
      counts[c][value] += 1;
    }
  }
  return counts;
}

// One channel's figures from its counts; values above full scale count as
// full scale.
ChannelStats Summarise(const ValueCounts& counts, unsigned depth, const char* name) {
  const unsigned fullScale = (1u << depth) - 1;
  // Bins are spread over full scale. Depth 12 shifts right by 4, so 4095 lands in bin 255. Depth 6
  // shifts left by 2, so 63 lands in bin 252 and only every fourth bin is used.
  const unsigned binShift = depth > 8 ? depth - 8 : 0;
  const unsigned binScale = depth < 8 ? 8 - depth : 0;
  ChannelStats stats;
  stats.name = name;
  // This starts at the largest unsigned value so the first value seen replaces it; with no samples
  // it is set back to 0 below.
  stats.minimum = ~0u;
  uint64_t sum = 0, pixels = 0;
  for (size_t raw = 0; raw < counts.size(); ++raw) {
    const uint64_t n = counts[raw];
    if (n == 0) continue;
    const unsigned value = std::min(static_cast<unsigned>(raw), fullScale);
    stats.bins[std::min((value >> binShift) << binScale, kHistogramBins - 1)] += n;
    stats.minimum = std::min(stats.minimum, value);
    stats.maximum = std::max(stats.maximum, value);
    if (value == fullScale) stats.saturated += n;
    // sum is 64-bit because 65535 times a multi-megapixel count overflows 32 bits.
    sum += n * value;
    pixels += n;
  }
  if (pixels == 0) stats.minimum = 0;
  stats.mean = pixels == 0 ? 0.0 : static_cast<double>(sum) / pixels;
  return stats;
}

}  // namespace

FrameHistogram ComputeHistogram(const ImageFrame& frame, unsigned bitDepth) {
  FrameHistogram histogram;
  // An unknown layout, or a frame that fails Holds, returns no channels with bitDepth left at 8.
  if (!KnownLayout(frame.bytesPerPixel) || !Holds(frame)) return histogram;
  const unsigned componentBytes = ComponentBytes(frame.bytesPerPixel);
  histogram.bitDepth = ClampDepth(bitDepth, componentBytes);
  const bool colour = IsColour(frame.bytesPerPixel);
  std::vector<unsigned> offsets;
  std::vector<const char*> names;
  if (colour) {
    for (unsigned c = 0; c < 3; ++c) {
      offsets.push_back(kColourOffsets[c] * componentBytes);
      names.push_back(kColourNames[c]);
    }
  } else {
    offsets.push_back(0);
    names.push_back("grey");
  }
  const std::vector<ValueCounts> counts = componentBytes == 1
                                              ? CountValues<uint8_t>(frame, offsets)
                                              : CountValues<uint16_t>(frame, offsets);
  for (size_t c = 0; c < counts.size(); ++c) {
    histogram.channels.push_back(Summarise(counts[c], histogram.bitDepth, names[c]));
  }
  return histogram;
}

std::vector<unsigned> PixelAt(const ImageFrame& frame, unsigned x, unsigned y) {
  // Coordinates are checked before the offset (y * width + x) * bytesPerPixel is formed, so only
  // pixels inside the frame are read.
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
