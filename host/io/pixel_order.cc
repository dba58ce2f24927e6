/*
 * Copies runs of camera pixels from B, G, R, A component order into R, G, B, A, into R, G, B, or
 * into three separate planes, at 8 or 16 bits per component. Each interleaved converter first runs
 * a vector path over whole 16-byte blocks when built for x86 SSE. The alpha-dropping converters
 * also need the CPU to report SSSE3. The converter then hands the remaining pixels, counted from
 * the number of pixels the vector path did, to a scalar template loop. The plane converters use
 * only the scalar loop.
 */
#include "host/io/pixel_order.h"

#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
// SSE2 is taken as present wherever this is set; the SSSE3 byte shuffle is compiled per function
// and chosen only after the run-time check in HaveSsse3.
#define QV_HAVE_SSE 1
#endif

namespace qv::host {
namespace {

constexpr size_t kBlock = 16;  // bytes per vector

template <typename T>
void SwapScalar(const uint8_t* from, uint8_t* to, size_t pixels) {
  // Each pixel is copied whole into a local array before it is written, so unaligned input works
  // and from == to does not corrupt the pixel.
  for (size_t p = 0; p < pixels; ++p) {
    T bgra[4];
    std::memcpy(bgra, from + p * sizeof bgra, sizeof bgra);
    const T rgba[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
    std::memcpy(to + p * sizeof rgba, rgba, sizeof rgba);
  }
}

template <typename T>
void DropAlphaScalar(const uint8_t* from, uint8_t* to, size_t pixels) {
  // Output advances three components per pixel while input advances four; alpha is read but never
  // written.
  for (size_t p = 0; p < pixels; ++p) {
    T bgra[4];
    std::memcpy(bgra, from + p * sizeof bgra, sizeof bgra);
    const T rgb[3] = {bgra[2], bgra[1], bgra[0]};
    std::memcpy(to + p * sizeof rgb, rgb, sizeof rgb);
  }
}

// The order the camera stores its components in, read the way files want them.
constexpr size_t kRed = 2, kGreen = 1, kBlue = 0;

template <typename T>
void ToPlanesScalar(const uint8_t* from, uint8_t* to, size_t pixels, size_t planeStride) {
  // Plane k starts k * planeStride components after `to`: with planeStride 100 and 16-bit
  // components, green begins 200 bytes in and blue 400.
  T* red = reinterpret_cast<T*>(to);
  T* green = red + planeStride;
  T* blue = green + planeStride;
  for (size_t p = 0; p < pixels; ++p) {
    T bgra[4];
    std::memcpy(bgra, from + p * sizeof bgra, sizeof bgra);
    red[p] = bgra[kRed];
    green[p] = bgra[kGreen];
    blue[p] = bgra[kBlue];
  }
}

#ifdef QV_HAVE_SSE
bool HaveSsse3() {
  // Queried once, on the first call; the function-local static is initialised thread-safely and
  // reused from then on.
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// Runs `shuffle` over every whole 16-byte block of pixels (same size in and
// out); the rest is left to the scalar tail. Returns the pixels done.
template <typename Shuffle>
size_t Blocks(const uint8_t* from, uint8_t* to, size_t pixels, size_t pixelBytes, Shuffle shuffle) {
  // Gives 4 pixels per block at 8 bits and 2 at 16 bits. With 10 8-bit pixels, blocks start at
  // pixels 0 and 4, and 8 is returned, leaving 2 for the scalar tail.
  const size_t perBlock = kBlock / pixelBytes;
  size_t p = 0;
  for (; p + perBlock <= pixels; p += perBlock) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + p * pixelBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + p * pixelBytes), shuffle(in));
  }
  return p;
}

// Four (8-bit) or two (16-bit) pixels per block, through one byte shuffle;
// the 16-byte store runs 4 bytes past the block's output, so a block is
// done only while that stays inside `to`.
__attribute__((target("ssse3"))) size_t DropAlphaSsse3(const uint8_t* from, uint8_t* to,
                                                       size_t pixels, size_t pixelBytes,
                                                       __m128i order) {
  const size_t perBlock = kBlock / pixelBytes;
  // Three quarters of the input bytes: 3 out per 8-bit pixel and 6 per 16-bit pixel, so each block
  // yields 12 useful bytes.
  const size_t outPixelBytes = pixelBytes / 4 * 3;
  const size_t outEnd = pixels * outPixelBytes;
  size_t p = 0;
  // Example: 8 pixels of 8 bits give outEnd 24. The block at pixel 0 stores bytes 0 to 15, but the
  // one at pixel 4 would store 12 to 27, past 24, so 4 is returned and the scalar tail does the
  // last 4.
  for (; p + perBlock <= pixels && p * outPixelBytes + kBlock <= outEnd; p += perBlock) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + p * pixelBytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + p * outPixelBytes),
                     _mm_shuffle_epi8(in, order));
  }
  return p;
}

