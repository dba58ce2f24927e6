#include "sim/frame_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>

#include "interface/frame_stamp_layout.h"
#include "sim/noise_pass.h"
#include "sim/pixel_ranges.h"

namespace qv::sim {
namespace {

constexpr unsigned kBarWidth = 8;

// The stamp's words in the order they are painted (see PaintOverlay).
size_t StampWords(const FrameParams& p, std::array<uint32_t, kStampWords>* words) {
  (*words)[kStampFrameWord] = p.frameNumber;
  if (!p.stamp.times) return kStampFrameWord + 1;
  const auto pulseTime = static_cast<uint64_t>(p.stamp.pulseTimeUs);
  const auto exposureStart = static_cast<uint64_t>(p.stamp.exposureStartUs);
  (*words)[kStampPulseWord] = p.stamp.pulseNumber;
  (*words)[kStampPulseTimeWord] = static_cast<uint32_t>(pulseTime);
  (*words)[kStampPulseTimeWord + 1] = static_cast<uint32_t>(pulseTime >> 32);
  (*words)[kStampExposureWord] = static_cast<uint32_t>(exposureStart);
  (*words)[kStampExposureWord + 1] = static_cast<uint32_t>(exposureStart >> 32);
  return kStampWords;
}
// Noise rms is scaled x 16, so that (rms x deviate x 4096) >> 16 is the
// noise in ADU16 (the multiply-high of two 16-bit numbers).
constexpr double kSigmaScale = 16.0;
// The scaled rms is kept in one byte per value (sim/noise_pass.h), so a
// frame's pass reads a third less than with 16-bit rms values. Whether a
// value's code is rounded up or down follows a golden-ratio sequence over
// the values' indices, compared in 24 bits (ChooseSigmaCode).
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr double kDitherSteps = 1 << 24;
// The colour processor's ranges.
constexpr double kBrightnessSpan = 0.25;  // brightness 255 adds a quarter of full scale
constexpr double kContrastRange = 255.0;
constexpr double kSaturationUnity = 128.0;
constexpr double kGammaUnity = 100.0;
constexpr double kDenoiseFull = 100.0;
constexpr double kDenoiseNoiseCut = 0.65;  // share of the noise full denoising removes
constexpr double kSharpeningUnit = 100.0;  // unsharp-mask amount per this much strength
constexpr double kSharpeningNoise = 0.5;   // noise growth per unit of amount
constexpr double kLumaRed = 0.299, kLumaGreen = 0.587, kLumaBlue = 0.114;

uint16_t ClampAdu16(double v) { return static_cast<uint16_t>(std::clamp(v, 0.0, kAdu16Max) + 0.5); }

// The code of a scaled rms `s` (0 .. kSigmaCodedMax): between the two codes
// around it, a value is rounded up or down at random (a fixed sequence over
// the values' indices), with the odds that keep the variance, s squared,
// right on average: a region's noise is exact, one value's within a step.
struct SigmaCode {
  uint8_t low = 0, high = 0;
  uint32_t upBelow = 0;  // out of 2^24
  uint8_t For(size_t index) const { return ((index + 1) * kGolden >> 40) < upBelow ? high : low; }
};

const SigmaCode kNoNoise;

SigmaCode ChooseSigmaCode(double s) {
  s = std::clamp(s, 0.0, static_cast<double>(kSigmaCodedMax));
  unsigned low = std::min(kSigmaCodeTop, static_cast<unsigned>(std::sqrt(2.0 * s)));
  while (low > 0 && DecodeSigma(low) > s) --low;
  SigmaCode code;
  code.low = code.high = static_cast<uint8_t>(low);
  if (low == kSigmaCodeTop || DecodeSigma(low) == s) return code;
  unsigned high = low + 1;
  while (DecodeSigma(high) <= DecodeSigma(low)) ++high;  // codes 0 and 1 both stand for 0
  const double lo = DecodeSigma(low), hi = DecodeSigma(high);
  const double up = (s * s - lo * lo) / (hi * hi - lo * lo);
  code.high = static_cast<uint8_t>(high);
  code.upBelow = static_cast<uint32_t>(std::lround(up * kDitherSteps));
  return code;
}

// x^power on [0, 1] from a table: a power per value would cost more than
// the rest of the colour processing of a large frame together.
class GammaCurve {
 public:
  explicit GammaCurve(double power) : linear(power == 1.0) {
    if (linear) return;
    for (unsigned i = 0; i <= kSteps; ++i)
      table[i] = std::pow(static_cast<double>(i) / kSteps, power);
  }
  double operator()(double x) const {
    if (linear) return x;
    const double at = x * kSteps;
    const unsigned i = std::min(static_cast<unsigned>(at), kSteps - 1);
    return table[i] + (table[i + 1] - table[i]) * (at - i);
  }

