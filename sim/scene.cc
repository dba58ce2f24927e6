#include "sim/scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qv::sim {
namespace {

constexpr uint32_t kSeed = 20261024;
constexpr unsigned kCells = 14, kBeads = 160;
constexpr double kBackground = 0.2;       // specimen background, before vignetting
constexpr double kVignetting = 0.35;      // level lost in the corners
constexpr double kSpecimenOnChart = 0.5;  // the specimen's strength over the colour chart
constexpr double kRampTop = 0.45;         // red and green ramps end here
constexpr double kBlueLevel = 0.5;
constexpr double kFlatLevel = 0.5;                  // the flat field before vignetting
constexpr double kStepLow = 0.05, kStepHigh = 0.8;  // the pattern's grey steps
constexpr unsigned kSteps = 8;
constexpr double kLumaRed = 0.299, kLumaGreen = 0.587, kLumaBlue = 0.114;

// A Gaussian spot; position in fractions of width and height, sigma in
// fractions of the shorter side.
struct Spot {
  double x, y, sigma, amplitude;
};

// mt19937's output is fixed by the standard (distributions are not), so the
// scene is the same with every library.
std::vector<Spot> SpecimenSpots() {
  std::mt19937 random(kSeed);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * (random() / 4294967296.0); };
  std::vector<Spot> spots;
  spots.reserve(kCells + kBeads);
  for (unsigned i = 0; i < kCells; ++i)
    spots.push_back({uniform(0, 1), uniform(0, 1), uniform(0.03, 0.06), uniform(0.12, 0.25)});
  for (unsigned i = 0; i < kBeads; ++i)
    spots.push_back({uniform(0, 1), uniform(0, 1), uniform(0.003, 0.008), uniform(0.45, 0.8)});
  return spots;
}

// Adds the spot to `sum` (the window's pixels, 1.0 = full scale) within 3
// sigma, as the product of a row and a column profile. Every term depends on
// full-frame coordinates only, so a window gets exactly the full frame's values.
void AddSpot(const Spot& s, const SceneWindow& win, std::vector<float>* sum,
             std::vector<float>* profile) {
  const double sigma = std::max(0.7, s.sigma * std::min(win.fullWidth, win.fullHeight));
  const double cx = s.x * win.fullWidth, cy = s.y * win.fullHeight, reach = 3 * sigma;
  const int x0 = std::max<int>(win.x, static_cast<int>(cx - reach));
  const int x1 = std::min<int>(win.x + win.width, cx + reach + 1);
  const int y0 = std::max<int>(win.y, static_cast<int>(cy - reach));
  const int y1 = std::min<int>(win.y + win.height, cy + reach + 1);
  if (x0 >= x1 || y0 >= y1) return;
  auto gauss = [&](double d) { return static_cast<float>(std::exp(-d * d / (2 * sigma * sigma))); };
  profile->resize(x1 - x0);
  for (int x = x0; x < x1; ++x) (*profile)[x - x0] = gauss(x + 0.5 - cx);
  for (int y = y0; y < y1; ++y) {
    const float gy = static_cast<float>(s.amplitude) * gauss(y + 0.5 - cy);
    float* row = sum->data() + static_cast<size_t>(y - win.y) * win.width;
    for (int x = x0; x < x1; ++x) row[x - win.x] += gy * (*profile)[x - x0];
  }
}

// Background plus spots, vignetted around the full frame's centre: 1.0 = full
// scale, not clipped; the window's pixels.
std::vector<float> Specimen(const SceneWindow& win) {
  std::vector<float> sum(static_cast<size_t>(win.width) * win.height,
                         static_cast<float>(kBackground));
  std::vector<float> profile;
  for (const Spot& s : SpecimenSpots()) AddSpot(s, win, &sum, &profile);
  // 1 - k r^2 is a column term plus a row term.
  const double cx = win.fullWidth / 2.0, cy = win.fullHeight / 2.0,
               k = kVignetting / (cx * cx + cy * cy);
  std::vector<float> columnLoss(win.width);
  for (unsigned i = 0; i < win.width; ++i) {
    const double x = win.x + i + 0.5 - cx;
    columnLoss[i] = static_cast<float>(k * x * x);
  }
  for (unsigned j = 0; j < win.height; ++j) {
    const double y = win.y + j + 0.5 - cy;
    const float rowFactor = static_cast<float>(1.0 - k * y * y);
    float* row = sum.data() + static_cast<size_t>(j) * win.width;
    for (unsigned i = 0; i < win.width; ++i) row[i] *= rowFactor - columnLoss[i];
  }
  return sum;
}