size_t Rgb8Ssse3(const uint8_t* from, uint8_t* to, size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  return DropAlphaSsse3(from, to, pixels, 4, order);
}

size_t Rgb16Ssse3(const uint8_t* from, uint8_t* to, size_t pixels) {
  const __m128i order = _mm_setr_epi8(4, 5, 2, 3, 0, 1, 12, 13, 10, 11, 8, 9, -1, -1, -1, -1);
  return DropAlphaSsse3(from, to, pixels, 8, order);
}
#endif

}  // namespace

void BgraToRgba8(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t done = 0;
#ifdef QV_HAVE_SSE
  // Per 32-bit pixel: keep G and A, move R down and B up.
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  // Each 32-bit lane holds B in its low byte and A in its high byte on little-endian x86. Bytes
  // 10, 20, 30, 40 form lane 0x281E140A and come out as 30, 20, 10, 40.
  done = Blocks(from, to, pixels, 4, [&](__m128i v) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 16), low);
    const __m128i b = _mm_slli_epi32(_mm_and_si128(v, low), 16);
    return _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(r, b));
  });
#endif
  // Starts where the vector path stopped; without SSE, done stays 0 and this loop converts every
  // pixel.
  SwapScalar<uint8_t>(from + done * 4, to + done * 4, pixels - done);
}

void BgraToRgba16(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t done = 0;
#ifdef QV_HAVE_SSE
  done = Blocks(from, to, pixels, 8, [](__m128i v) {
    // _MM_SHUFFLE(3, 0, 1, 2) puts word 2 first and word 0 third within each four-word half, which
    // swaps one pixel's B and R. The low and high halves are the block's two pixels.
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 1, 2));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(3, 0, 1, 2));
  });
#endif
  SwapScalar<uint16_t>(from + done * 8, to + done * 8, pixels - done);
}

void BgraToRgb8(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t done = 0;
#ifdef QV_HAVE_SSE
  // Without SSSE3, done stays 0 and the whole run goes through the scalar loop.
  if (HaveSsse3()) done = Rgb8Ssse3(from, to, pixels);
#endif
  // The output offset steps 3 bytes per pixel against the input's 4.
  DropAlphaScalar<uint8_t>(from + done * 4, to + done * 3, pixels - done);
}

void BgraToRgb16(const uint8_t* from, uint8_t* to, size_t pixels) {
  size_t done = 0;
#ifdef QV_HAVE_SSE
  if (HaveSsse3()) done = Rgb16Ssse3(from, to, pixels);
#endif
  DropAlphaScalar<uint16_t>(from + done * 8, to + done * 6, pixels - done);
}

void BgraToRgbPlanes8(const uint8_t* from, uint8_t* to, size_t pixels, size_t planeStride) {
  ToPlanesScalar<uint8_t>(from, to, pixels, planeStride);
}

// No vector path here: each component is written separately into its plane.
void BgraToRgbPlanes16(const uint8_t* from, uint8_t* to, size_t pixels, size_t planeStride) {
  ToPlanesScalar<uint16_t>(from, to, pixels, planeStride);
}

}  // namespace qv::host