 private:
  static constexpr unsigned kSteps = 4096;
  bool linear;
  std::array<double, kSteps + 1> table{};
};

void PlainValues(const uint16_t* __restrict mean, uint16_t* __restrict out, size_t n,
                 unsigned shift) {
  if (shift == 0) {
    std::memcpy(out, mean, n * sizeof(uint16_t));
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(mean[i] >> shift);
}

}  // namespace

bool FramePattern::CacheKey::operator==(const CacheKey& o) const {
  return noise == o.noise && scale == o.scale && exposure == o.exposure && negative == o.negative &&
         colourGain[0] == o.colourGain[0] && colourGain[1] == o.colourGain[1] &&
         colourGain[2] == o.colourGain[2] && colour == o.colour;
}

FramePattern::CacheKey FramePattern::CacheKey::Of(const FrameParams& p) {
  CacheKey k;
  k.noise = p.noise;
  k.scale = p.scale;
  k.exposure = p.exposure;
  k.negative = p.negative;
  std::copy(p.colourGain, p.colourGain + 3, k.colourGain);
  k.colour = p.colour;
  return k;
}

void FramePattern::Fit(const FrameLayout& layout, const SensorConstants& constants) {
  NoteWrite(this, sizeof *this);  // the stream thread's alone
  const bool sameSensor = std::memcmp(&constants, &sensor, sizeof constants) == 0;
  if (fitted && layout == fittedLayout && sameSensor) return;
  fitted = true;
  cacheValid = false;
  fittedLayout = layout;
  sensor = constants;
  const SceneWindow& w = layout.window;
  meanLevel = BuildScene(w, layout.components == 1 ? 1 : 3, &levels, layout.scene);
  if (layout.orientation == Orientation())
    map.clear();
  else
    map = OrientationMap(w.width, w.height, layout.orientation);
  // The fixed pattern belongs to the unmirrored full frame; the window takes its part.
  const FixedPattern fp = MakeFixedPattern(constants, layout.sensorSeed, w.fullWidth, w.fullHeight);
  columnOffset.assign(fp.columnOffsetAdu16.begin() + w.x,
                      fp.columnOffsetAdu16.begin() + w.x + w.width);
  special.clear();
  isSpecial.assign(static_cast<size_t>(w.width) * w.height, false);
  auto windowIndex = [&](uint32_t fullIndex, size_t* index) {
    const unsigned x = fullIndex % w.fullWidth, y = fullIndex / w.fullWidth;
    if (x < w.x || x >= w.x + w.width || y < w.y || y >= w.y + w.height) return false;
    *index = static_cast<size_t>(y - w.y) * w.width + (x - w.x);
    return true;
  };
  size_t i = 0;
  for (const FixedPattern::Hot& h : fp.hot)
    if (windowIndex(h.index, &i)) special.emplace_back(static_cast<uint32_t>(i), h.darkFactor);
  for (uint32_t d : fp.dead)
    if (windowIndex(d, &i)) special.emplace_back(static_cast<uint32_t>(i), -1.0f);
  std::stable_sort(special.begin(), special.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& sp : special) isSpecial[sp.first] = true;
}

// The picture without a sensor: level x signal scale, white-balanced.
void FramePattern::NoiselessMeans(const FrameParams& p) {
  const unsigned n = fittedLayout.components, lc = n == 1 ? 1 : 3;
  // Memory order blue, green, red; gains are given red, green, blue.
  const int gains[3] = {p.colourGain[2], p.colourGain[1], p.colourGain[0]};
  uint16_t table[3][kSceneLevels];
  for (unsigned c = 0; c < lc; ++c) {
    const uint64_t factor = n == 1 ? 256 : static_cast<uint64_t>(256 + gains[c]);
    auto value = [&](uint64_t level16) {
      return static_cast<uint16_t>(std::min<uint64_t>((level16 * factor) >> 8, 65535));
    };
    for (unsigned level = 0; level < kSceneLevels; ++level)
      table[c][level] = value(std::min<uint64_t>(((uint64_t{level} << 4) * p.scale) >> 16, 65535));
    full[c] = value(65535);
  }
  if (!meanF.empty()) {  // for the colour processor
    for (size_t i = 0; i < Pixels(); ++i) {
      const uint16_t* level = &levels[static_cast<size_t>(Source(i)) * lc];
      float* m = &meanF[i * n];
      for (unsigned c = 0; c < lc; ++c) m[c] = table[c][level[c]];
      if (n == 4) m[3] = static_cast<float>(kAdu16Max);
    }
    return;
  }
  // Straight to the cache: no float copy of a large frame.
  const uint16_t alpha = 65535;
  for (size_t i = 0; i < Pixels(); ++i) {
    const uint16_t* level = &levels[static_cast<size_t>(Source(i)) * lc];
    uint16_t* m = &mean[i * n];
    for (unsigned c = 0; c < lc; ++c) m[c] = table[c][level[c]];
    if (n == 4) m[3] = alpha;
  }
}

// The picture through the sensor: electrons from the scene and dark current,
// column offsets, hot and dead pixels, and each value's noise.
void FramePattern::SensorMeans(const FrameParams& p) {
  const unsigned n = fittedLayout.components, lc = n == 1 ? 1 : 3;
  const int gains[3] = {p.colourGain[2], p.colourGain[1], p.colourGain[0]};
  double wb[3] = {1, 1, 1};
  if (n == 4)
    for (unsigned c = 0; c < 3; ++c) wb[c] = (256.0 + gains[c]) / 256.0;
  const double black = sensor.blackLevelAdu16;
  // Ordinary pixels share one response per level.
  std::vector<PixelResponse> table(kSceneLevels);
  for (unsigned level = 0; level < kSceneLevels; ++level)
    table[level] = Respond(sensor, p.exposure, level / (kSceneLevels - 1.0), 1.0, true);
  for (unsigned c = 0; c < lc; ++c) full[c] = ClampAdu16(black + (kAdu16Max - black) * wb[c]);
  // Values go to the float copies when the colour processor follows, else
  // straight into the cache with a scale that holds the largest rms (a
  // full-scale hot pixel bounds it).
  double topHot = 1.0;
  for (const auto& sp : special) topHot = std::max<double>(topHot, sp.second);
  const double top =
      Respond(sensor, p.exposure, 1.0, topHot, true).sigmaAdu16 * std::max({wb[0], wb[1], wb[2]});
  sigmaShift = 0;
  while (top * kSigmaScale / (1u << sigmaShift) > kSigmaCodedMax) ++sigmaShift;
  const double sigmaScale = kSigmaScale / (1u << sigmaShift);
  const bool direct = meanF.empty();
  // The codes of ordinary pixels' rms, per level and colour.
  std::vector<SigmaCode> codes(direct ? kSceneLevels * lc : 0);
  for (size_t k = 0; k < codes.size(); ++k)
    codes[k] = ChooseSigmaCode(table[k / lc].sigmaAdu16 * wb[k % lc] * sigmaScale);
  auto put = [&](size_t e, double meanValue, double sigmaValue, const SigmaCode* code) {
    if (!direct) {
      meanF[e] = static_cast<float>(meanValue);
      sigmaF[e] = static_cast<float>(sigmaValue);
      return;
    }
    mean[e] = ClampAdu16(meanValue);
    sigma[e] = (code != nullptr ? *code : ChooseSigmaCode(sigmaValue * sigmaScale)).For(e);
  };
  const unsigned ww = fittedLayout.window.width;
  for (size_t i = 0; i < Pixels(); ++i) {
    const uint32_t s = Source(i);
    const uint16_t* level = &levels[static_cast<size_t>(s) * lc];
    float cls = 1.0f;
    if (isSpecial[s])  // a dead pixel listed after a hot one at the same place wins
      cls = std::prev(std::upper_bound(special.begin(), special.end(), s,
                                       [](uint32_t v, const auto& e) { return v < e.first; }))
                ->second;
    const double offset = columnOffset[s % ww];
    for (unsigned c = 0; c < lc; ++c) {
      const bool ordinary = cls == 1.0f;
      const PixelResponse r = ordinary
                                  ? table[level[c]]
                                  : Respond(sensor, p.exposure, level[c] / (kSceneLevels - 1.0),
                                            cls < 0 ? 0.0 : cls, cls >= 0);
      const SigmaCode* code = ordinary && direct ? &codes[level[c] * lc + c] : nullptr;
      // White balance is a digital gain on the signal above the black level.
      put(i * n + c, black + (r.meanAdu16 - black) * wb[c] + offset, r.sigmaAdu16 * wb[c], code);
    }
    if (n == 4) put(i * n + 3, kAdu16Max, 0.0, &kNoNoise);
  }
}

// Hue, saturation, brightness, contrast and gamma act on each pixel's colour;
// denoising blurs (and quietens), sharpening raises edges (and noise).
void FramePattern::ApplyColour(const ColourSettings& k) {
  const unsigned n = fittedLayout.components;
  const double black = key.noise ? sensor.blackLevelAdu16 : 0.0;
  const double span = kAdu16Max - black;
  const double contrast = 1.0 + k.contrast / kContrastRange;
  const double saturation = k.saturation / kSaturationUnity;
  const double power = kGammaUnity / std::max(k.gamma, 1);
  const double angle = k.hue * M_PI / 180.0, cosH = std::cos(angle), sinH = std::sin(angle);
  const GammaCurve curve(power);
  const size_t pixels = Pixels();
  for (size_t i = 0; i < pixels; ++i) {
    float* m = &meanF[i * n];
    double b = (m[0] - black) / span, g = (m[1] - black) / span, r = (m[2] - black) / span;
    // Hue turns the chroma around the grey axis (luma and two colour differences).
    const double y = kLumaRed * r + kLumaGreen * g + kLumaBlue * b;
    double u = b - y, v = r - y;
    const double u2 = (u * cosH - v * sinH) * saturation, v2 = (u * sinH + v * cosH) * saturation;
    r = y + v2;
    b = y + u2;
    g = (y - kLumaRed * r - kLumaBlue * b) / kLumaGreen;
    double rgb[3] = {b, g, r};
    for (double& x : rgb) {
      x += k.brightness / kContrastRange * kBrightnessSpan;
      x = (x - 0.5) * contrast + 0.5;
      x = curve(std::clamp(x, 0.0, 1.0));
    }
    for (unsigned c = 0; c < 3; ++c) m[c] = static_cast<float>(black + rgb[c] * span);
  }
  if (k.denoise == 0 && k.sharpening == 0) return;
  // A 3 x 3 box blur of the means in the delivered frame.
  const unsigned w = fittedLayout.width(), h = fittedLayout.height();
  std::vector<float> blurred(meanF.size());
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      for (unsigned c = 0; c < 3; ++c) {
        double sum = 0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int xx = static_cast<int>(x) + dx, yy = static_cast<int>(y) + dy;
            if (xx < 0 || yy < 0 || xx >= static_cast<int>(w) || yy >= static_cast<int>(h))
              continue;
            sum += meanF[(static_cast<size_t>(yy) * w + xx) * n + c];
            ++count;
          }
        blurred[(static_cast<size_t>(y) * w + x) * n + c] = static_cast<float>(sum / count);
      }
  const double smooth = k.denoise / kDenoiseFull, amount = k.sharpening / kSharpeningUnit;
  const double noiseFactor = (1.0 - kDenoiseNoiseCut * smooth) * (1.0 + kSharpeningNoise * amount);
  for (size_t i = 0; i < pixels; ++i)
    for (unsigned c = 0; c < 3; ++c) {
      const size_t e = i * n + c;
      const double soft = meanF[e] + (blurred[e] - meanF[e]) * smooth;
      meanF[e] = static_cast<float>(soft + (soft - blurred[e]) * amount);
      if (!sigmaF.empty()) sigmaF[e] = static_cast<float>(sigmaF[e] * noiseFactor);
    }
}

void FramePattern::BuildCache(const FrameParams& p) {
  key = CacheKey::Of(p);
  const size_t values = Values();
  const bool colour = fittedLayout.components == 4 && !p.colour.identity();
  // Float copies only for the colour processor; otherwise values go straight
  // into the cache (a large colour frame would need four times its size).
  // Every value of these is written below: sized, not zeroed.
  meanF.resize(colour ? values : 0);
  sigmaF.resize(colour && p.noise ? values : 0);
  mean.resize(values);
  sigma.resize(p.noise ? values : 0);
  if (p.noise)
    SensorMeans(p);
  else
    NoiselessMeans(p);
  if (colour) {
    ApplyColour(p.colour);
    for (size_t i = 0; i < values; ++i) mean[i] = ClampAdu16(meanF[i]);
    if (p.noise) {
      const float top = *std::max_element(sigmaF.begin(), sigmaF.end());
      sigmaShift = 0;
      while (top * kSigmaScale / (1u << sigmaShift) > kSigmaCodedMax) ++sigmaShift;
      const double scale = kSigmaScale / (1u << sigmaShift);
      for (size_t i = 0; i < values; ++i) sigma[i] = ChooseSigmaCode(sigmaF[i] * scale).For(i);
    }
    UninitialisedVector<float>().swap(meanF);
    UninitialisedVector<float>().swap(sigmaF);
  }
  if (p.negative) {
    const unsigned n = fittedLayout.components;
    for (size_t i = 0; i < values; ++i)
      if (!(n == 4 && i % 4 == 3))  // alpha stays full scale
        mean[i] = static_cast<uint16_t>(65535 - mean[i]);
    for (uint16_t& f : full) f = static_cast<uint16_t>(65535 - f);
  }
  cacheValid = true;
}

FrameOverlay FramePattern::Overlay(const FrameParams& p) const {
  FrameOverlay o;
  o.width = fittedLayout.width();
  o.height = fittedLayout.height();
  o.components = fittedLayout.components;
  const unsigned shift = 16 - std::min(p.depth, 16u);
  o.barStart = (p.frameNumber * kBarWidth) % (o.width ? o.width : 1);
  o.barEnd = std::min(o.width, o.barStart + kBarWidth);
  o.dark = static_cast<uint16_t>((p.negative ? 65535 : 0) >> shift);
  for (unsigned c = 0; c < 3; ++c) o.bar[c] = static_cast<uint16_t>(full[c] >> shift);
  o.stampColumns = std::min<size_t>(o.width, StampWords(p, &o.words) * kStampWordColumns);
  return o;
}

bool FramePattern::SamePicture(const FrameParams& a, const FrameParams& b) {
  return !a.noise && !b.noise && a.depth == b.depth && CacheKey::Of(a) == CacheKey::Of(b);
}

namespace {

// Calls paint(row, x, on) for every pixel the overlay covers: on for the
// bar and a stamp cell of 1.
template <class Paint>
void ForOverlayPixels(const FrameOverlay& o, Paint paint) {
  for (unsigned y = 0; y < o.height; ++y) {
    for (unsigned x = o.barStart; x < o.barEnd; ++x) paint(y, x, true);
    if (y < kStampRows)
      for (unsigned x = 0; x < o.stampColumns; ++x) {
        paint(y, x, o.StampCellOn(x));
      }
  }
}

}  // namespace

bool FrameOverlay::StampCellOn(unsigned x) const {
  return (words[x / kStampWordColumns] >> (x % kStampWordColumns / kStampCellWidth)) & 1u;
}

void FrameOverlay::Paint(uint16_t* values) const {
  const unsigned n = components;
  ForOverlayPixels(*this, [&](unsigned y, unsigned x, bool on) {
    uint16_t* px = values + (static_cast<size_t>(y) * width + x) * n;
    for (unsigned c = 0; c < (n == 1 ? 1u : 3u); ++c) px[c] = on ? bar[c] : dark;
  });
}

void FrameOverlay::PaintConverted(unsigned char* out, int bitsPerComponent, int shift,
                                  long rowPitch) const {
  // The overlay's pixels as ConvertRow writes them: the bar's, then a stamp
  // cell's 0 (components past the third, alpha, are left as they are).
  const unsigned n = components, painted = n == 1 ? 1u : 3u;
  const size_t bytes = static_cast<size_t>(bitsPerComponent / 8), pixelBytes = n * bytes;
  const uint16_t barPixel[4] = {bar[0], bar[1], bar[2], 0}, darkPixel[4] = {dark, dark, dark, 0};
  unsigned char on[4 * sizeof(uint16_t)], off[4 * sizeof(uint16_t)];
  ConvertRow(barPixel, on, 4, bitsPerComponent, shift);
  ConvertRow(darkPixel, off, 4, bitsPerComponent, shift);
  const size_t paintedBytes = painted * bytes;
  auto paint = [&](unsigned char* row, unsigned x, const unsigned char* pixel) {
    std::memcpy(row + x * pixelBytes, pixel, paintedBytes);
  };
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = out + static_cast<size_t>(y) * rowPitch;
    if (n == 1 && bytes == 1)  // the common case: one byte per pixel
      std::memset(row + barStart, on[0], barEnd - barStart);
    else
      for (unsigned x = barStart; x < barEnd; ++x) paint(row, x, on);
    if (y < kStampRows)
      for (unsigned x = 0; x < stampColumns; ++x)
        paint(row, x, StampCellOn(x) ? on : off);
  }
}

