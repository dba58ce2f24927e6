#include "host/cli/image_stats.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_HAVE_SSE2 1
#endif

namespace qv::host::cli {
namespace {

// Min, max and sum of a run of samples.
struct Partial {
  unsigned lo = ~0u;
  unsigned hi = 0;
  uint64_t sum = 0;
  void Merge(const Partial& other) {
    lo = std::min(lo, other.lo);
    hi = std::max(hi, other.hi);
    sum += other.sum;
  }
};

// `used` of every `componentsPerPixel` components, from pixel `first` on.
template <typename T>
Partial Scalar(const unsigned char* pixels, size_t first, size_t count, unsigned componentsPerPixel,
               unsigned used) {
  Partial part;
  for (size_t p = first; p < first + count; ++p) {
    const unsigned char* at = pixels + p * componentsPerPixel * sizeof(T);
    for (unsigned c = 0; c < used; ++c) {
      T value;
      std::memcpy(&value, at + c * sizeof(T), sizeof(T));  // rows need not be aligned
      part.lo = value < part.lo ? value : part.lo;
      part.hi = value > part.hi ? value : part.hi;
      part.sum += value;
    }
  }
  return part;
}

#ifdef QV_HAVE_SSE2
constexpr size_t kBlock = 16;

__m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

unsigned HorizontalMin8(__m128i v) {
  alignas(16) uint8_t lanes[kBlock];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return *std::min_element(lanes, lanes + kBlock);
}

unsigned HorizontalMax8(__m128i v) {
  alignas(16) uint8_t lanes[kBlock];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return *std::max_element(lanes, lanes + kBlock);
}

// 8-bit samples. `fill` is OR-ed in before the minimum and `keep` AND-ed in
// before the maximum and the sum, so the alpha bytes of colour pixels
// (fill 0xFF, keep 0x00) never count. Returns whole blocks only.
Partial Blocks8(const unsigned char* data, size_t blocks, __m128i fill, __m128i keep) {
  __m128i lo = _mm_set1_epi8(static_cast<char>(0xFF));
  __m128i hi = _mm_setzero_si128();
  __m128i sum = _mm_setzero_si128();
  for (size_t b = 0; b < blocks; ++b) {
    const __m128i v = Load(data + b * kBlock);
    lo = _mm_min_epu8(lo, _mm_or_si128(v, fill));
    const __m128i kept = _mm_and_si128(v, keep);
    hi = _mm_max_epu8(hi, kept);
    sum = _mm_add_epi64(sum, _mm_sad_epu8(kept, _mm_setzero_si128()));
  }
  Partial part;
  part.lo = HorizontalMin8(lo);
  part.hi = HorizontalMax8(hi);
  alignas(16) uint64_t sums[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
  part.sum = sums[0] + sums[1];
  return part;
}

// 16-bit samples, as Blocks8. SSE2 compares 16-bit lanes as signed only, so
// the values are shifted by 0x8000 (the sign bit flipped) and back.
Partial Blocks16(const unsigned char* data, size_t blocks, __m128i fill, __m128i keep) {
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i ones = _mm_set1_epi16(1);
  // madd adds pairs of shifted samples into 32-bit lanes; each addition
  // moves a lane by at most 2^16, so it is emptied into 64 bits well
  // before 2^31.
  constexpr size_t kFlushEvery = 1 << 14;
  __m128i lo = _mm_set1_epi16(0x7FFF);
  __m128i hi = _mm_set1_epi16(static_cast<short>(0x8000));
  int64_t shiftedSum = 0;
  for (size_t start = 0; start < blocks; start += kFlushEvery) {
    __m128i sum32 = _mm_setzero_si128();
    const size_t end = std::min(blocks, start + kFlushEvery);
    for (size_t b = start; b < end; ++b) {
      const __m128i v = Load(data + b * kBlock);
      lo = _mm_min_epi16(lo, _mm_xor_si128(_mm_or_si128(v, fill), flip));
      const __m128i kept = _mm_xor_si128(_mm_and_si128(v, keep), flip);
      hi = _mm_max_epi16(hi, kept);
      sum32 = _mm_add_epi32(sum32, _mm_madd_epi16(kept, ones));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum32);
    shiftedSum += int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  }
  alignas(16) int16_t los[8], his[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(los), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(his), hi);
  Partial part;
  part.lo = static_cast<unsigned>(*std::min_element(los, los + 8) + 0x8000);
  part.hi = static_cast<unsigned>(*std::max_element(his, his + 8) + 0x8000);
  // Every lane, alpha included, was shifted down by 0x8000; kept alpha
  // lanes are 0 and so add nothing once the shift is undone.
  part.sum = static_cast<uint64_t>(shiftedSum + int64_t{0x8000} * int64_t(blocks * 8));
  return part;
}
#endif

// Whole 16-byte blocks through SSE2, the rest one pixel at a time.
template <typename T>
Partial Statistics(const ImageView& image, unsigned componentsPerPixel, unsigned used) {
  const size_t pixels = size_t{image.width} * image.height;
  size_t done = 0;
  Partial part;
#ifdef QV_HAVE_SSE2
  const size_t pixelBytes = componentsPerPixel * sizeof(T);
  const size_t blocks = pixels * pixelBytes / kBlock;
  done = blocks * kBlock / pixelBytes;
  if (blocks > 0) {
    const bool colour = used < componentsPerPixel;
    __m128i fill, keep;
    if (sizeof(T) == 1) {
      fill = colour ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_setzero_si128();
      keep = colour ? _mm_set1_epi32(0x00FFFFFF) : _mm_set1_epi8(static_cast<char>(0xFF));
      part = Blocks8(image.pixels, blocks, fill, keep);
    } else {
      fill = colour ? _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0) : _mm_setzero_si128();
      keep = colour ? _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1) : _mm_set1_epi16(-1);
      part = Blocks16(image.pixels, blocks, fill, keep);
    }
  }
#endif
  part.Merge(Scalar<T>(image.pixels, done, pixels - done, componentsPerPixel, used));
  return part;
}

}  // namespace

template <typename T>
void ImageStats::Accumulate(const ImageView& image, unsigned componentsPerPixel, unsigned used) {
  const Partial part = Statistics<T>(image, componentsPerPixel, used);
  min = std::min(min, part.lo);
  max = std::max(max, part.hi);
  sum += part.sum;
  sampleCount += size_t{image.width} * image.height * used;
}

bool ImageStats::Add(const ImageView& image) {
  if (image.pixels == nullptr) return false;
  switch (image.bytesPerPixel) {
    case 1:
      Accumulate<uint8_t>(image, 1, 1);
      return true;
    case 2:
      Accumulate<uint16_t>(image, 1, 1);
      return true;
    case 4:
      Accumulate<uint8_t>(image, 4, 3);
      return true;
    case 8:
      Accumulate<uint16_t>(image, 4, 3);
      return true;
    default:
      return false;
  }
}

}  // namespace qv::host::cli
