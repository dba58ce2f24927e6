/*
 * Renders a frame into display bytes in fixed steps. It clips the asked rectangle, chooses the
 * output size, and averages sampled camera values per output component. It then resolves the
 * levels, with auto contrast taking the averaged extremes, builds a table up to the highest
 * averaged value, and maps each value through that table into grey or BGRX bytes. Average is
 * instantiated per pixel layout so the component width and count are compile-time constants.
 */
#include "host/live/view_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::host::live {
namespace {

constexpr unsigned kColourComponents = 3;   // blue, green, red; alpha is filler
constexpr unsigned kOutputColourBytes = 4;  // BGRX
constexpr unsigned kMaxWhite = 255;

bool IsColour(unsigned bytesPerPixel) { return bytesPerPixel == 4 || bytesPerPixel == 8; }

// The bit depth is clamped to 1..16: 12 gives 4095, 0 gives 1, and 20 gives 65535.
unsigned FullScale(unsigned bitDepth) { return (1u << std::clamp(bitDepth, 1u, 16u)) - 1; }

ViewRect Clip(const ViewRect& asked, unsigned width, unsigned height) {
  // RenderView has already refused an empty frame, so width - 1 and height - 1 cannot wrap below.
  if (asked.width == 0 || asked.height == 0) return {0, 0, width, height};
  ViewRect rect;
  // For a 100x50 frame, asking x=120, y=10, w=30, h=100 gives x=99, y=10, w=1, h=40.
  rect.x = std::min(asked.x, width - 1);
  rect.y = std::min(asked.y, height - 1);
  rect.width = std::min(asked.width, width - rect.x);
  rect.height = std::min(asked.height, height - rect.y);
  return rect;
}

// The output size: at most the source's, at most the one asked, with the
// source's aspect.
void OutputSize(const ViewRect& source, unsigned askedWidth, unsigned askedHeight, unsigned* width,
                unsigned* height) {
  if (askedWidth == 0 || askedHeight == 0) {
    *width = source.width;
    *height = source.height;
    return;
  }
  // A 1000x500 source asked at 400x400 gets scale min(1, 0.4, 0.8) = 0.4 and becomes 400x200. A
  // scale of 1 caps the output at the source size.
  const double scale =
      std::min({1.0, double(askedWidth) / source.width, double(askedHeight) / source.height});
  *width = std::clamp(unsigned(std::lround(source.width * scale)), 1u, source.width);
  *height = std::clamp(unsigned(std::lround(source.height * scale)), 1u, source.height);
}

// The camera positions sampled for each output position along one axis:
// `*perOutput` of them per output, spread evenly over its box.
std::vector<unsigned> AxisSamples(unsigned start, unsigned length, unsigned out,
                                  unsigned* perOutput) {
  *perOutput = std::clamp(length / out, 1u, kSamplesPerAxis);
  std::vector<unsigned> positions;
  positions.reserve(size_t{out} * *perOutput);
  for (unsigned o = 0; o < out; ++o) {
    // Output o covers [length*o/out, length*(o+1)/out), and its samples sit at the centres of
    // perOutput equal slices. With length 10, out 4 and 2 samples per output, output 1 spans 2..5
    // and samples positions 2 and 4.
    const uint64_t begin = uint64_t{length} * o / out;
    // At least one position wide, so every output gets a sample even when its box rounds to
    // nothing.
    const uint64_t end = std::max(begin + 1, uint64_t{length} * (o + 1) / out);
    for (unsigned i = 0; i < *perOutput; ++i) {
      const uint64_t at = begin + (end - begin) * (2 * i + 1) / (2 * *perOutput);
      positions.push_back(start + unsigned(std::min<uint64_t>(at, length - 1)));
    }
  }
  return positions;
}

template <bool kWide>
unsigned ComponentAt(const unsigned char* at) {
  if constexpr (!kWide) {
    return *at;
  } else {
    uint16_t value;
    // memcpy reads the 16-bit component at any alignment, in host byte order.
    std::memcpy(&value, at, sizeof value);
    return value;
  }
}

// The camera value of each output component, averaged over its samples.
struct Averaged {
  std::vector<uint16_t> values;
  unsigned lowest = ~0u;
  unsigned highest = 0;
};

// One instance per layout, so the inner loops know their component size and
// count.
template <bool kWide, unsigned kComponents>
Averaged Average(const ImageFrame& frame, const ViewRect& source, unsigned width, unsigned height) {
  constexpr unsigned kComponentBytes = kWide ? 2 : 1;
  const unsigned bytesPerPixel = frame.bytesPerPixel;
  unsigned perColumn = 1, perRow = 1;
  std::vector<unsigned> columns = AxisSamples(source.x, source.width, width, &perColumn);
  // The offsets are computed once and reused for every row.
  for (unsigned& column : columns) column *= bytesPerPixel;  // byte offsets within a row
  const std::vector<unsigned> rows = AxisSamples(source.y, source.height, height, &perRow);
  const size_t stride = size_t{frame.width} * bytesPerPixel;
  const unsigned samples = perColumn * perRow;
  Averaged out;
  out.values.resize(size_t{width} * height * kComponents);
  uint16_t* next = out.values.data();
  std::vector<const unsigned char*> sampledRows(perRow);
  for (unsigned oy = 0; oy < height; ++oy) {
    for (unsigned sy = 0; sy < perRow; ++sy) {
      // The sampled rows' start pointers are computed once per output row, not per component.
      sampledRows[sy] = frame.pixels.data() + rows[oy * perRow + sy] * stride;
    }
    for (unsigned ox = 0; ox < width; ++ox) {
      const unsigned* sampledColumns = &columns[ox * perColumn];
      for (unsigned c = 0; c < kComponents; ++c) {
        unsigned sum = 0;
        for (unsigned sy = 0; sy < perRow; ++sy) {
          // Components sit kComponentBytes apart within a pixel. In the 4- and 8-byte layouts only
          // the first three are read, so the fourth is skipped.
          const unsigned char* row = sampledRows[sy] + c * kComponentBytes;
          for (unsigned sx = 0; sx < perColumn; ++sx) {
            sum += ComponentAt<kWide>(row + sampledColumns[sx]);
          }
        }
        // The average is rounded: a sum of 7 over 4 samples gives 2. The extremes track averaged
        // values, so auto contrast spans what is actually shown.
        const unsigned value = (sum + samples / 2) / samples;
        out.lowest = std::min(out.lowest, value);
        out.highest = std::max(out.highest, value);
        *next++ = static_cast<uint16_t>(value);
      }
    }
  }
  return out;
}

Averaged AverageAnyLayout(const ImageFrame& frame, const ViewRect& source, unsigned width,
                          unsigned height) {
  switch (frame.bytesPerPixel) {
    case 1:
      return Average<false, 1>(frame, source, width, height);
    case 2:
      return Average<true, 1>(frame, source, width, height);
    case 4:
      return Average<false, kColourComponents>(frame, source, width, height);
    // Only 8 bytes per pixel reaches here, since RenderView refuses other layouts first.
    default:
      return Average<true, kColourComponents>(frame, source, width, height);
  }
}

DisplayLevels Resolve(const DisplayLevels& asked, unsigned bitDepth, const Averaged& seen) {
  DisplayLevels levels = asked;
  if (asked.autoContrast) {
    levels.min = seen.lowest;
    levels.max = seen.highest;
  } else if (levels.max == 0) {
    levels.max = FullScale(bitDepth);
  }
  // Keeps the span at least 1 so Lookup never divides by zero: min=max=100 gives max 101.
  if (levels.max <= levels.min) levels.max = levels.min + 1;
  // A zero, negative or NaN gamma falls back to 1.
  if (!(levels.gamma > 0.0)) levels.gamma = 1.0;
  return levels;
}

// Display value of every camera value up to `highest`.
std::vector<unsigned char> Lookup(const DisplayLevels& levels, unsigned highest) {
  // Sized to the highest averaged value, so every value in `averaged` indexes within the table.
  std::vector<unsigned char> table(size_t{highest} + 1);
  const double span = levels.max - levels.min;
  for (unsigned v = 0; v <= highest; ++v) {
    // With min 100, max 500 and v 300, t is 0.5; a gamma of 2 gives 0.25, which shows as 64.
    const double t = std::clamp((double(v) - levels.min) / span, 0.0, 1.0);
    const double shown = levels.gamma == 1.0 ? t : std::pow(t, levels.gamma);
    table[v] = static_cast<unsigned char>(std::lround(shown * kMaxWhite));
  }
  return table;
}

}  // namespace