void FramePattern::Produce(const FrameParams& p, uint16_t* out, RowSink* sink) {
  NoteWrite(this, sizeof *this);
  if (!fitted || out == nullptr) return;
  const CacheKey frameKey = CacheKey::Of(p);
  if (!cacheValid || !(frameKey == key)) BuildCache(p);
  const unsigned shift = 16 - std::min(p.depth, 16u);
  const size_t rowValues = static_cast<size_t>(fittedLayout.width()) * fittedLayout.components;
  const unsigned rows = fittedLayout.height();
  NoteWrite(out, rowValues * rows * sizeof(uint16_t));
  if (!p.noise) {
    PlainValues(mean.data(), out, rowValues * rows, shift);
    if (sink != nullptr)
      for (unsigned y = 0; y < rows; ++y) sink->Row(y, out + y * rowValues);
  } else {
    const int16_t* table = NormalTable();
    const NoiseKernel kernel = BestNoiseKernel();
    SplitMix64 random{p.noiseSeed};
    constexpr size_t kChunk = kNormalTableSize / 2;
    for (unsigned y = 0; y < rows; ++y) {
      const size_t row = y * rowValues;
      for (size_t done = 0; done < rowValues; done += kChunk) {
        const size_t n = std::min(kChunk, rowValues - done);
        const int16_t* z = table + random.Next() % (kNormalTableSize - n);
        AddNoise(kernel, &mean[row + done], &sigma[row + done], z, out + row + done, n, shift,
                 sigmaShift);
      }
      if (sink != nullptr) sink->Row(y, out + row);
    }
  }
}

uint32_t SignalScale(double exposureUs, double gainPercent, unsigned binFactor, bool binAdds) {
  double s = exposureUs / 10000.0 * gainPercent / 100.0;
  if (binAdds) s *= static_cast<double>(binFactor) * binFactor;
  s = std::min(s, 64.0);
  return static_cast<uint32_t>(s * 65536.0);
}

// One row of frame values into the caller's row, 8 or 16 bits per value.
void ConvertRow(const uint16_t* in, unsigned char* row, size_t values, int bitsPerComponent,
                int shift) {
  if (bitsPerComponent == 8) {
    for (size_t i = 0; i < values; ++i) row[i] = static_cast<unsigned char>(in[i] >> shift);
  } else if (shift == 0) {
    std::memcpy(row, in, values * sizeof(uint16_t));
  } else {
    auto* wideRow = reinterpret_cast<uint16_t*>(row);
    for (size_t i = 0; i < values; ++i)
      wideRow[i] = static_cast<uint16_t>(shift > 0 ? in[i] >> shift : in[i] << -shift);
  }
}

}  // namespace qv::sim