uint16_t Level(float fraction) {
  const float level = fraction * (kSceneLevels - 1) + 0.5f;
  return static_cast<uint16_t>(std::clamp(level, 0.0f, kSceneLevels - 1.0f));
}

// The chart under the specimen, per pixel blue, green, red, then the specimen
// over it at kSpecimenOnChart; ramps and centre third span the full frame.
void ColourChart(const SceneWindow& win, const std::vector<float>& specimen,
                 UninitialisedVector<uint16_t>* levels) {
  const unsigned fw = win.fullWidth, fh = win.fullHeight;
  std::vector<float> red(win.width);
  for (unsigned i = 0; i < win.width; ++i)
    red[i] = static_cast<float>(kRampTop * (win.x + i) / std::max(1u, fw - 1));
  for (unsigned j = 0; j < win.height; ++j) {
    const unsigned y = win.y + j;
    const float green = static_cast<float>(kRampTop * y / std::max(1u, fh - 1));
    const bool centreRows = y >= fh / 3 && y < 2 * fh / 3;
    const size_t rowStart = static_cast<size_t>(j) * win.width;
    uint16_t* out = levels->data() + rowStart * 3;
    for (unsigned i = 0; i < win.width; ++i, out += 3) {
      const unsigned x = win.x + i;
      const bool centre = centreRows && x >= fw / 3 && x < 2 * fw / 3;
      const float over = static_cast<float>(kSpecimenOnChart) * specimen[rowStart + i];
      out[0] = Level((centre ? static_cast<float>(kBlueLevel) : 0.0f) + over);
      out[1] = Level(green + over);
      out[2] = Level(red[i] + over);
    }
  }
}

// Red, green, blue and white squares in the full frame's corners, over
// everything else; only their part inside the window is painted.
void PaintPatches(const SceneWindow& win, UninitialisedVector<uint16_t>* levels) {
  const unsigned fw = win.fullWidth, fh = win.fullHeight;
  const PatchLayout p = ReferencePatches(fw, fh);
  if (fw < p.side + p.margin || fh < p.side + p.margin) return;
  const uint16_t full = kSceneLevels - 1;
  struct Patch {
    unsigned x, y;
    uint16_t blue, green, red;
  };
  const unsigned right = fw - p.margin - p.side, bottom = fh - p.margin - p.side;
  const Patch patches[] = {{p.margin, p.margin, 0, 0, full},
                           {right, p.margin, 0, full, 0},
                           {p.margin, bottom, full, 0, 0},
                           {right, bottom, full, full, full}};
  for (const Patch& patch : patches) {
    const unsigned x0 = std::max(patch.x, win.x),
                   x1 = std::min(patch.x + p.side, win.x + win.width);
    const unsigned y0 = std::max(patch.y, win.y),
                   y1 = std::min(patch.y + p.side, win.y + win.height);
    for (unsigned y = y0; y < y1; ++y)
      for (unsigned x = x0; x < x1; ++x) {
        uint16_t* px =
            levels->data() + (static_cast<size_t>(y - win.y) * win.width + (x - win.x)) * 3;
        px[0] = patch.blue;
        px[1] = patch.green;
        px[2] = patch.red;
      }
  }
}

// 1 - k r^2 around the full frame's centre, for window pixel (i, j).
struct Vignette {
  double cx, cy, k;
  explicit Vignette(const SceneWindow& w)
      : cx(w.fullWidth / 2.0),
        cy(w.fullHeight / 2.0),
        k(kVignetting / std::max(1.0, cx * cx + cy * cy)) {}
  double At(const SceneWindow& w, unsigned i, unsigned j) const {
    const double x = w.x + i + 0.5 - cx, y = w.y + j + 0.5 - cy;
    return 1.0 - k * (x * x + y * y);
  }
};

