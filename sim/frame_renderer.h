// Frames of the simulated camera: the scene (sim/scene.h) seen through the
// sensor (sim/sensor_model.h), mirrored and rotated as the camera delivers it,
// with a bright bar that moves one step per frame and the frame number as a
// binary code in the top rows.
//
// Two stages keep a frame cheap. Fit (once per geometry and scene) builds the
// scene levels, the sensor's fixed pattern inside the window and the map from
// delivered pixels to sensor pixels. The cache (once per set of exposure,
// gain, temperature, depth, white balance, colour settings) holds per
// delivered value its noiseless mean and its noise rms, both in 16-bit
// converter steps (the rms in a one-byte code that keeps the variance). Produce then makes a frame in one pass: mean plus rms times
// a deviate read from a pre-generated normal table at a random offset per row,
// clipped and cut to the depth (no random engine per pixel). Without noise
// the pass is mean >> shift: exactly the noiseless picture.
//
// Frames are written as packed 16-bit values at the format's depth: 1 value
// per pixel (mono) or 4 (blue, green, red, alpha).
//
// Thread safety: none; one thread (the camera's stream thread) owns it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interface/frame_stamp_layout.h"
#include "sim/scene.h"
#include "sim/sensor_model.h"
#include "sim/uninitialised_vector.h"

namespace qv::sim {

// Colour processing of the camera's image processor (colour models).
struct ColourSettings {
  int hue = 0;           // degrees, -180 .. 180
  int saturation = 128;  // 0 .. 255, 128 unchanged
  int brightness = 0;    // -64 .. 64
  int contrast = 0;      // -100 .. 100
  int gamma = 100;       // 20 .. 180, 100 linear
  int denoise = 0;       // 0 .. 100
  int sharpening = 0;    // 0 .. 500
  bool operator==(const ColourSettings& o) const {
    return hue == o.hue && saturation == o.saturation && brightness == o.brightness &&
           contrast == o.contrast && gamma == o.gamma && denoise == o.denoise &&
           sharpening == o.sharpening;
  }
  bool identity() const { return *this == ColourSettings(); }
};

struct FrameLayout {
  SceneWindow window;  // of the unmirrored sensor's binned full frame
  Orientation orientation;
  unsigned components = 1;  // 1 mono, 4 colour (B, G, R, A in memory order)
  SceneChoice scene;
  uint64_t sensorSeed = 0;  // the fixed pattern's seed (the camera's)
  bool operator==(const FrameLayout& o) const {
    return window == o.window && orientation == o.orientation && components == o.components &&
           scene == o.scene && sensorSeed == o.sensorSeed;
  }
  unsigned width() const { return orientation.swapsAxes() ? window.height : window.width; }
  unsigned height() const { return orientation.swapsAxes() ? window.width : window.height; }
};

// What a frame carries in its top two rows besides the picture (see
// PaintOverlay): the frame number always; with `times`, the pulse that
// started it and when its exposure started.
struct FrameStamp {
  bool times = false;
  uint32_t pulseNumber = 0;     // the train pulse that started the frame, 0: none
  int64_t pulseTimeUs = 0;      // that pulse, on the rig's clock (0: none)
  int64_t exposureStartUs = 0;  // on the camera's own clock
};

struct FrameParams {
  unsigned depth = 8;  // bits of the values written
  bool noise = true;   // false: the noiseless picture (signal scale below)
  uint32_t scale = 0;  // noiseless: 65536 maps the scene's top level to full scale
  ExposureConditions exposure;
  bool negative = false;
  int colourGain[3] = {0, 0, 0};  // white balance, -127 .. 127: red, green, blue
  ColourSettings colour;
  uint32_t frameNumber = 0;
  FrameStamp stamp;
  uint64_t noiseSeed = 0;  // the frame's noise
};

// The bar and the stamp of one frame (see FramePattern::PaintOverlay) as a
// value, so that they can be painted away from the pattern's thread: over the
// frame's 16-bit values when it is made, or over the bytes a caller pulls.
struct FrameOverlay {
  unsigned width = 0, height = 0, components = 1;
  unsigned barStart = 0, barEnd = 0;  // the bar's columns, [start, end)
  uint16_t bar[3] = {};               // the bar's values per component, at the frame's depth
  uint16_t dark = 0;                  // a stamp cell's 0
  std::array<uint32_t, kStampWords> words{};
  size_t stampColumns = 0;  // the columns the stamp's words cover
  bool StampCellOn(unsigned x) const;  // the stamp's cell at column x < stampColumns is a 1
  void Paint(uint16_t* values) const;
  // Over a frame already converted by ConvertRow with the same
  // `bitsPerComponent` and `shift`: the bytes are those ConvertRow makes of
  // the painted values.
  void PaintConverted(unsigned char* out, int bitsPerComponent, int shift, long rowPitch) const;
};

// Receives each row of a frame right after Produce made it (while it is
// still in the cache), top to bottom; it may change the row in place.
class RowSink {
 public:
  virtual void Row(unsigned y, uint16_t* row) = 0;

