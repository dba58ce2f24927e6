// What a viewer sees of a camera frame: a part of it (the view's source
// rectangle), scaled down to the size the viewer shows it at, with the
// display mapping (min, max, gamma, or auto contrast) applied to the
// camera's own values at their full bit depth, as 8-bit grey or BGRX pixels
// ready for the JPEG encoder.
//
// Contract: the source rectangle is clipped to the frame (an empty or
// missing one means the whole frame); the output is never larger than the
// source (zooming beyond 1:1 is the browser's work) and keeps its aspect
// within a pixel. Each output pixel averages up to kSamplesPerAxis² camera
// pixels spread over its box, so a scaled view costs in proportion to the
// pixels shown, not to the sensor. A value at or below min shows black, at
// or above max white, between them ((v - min) / (max - min))^gamma; a dim
// 12- or 16-bit image stretched by min and max keeps every grey level it
// has up to the 256 of the display. With auto contrast min and max are the
// lowest and highest values of the pixels shown. The three colour channels
// share one mapping; alpha is ignored.
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/core/image_buffer.h"

namespace qv::host::live {

constexpr unsigned kSamplesPerAxis = 2;

struct ViewRect {
  unsigned x = 0;
  unsigned y = 0;
  unsigned width = 0;  // 0: the whole frame
  unsigned height = 0;
  bool operator==(const ViewRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};

// Display mapping in camera units; max 0 means the full scale of the bit depth.
struct DisplayLevels {
  unsigned min = 0;
  unsigned max = 0;
  double gamma = 1.0;
  bool autoContrast = false;
  bool operator==(const DisplayLevels& other) const {
    return min == other.min && max == other.max && gamma == other.gamma &&
           autoContrast == other.autoContrast;
  }
};

struct ViewRequest {
  ViewRect source;
  unsigned outWidth = 0;  // 0: the source's size (1:1)
  unsigned outHeight = 0;
  DisplayLevels levels;
  bool operator==(const ViewRequest& other) const {
    return source == other.source && outWidth == other.outWidth && outHeight == other.outHeight &&
           levels == other.levels;
  }
};

struct RenderedView {
  ViewRect source;  // the part of the frame shown, after clipping
  unsigned width = 0;
  unsigned height = 0;
  bool colour = false;  // BGRX, else grey
  std::vector<unsigned char> pixels;
  DisplayLevels applied;  // min and max as used (auto contrast's result)
};

// False (and `error`) for a layout other than 1, 2, 4 or 8 bytes per pixel
// or a frame shorter than its size says.
bool RenderView(const ImageFrame& frame, unsigned bitDepth, const ViewRequest& request,
                RenderedView* view, std::string* error);

}  // namespace qv::host::live