// Grey value (0 .. 1) of component c (B, G, R) of a full-frame pixel.
double PlainValue(const SceneWindow& w, const SceneChoice& choice, unsigned x, unsigned y,
                  unsigned c, unsigned components) {
  switch (choice.kind) {
    case SceneKind::Flat:
      return kFlatLevel;
    case SceneKind::Pattern: {
      const double u = (x + 0.5) / std::max(1u, w.fullWidth);
      if (y < w.fullHeight / 2) return kRampTop * 2 * u;  // the ramp, 0 .. 0.9
      return kStepLow + kStepHigh * std::floor(u * kSteps) / (kSteps - 1);
    }
    case SceneKind::File: {
      const SceneImage& im = *choice.image;
      const size_t ix = static_cast<size_t>(x) * im.width / std::max(1u, w.fullWidth);
      const size_t iy = static_cast<size_t>(y) * im.height / std::max(1u, w.fullHeight);
      const float* px = &im.values[(iy * im.width + ix) * im.components];
      if (im.components == 1) return px[0];
      if (components == 1) return kLumaBlue * px[0] + kLumaGreen * px[1] + kLumaRed * px[2];
      return px[c];
    }
    default:
      return 0.0;  // dark
  }
}

// Flat, dark, pattern and file scenes; flat is vignetted, the others as given.
double PlainScene(const SceneWindow& w, unsigned components, const SceneChoice& choice,
                  UninitialisedVector<uint16_t>* levels) {
  const Vignette vignette(w);
  uint64_t total = 0;
  uint16_t* out = levels->data();
  for (unsigned j = 0; j < w.height; ++j)
    for (unsigned i = 0; i < w.width; ++i)
      for (unsigned c = 0; c < components; ++c) {
        double v = PlainValue(w, choice, w.x + i, w.y + j, c, components);
        if (choice.kind == SceneKind::Flat) v *= vignette.At(w, i, j);
        *out = Level(static_cast<float>(v));
        total += *out++;
      }
  return static_cast<double>(total) / levels->size() / (kSceneLevels - 1);
}

}  // namespace

std::vector<uint32_t> OrientationMap(unsigned width, unsigned height, const Orientation& o) {
  std::vector<uint32_t> map(static_cast<size_t>(width) * height);
  const bool swap = o.swapsAxes();
  const unsigned outW = swap ? height : width, outH = swap ? width : height;
  size_t i = 0;
  for (unsigned oy = 0; oy < outH; ++oy)
    for (unsigned ox = 0; ox < outW; ++ox) {
      unsigned x, y;  // the pixel of the mirrored readout shown at (ox, oy)
      switch (o.rotation) {
        case 90:  // clockwise: the readout's left column becomes the top row
          x = oy;
          y = height - 1 - ox;
          break;
        case 180:
          x = width - 1 - ox;
          y = height - 1 - oy;
          break;
        case 270:
          x = width - 1 - oy;
          y = ox;
          break;
        default:
          x = ox;
          y = oy;
      }
      if (o.flipH) x = width - 1 - x;
      if (o.flipV) y = height - 1 - y;
      map[i++] = y * width + x;
    }
  return map;
}

PatchLayout ReferencePatches(unsigned width, unsigned height) {
  PatchLayout p;
  p.side = std::max(4u, std::min(width, height) / 8);
  p.margin = p.side / 2;
  return p;
}

SceneWindow FullFrame(unsigned width, unsigned height) {
  SceneWindow w;
  w.fullWidth = w.width = width;
  w.fullHeight = w.height = height;
  return w;
}

bool SceneKindByName(const std::string& name, SceneKind* kind) {
  static const std::pair<const char*, SceneKind> names[] = {{"specimen", SceneKind::Specimen},
                                                            {"flat", SceneKind::Flat},
                                                            {"dark", SceneKind::Dark},
                                                            {"pattern", SceneKind::Pattern}};
  for (const auto& [text, value] : names)
    if (name == text) {
      *kind = value;
      return true;
    }
  return false;
}

double BuildScene(const SceneWindow& window, unsigned components,
                  UninitialisedVector<uint16_t>* levels, const SceneChoice& choice) {
  const size_t pixels = static_cast<size_t>(window.width) * window.height;
  levels->resize(pixels * components);  // every level is written below
  if (pixels == 0) return 0.0;
  if (choice.kind != SceneKind::Specimen && !(choice.kind == SceneKind::File && !choice.image))
    return PlainScene(window, components, choice, levels);
  const std::vector<float> specimen = Specimen(window);
  if (components == 1) {
    for (size_t i = 0; i < pixels; ++i) (*levels)[i] = Level(specimen[i]);
  } else {
    ColourChart(window, specimen, levels);
    PaintPatches(window, levels);
  }
  uint64_t total = 0;
  for (uint16_t level : *levels) total += level;
  return static_cast<double>(total) / levels->size() / (kSceneLevels - 1);
}

}  // namespace qv::sim
