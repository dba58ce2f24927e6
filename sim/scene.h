// The simulated scene: what the camera looks at, as 12-bit levels per pixel
// (0 = black, kSceneLevels - 1 = full scale at 10 ms and unity gain).
//
// The scene is a function of the coordinates of the full frame (the sensor at
// the current resolution, binned and rotated); a window of it is what a sensor
// region sees: the same pixels, at the same scale and position, as the full
// frame has inside the window.
//
// Monochrome: a specimen — a dim background with a slow vignetting, a few
// large dim "cells" and many small bright "beads" (Gaussian spots), always the
// same (fixed seed), placed in fractions of the full frame so that a binned
// frame shows the same picture smaller.
// Colour: the specimen at half strength on a colour chart — red grows left to
// right, green top to bottom, blue is a constant mid level in the centre
// third — and four reference squares that tell the channel order: pure red top
// left, pure green top right, pure blue bottom left, white bottom right.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/uninitialised_vector.h"

namespace qv::sim {

constexpr unsigned kSceneLevels = 4096;

// The reference squares: `side` x `side` pixels, `margin` pixels from the two
// nearest edges of the full frame (side = min(width, height) / 8, at least 4;
// margin = side / 2). A window may hold none of them.
struct PatchLayout {
  unsigned side = 0, margin = 0;
};
PatchLayout ReferencePatches(unsigned width, unsigned height);

// The part of a fullWidth x fullHeight frame that is seen: width x height
// pixels from (x, y); x + width <= fullWidth, y + height <= fullHeight.
struct SceneWindow {
  unsigned fullWidth = 0, fullHeight = 0;
  unsigned x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SceneWindow& o) const {
    return fullWidth == o.fullWidth && fullHeight == o.fullHeight && x == o.x && y == o.y &&
           width == o.width && height == o.height;
  }
};

// The whole frame as its own window.
SceneWindow FullFrame(unsigned width, unsigned height);

// What the camera looks at.
enum class SceneKind {
  Specimen,  // beads and cells (on colour cameras over the colour chart)
  Flat,      // a uniform field, vignetting only
  Dark,      // nothing: the shutter closed
  Pattern,   // a grey ramp over grey steps
  File,      // an image, scaled to the full frame
};

// A picture loaded from a file: components 1 (grey) or 3 (blue, green, red),
// values 0 .. 1, rows top to bottom.
struct SceneImage {
  unsigned width = 0, height = 0, components = 1;
  std::vector<float> values;
};

struct SceneChoice {
  SceneKind kind = SceneKind::Specimen;
  std::shared_ptr<const SceneImage> image;  // kind File
  bool operator==(const SceneChoice& o) const { return kind == o.kind && image == o.image; }
};

// Reads "specimen", "flat", "dark", "pattern"; false for another name.
bool SceneKindByName(const std::string& name, SceneKind* kind);

// Loads an 8- or 16-bit grey or RGB TIFF. Null on failure, *error then says
// why (without the file name).
std::shared_ptr<const SceneImage> LoadSceneImage(const std::string& path, std::string* error);

// Levels of the window's width x height pixels, `components` per pixel: 1
// (mono) or 3 (colour, memory order blue, green, red); each pixel has the
// level it has in the full frame. Returns the window's mean level, 0 .. 1.
double BuildScene(const SceneWindow& window, unsigned components,
                  UninitialisedVector<uint16_t>* levels, const SceneChoice& choice = SceneChoice());

// How the sensor's readout is turned into the delivered frame: mirrored
// (flips), then rotated clockwise by 0, 90, 180 or 270 degrees.
struct Orientation {
  bool flipH = false, flipV = false;
  int rotation = 0;
  bool operator==(const Orientation& o) const {
    return flipH == o.flipH && flipV == o.flipV && rotation == o.rotation;
  }
  bool swapsAxes() const { return rotation == 90 || rotation == 270; }
};

// For every pixel of the delivered frame (row by row), the index of the
// pixel of the width x height window it shows, in the unmirrored sensor's
// window (y * width + x).
std::vector<uint32_t> OrientationMap(unsigned width, unsigned height, const Orientation& o);

}  // namespace qv::sim