 protected:
  ~RowSink() = default;
};

class FramePattern {
 public:
  // Makes the scene, fixed pattern and orientation match; rebuilds only
  // when the layout or the constants change.
  void Fit(const FrameLayout& layout, const SensorConstants& constants);
  const FrameLayout& layout() const { return fittedLayout; }
  size_t Values() const { return Pixels() * fittedLayout.components; }
  // Writes one frame of Values() 16-bit values to `out`: the picture
  // without the bar and the counter (PaintOverlay adds them). Each row goes
  // to `rows` (when given) as soon as it is made.
  void Produce(const FrameParams& params, uint16_t* out, RowSink* rows = nullptr);
  // Paints the bar and the stamp over a frame Produce made. The stamp is
  // 32-bit words side by side in rows 0 and 1, each 32 cells of 4 columns,
  // lowest bit first, a cell full scale for 1 and 0 for 0: word 0 the frame
  // number; with stamp.times also word 1 the pulse number, words 2 and 3
  // the pulse time (low, high), words 4 and 5 the exposure start (low, high,
  // two's complement). A frame narrower than a word carries the words that
  // fit (and a part of the one cut).
  void PaintOverlay(const FrameParams& p, uint16_t* out) const { Overlay(p).Paint(out); }
  FrameOverlay Overlay(const FrameParams& p) const;
  // Whether Produce makes the same values for both (noiseless frames whose
  // picture settings agree: their frames differ only in the overlay).
  static bool SamePicture(const FrameParams& a, const FrameParams& b);
  // The sensor's column offset (ADU16) added to delivered pixel `pixel`.
  float ColumnOffsetAt(size_t pixel) const {
    return columnOffset[Source(pixel) % fittedLayout.window.width];
  }
  // Mean scene level, 0 .. 1 (for auto exposure).
  double MeanLevel() const { return meanLevel; }

 private:
  struct CacheKey {
    bool noise = false;
    uint32_t scale = 0;
    ExposureConditions exposure;
    bool negative = false;
    int colourGain[3] = {0, 0, 0};
    ColourSettings colour;
    bool operator==(const CacheKey& o) const;
    static CacheKey Of(const FrameParams& p);  // what of a frame's settings the cache holds
  };
  size_t Pixels() const {
    return static_cast<size_t>(fittedLayout.window.width) * fittedLayout.window.height;
  }
  // The window pixel shown at delivered pixel i.
  uint32_t Source(size_t i) const { return map.empty() ? static_cast<uint32_t>(i) : map[i]; }
  void BuildCache(const FrameParams& p);
  void NoiselessMeans(const FrameParams& p);
  void SensorMeans(const FrameParams& p);
  void ApplyColour(const ColourSettings& colour);

  FrameLayout fittedLayout;
  bool fitted = false;
  SensorConstants sensor;
  double meanLevel = 0.5;
  UninitialisedVector<uint16_t> levels;  // scene levels of the window, 1 or 3 (B, G, R) per pixel
  std::vector<uint32_t> map;             // delivered pixel -> window pixel; empty: the same
  // Hot (factor > 1) and dead (factor < 0) pixels by window index, sorted,
  // and a bit per window pixel that marks them.
  std::vector<std::pair<uint32_t, float>> special;
  std::vector<bool> isSpecial;
  std::vector<float> columnOffset;  // per window column, ADU16
  bool cacheValid = false;
  CacheKey key;
  UninitialisedVector<float> meanF;    // per delivered value, ADU16, before clipping
  UninitialisedVector<float> sigmaF;   // per delivered value, ADU16
  UninitialisedVector<uint16_t> mean;  // per delivered value, ADU16
  // Per delivered value, the noise rms (ADU16 x kSigmaScale >> sigmaShift)
  // as a one-byte code (ChooseSigmaCode).
  UninitialisedVector<uint8_t> sigma;
  unsigned sigmaShift = 0;
  uint16_t full[3] = {};  // ADU16 of the bar per component
};

// The signal scale for an exposure (microseconds) and gain (percent); 10 ms
// at unity gain is full scale.
uint32_t SignalScale(double exposureUs, double gainPercent, unsigned binFactor, bool binAdds);

// One row of 16-bit frame values into a caller's row of 8-bit (the values
// shifted right by `shift`) or 16-bit values (shifted right, or left when
// `shift` is negative).
void ConvertRow(const uint16_t* in, unsigned char* row, size_t values, int bitsPerComponent,
                int shift);

}  // namespace qv::sim
