#include "sim/image_corrections.h"

#include <algorithm>
#include <cmath>

#include "sim/pixel_ranges.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::sim {
namespace {

constexpr unsigned kGainBits = 12;
constexpr uint32_t kGainOne = 1u << kGainBits;
constexpr uint32_t kGainMax = 65535;  // just under 16 x
// A flat value below this share of the flat's mean is no signal to divide by.
constexpr double kFlatMinShare = 1.0 / 8.0;
// A defect must differ from its neighbours by more than this many times the
// spread of ordinary dark neighbours (a value of a dark field passes it about
// once in 10^9), and by at least kDefectFloorAdu16.
constexpr double kDefectMargin = 6.0;
constexpr int kDefectFloorAdu16 = 128;
constexpr int kPercent = 100;
constexpr int kOff = 1 << 20;  // a difference no 16-bit value reaches
constexpr int kShareBits = 16;
constexpr int kShareOne = 1 << kShareBits;
constexpr int kAdu16Top = 65535;

bool IsAlpha(size_t value, unsigned components) { return components == 4 && value % 4 == 3; }

uint16_t ToDepth(int adu16, unsigned shift) {
  return static_cast<uint16_t>(std::clamp(adu16, 0, kAdu16Top) >> shift);
}

uint32_t ShareQ16(unsigned percent) {
  return static_cast<uint32_t>(
      std::min(kShareOne - 1, (kPercent - static_cast<int>(percent)) * kShareOne / kPercent));
}

// Values n .. count - n - 1 of one row: a hot value (its neighbours' signal
// below (1 - t) of its own) or a dead one (its signal below (1 - t) of its
// neighbours') becomes the rounded-up mean of its neighbours. `in` holds
// the row's originals, `out` the row. Eight values at a time with SSE2:
// unsigned 16-bit lanes, comparisons by saturating subtraction; only eights
// that hold a defect are written back.
template <typename Rule>  // ImageCorrections::DefectRule (private)
void ReplaceDefectsInRow(const Rule& rule, const uint16_t* __restrict in, uint16_t* __restrict out,
                         size_t n, size_t count) {
  size_t j = n;
#if defined(__SSE2__)
  {
    const __m128i sign = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i zero = _mm_setzero_si128();
    const __m128i black = _mm_set1_epi16(static_cast<int16_t>(rule.black));
    const __m128i hotFloor =
        _mm_set1_epi16(static_cast<int16_t>(std::min(rule.hotFloor, kAdu16Top)));
    const __m128i deadFloor =
        _mm_set1_epi16(static_cast<int16_t>(std::min(rule.deadFloor, kAdu16Top)));
    const __m128i hotShare = _mm_set1_epi16(static_cast<int16_t>(rule.hotShare));
    const __m128i deadShare = _mm_set1_epi16(static_cast<int16_t>(rule.deadShare));
    auto above = [&](__m128i a, __m128i b) {  // a > b, unsigned
      return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(a, b), zero),
                           _mm_cmpeq_epi16(zero, zero));
    };
    for (; j + n + 8 <= count; j += 8) {
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j - n));
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + n));
      const __m128i ls = _mm_xor_si128(l, sign), rs = _mm_xor_si128(r, sign);
      const __m128i high = _mm_xor_si128(_mm_max_epi16(ls, rs), sign);
      const __m128i low = _mm_xor_si128(_mm_min_epi16(ls, rs), sign);
      const __m128i here = _mm_subs_epu16(v, black);
      const __m128i hot =
          _mm_and_si128(above(_mm_subs_epu16(v, high), hotFloor),
                        above(_mm_mulhi_epu16(here, hotShare), _mm_subs_epu16(high, black)));
      const __m128i dead =
          _mm_and_si128(above(_mm_subs_epu16(low, v), deadFloor),
                        above(_mm_mulhi_epu16(_mm_subs_epu16(low, black), deadShare), here));
      const __m128i bad = _mm_or_si128(hot, dead);
      if (_mm_movemask_epi8(bad) == 0) continue;  // no defect among the eight
      const __m128i mean = _mm_avg_epu16(l, r);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                       _mm_or_si128(_mm_and_si128(bad, mean), _mm_andnot_si128(bad, v)));
    }
  }