bool RenderView(const ImageFrame& frame, unsigned bitDepth, const ViewRequest& request,
                RenderedView* view, std::string* error) {
  const unsigned bpp = frame.bytesPerPixel;
  if (bpp != 1 && bpp != 2 && !IsColour(bpp)) {
    *error = "unknown pixel layout";
    return false;
  }
  // The size is checked before any sampling, so every sampled row and column lies inside the pixel
  // buffer.
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() < size_t{frame.width} * frame.height * bpp) {
    *error = "empty or short frame";
    return false;
  }
  view->source = Clip(request.source, frame.width, frame.height);
  OutputSize(view->source, request.outWidth, request.outHeight, &view->width, &view->height);
  view->colour = IsColour(bpp);
  const Averaged averaged = AverageAnyLayout(frame, view->source, view->width, view->height);
  view->applied = Resolve(request.levels, bitDepth, averaged);
  const std::vector<unsigned char> table = Lookup(view->applied, averaged.highest);
  const size_t pixels = size_t{view->width} * view->height;
  if (!view->colour) {
    view->pixels.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) view->pixels[i] = table[averaged.values[i]];
    return true;
  }
  view->pixels.resize(pixels * kOutputColourBytes);
  for (size_t i = 0; i < pixels; ++i) {
    for (unsigned c = 0; c < kColourComponents; ++c) {
      view->pixels[i * kOutputColourBytes + c] = table[averaged.values[i * kColourComponents + c]];
    }
    // The fourth byte of each BGRX pixel is filler, set to 255.
    view->pixels[i * kOutputColourBytes + kColourComponents] = kMaxWhite;
  }
  return true;
}

}  // namespace qv::host::live