#endif
  for (; j + n < count; ++j) {
    const int left = in[j - n], v = in[j], right = in[j + n];
    const int high = std::max(left, right), low = std::min(left, right);
    const auto here = static_cast<uint32_t>(std::max(0, v - rule.black));
    const bool hot =
        v - high > rule.hotFloor && ((here * rule.hotShare) >> kShareBits) >
                                        static_cast<uint32_t>(std::max(0, high - rule.black));
    const bool dead = low - v > rule.deadFloor &&
                      ((static_cast<uint32_t>(std::max(0, low - rule.black)) * rule.deadShare) >>
                       kShareBits) > here;
    out[j] = static_cast<uint16_t>(hot || dead ? (left + right + 1) >> 1 : v);
  }
}

}  // namespace

bool ImageCorrections::Begin(const CorrectionJob& frameJob, const FramePattern& pattern,
                             unsigned depth) {
  if (frameJob.Idle()) return false;
  NoteWrite(this, sizeof *this);  // the stream thread's alone
  const FrameLayout& l = pattern.layout();
  job = frameJob;
  geometry = {l.window, l.orientation, l.components};
  shift = 16 - std::min(depth, 16u);
  rowValues = static_cast<size_t>(l.width()) * l.components;
  blackAdu16 = static_cast<int>(std::lround(frameJob.blackAdu16));
  for (unsigned kind = 0; kind < kCorrectionKinds; ++kind) {
    collecting[kind] = StartCollecting(kind, frameJob.kinds[kind], pattern.Values());
    applying[kind] = Usable(kind);
  }
  if (applying[kDarkField]) applying[kFixedPattern] = false;  // the dark holds the offsets
  defects = (frameJob.hotPercent != 0 || frameJob.deadPercent != 0) && l.width() >= 3;
  if (defects) {
    rule.black = blackAdu16 >> shift;
    const int floorAdu16 = std::max(
        kDefectFloorAdu16, static_cast<int>(std::lround(kDefectMargin * frameJob.darkSpreadAdu16)));
    const int floor = std::max(1, floorAdu16 >> shift);
    rule.hotFloor = frameJob.hotPercent != 0 ? floor : kOff;  // a half that is off never fires
    rule.deadFloor = frameJob.deadPercent != 0 ? floor : kOff;
    rule.hotShare = ShareQ16(frameJob.hotPercent);
    rule.deadShare = ShareQ16(frameJob.deadPercent);
    rowCopy.resize(rowValues);  // allocates only for a wider frame than before
  }
  return true;
}

void ImageCorrections::Row(unsigned y, uint16_t* row) {
  const size_t offset = y * rowValues;
  if (collecting[kDarkField]) Collect(kDarkField, row, offset);
  if (applying[kDarkField]) SubtractDark(row, offset);
  if (applying[kFixedPattern]) SubtractColumnOffsets(row, offset);
  if (collecting[kFlatField]) Collect(kFlatField, row, offset);
  if (applying[kFlatField]) FlattenField(row, offset);
  if (defects) ReplaceDefects(row);
}

void ImageCorrections::End(const FramePattern& pattern) {
  for (unsigned kind = 0; kind < kCorrectionKinds; ++kind) {
    if (!collecting[kind]) continue;
    Build& b = builds[kind];
    if (++b.added < job.kinds[kind].buildTarget) continue;
    b.finished = true;
    stored[kind] = {true, b.geometry};
    if (kind == kDarkField) StoreDark();
    if (kind == kFlatField) StoreFlat();
    if (kind == kFixedPattern) StoreColumnOffsets(pattern);
  }
}

void ImageCorrections::Release() {
  for (Build& b : builds) {
    std::vector<uint32_t>().swap(b.sum);
    b = Build();
  }
  stored = {};
  std::vector<int32_t>().swap(darkOffset);
  std::vector<int32_t>().swap(columnOffset);
  std::vector<uint16_t>().swap(flatGain);
  std::vector<uint16_t>().swap(rowCopy);
}

bool ImageCorrections::StartCollecting(unsigned kind, const CorrectionJob::Kind& k, size_t values) {
  if (k.buildTarget == 0) return false;
  Build& b = builds[kind];
  if (!b.started || b.id != k.build || !(b.geometry == geometry)) {
    // A new build (or the geometry changed under it): start the sum over,
    // and the old stored correction is no longer the current one.
    b.id = k.build;
    b.started = true;
    b.finished = false;
    b.added = 0;
    b.geometry = geometry;
    // The fixed pattern is the sensor's own: its build needs no sum.
    if (kind != kFixedPattern) b.sum.assign(values, 0);
    stored[kind].valid = false;
  }
  return !b.finished;  // a frame after the last one (a stop discarded one) feeds nothing
}

void ImageCorrections::Collect(unsigned kind, const uint16_t* row, size_t offset) {
  uint32_t* sum = builds[kind].sum.data() + offset;
  for (size_t i = 0; i < rowValues; ++i) sum[i] += static_cast<uint32_t>(row[i]) << shift;
}

void ImageCorrections::StoreDark() {
  const Build& b = builds[kDarkField];
  darkOffset.resize(b.sum.size());
  for (size_t i = 0; i < b.sum.size(); ++i)
    darkOffset[i] = IsAlpha(i, b.geometry.components)
                        ? 0
                        : static_cast<int32_t>(std::lround(static_cast<double>(b.sum[i]) / b.added -
                                                           job.blackAdu16));
}

void ImageCorrections::StoreColumnOffsets(const FramePattern& pattern) {
  const unsigned n = pattern.layout().components, colours = n == 1 ? 1 : 3;
  columnOffset.assign(pattern.Values(), 0);
  for (size_t p = 0; p < columnOffset.size() / n; ++p) {
    const auto offset = static_cast<int32_t>(std::lround(pattern.ColumnOffsetAt(p)));
    for (unsigned c = 0; c < colours; ++c) columnOffset[p * n + c] = offset;
  }
}

void ImageCorrections::StoreFlat() {
  const Build& b = builds[kFlatField];
  const size_t values = b.sum.size();
  const unsigned components = b.geometry.components, colours = components == 1 ? 1 : 3;
  const double black = job.blackAdu16;
  flatGain.assign(values, static_cast<uint16_t>(kGainOne));
  for (unsigned c = 0; c < colours; ++c) {
    double total = 0;
    size_t count = 0;
    for (size_t i = c; i < values; i += components, ++count)
      total += static_cast<double>(b.sum[i]) / b.added - black;
    const double mean = count ? total / count : 0.0;
    if (mean <= 0) continue;  // no light: nothing to flatten
    for (size_t i = c; i < values; i += components) {
      const double signal = static_cast<double>(b.sum[i]) / b.added - black;
      if (signal < mean * kFlatMinShare) continue;
      flatGain[i] =
          static_cast<uint16_t>(std::min<double>(std::lround(mean / signal * kGainOne), kGainMax));
    }
  }
}

bool ImageCorrections::Usable(unsigned kind) const {
  return job.kinds[kind].apply && stored[kind].valid && stored[kind].geometry == geometry;
}

void ImageCorrections::SubtractDark(uint16_t* row, size_t offset) const {
  const int32_t* dark = darkOffset.data() + offset;  // 0 for alpha
  for (size_t i = 0; i < rowValues; ++i)
    row[i] = ToDepth((static_cast<int>(row[i]) << shift) - dark[i], shift);
}

void ImageCorrections::SubtractColumnOffsets(uint16_t* row, size_t offset) const {
  const int32_t* column = columnOffset.data() + offset;  // 0 for alpha
  for (size_t i = 0; i < rowValues; ++i)
    row[i] = ToDepth((static_cast<int>(row[i]) << shift) - column[i], shift);
}

void ImageCorrections::FlattenField(uint16_t* row, size_t offset) const {
  const uint16_t* gain = flatGain.data() + offset;  // 1 for alpha
  for (size_t i = 0; i < rowValues; ++i) {
    const int signal = (static_cast<int>(row[i]) << shift) - blackAdu16;
    if (signal <= 0) continue;
    const int64_t scaled = (static_cast<int64_t>(signal) * gain[i] + kGainOne / 2) >> kGainBits;
    row[i] = ToDepth(static_cast<int>(std::min<int64_t>(blackAdu16 + scaled, kAdu16Top)), shift);
  }
}

void ImageCorrections::ReplaceDefects(uint16_t* row) {
  // Neighbours are the same component one pixel left and right; alpha is
  // full scale everywhere, so it never differs from its neighbours.
  std::copy(row, row + rowValues, rowCopy.begin());  // compare with the originals
  ReplaceDefectsInRow(rule, rowCopy.data(), row, geometry.components, rowValues);
}

}  // namespace qv::sim
