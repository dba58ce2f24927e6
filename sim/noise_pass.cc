/*
 * Adds noise to a row of noiseless means and cuts each result to the output depth. There is a
 * portable loop and, on x86-64 GCC-compatible builds, SSE2 and AVX2 kernels. AddNoise runs the
 * chosen vector kernel over whole blocks of sixteen values; the kernel returns how many values it
 * finished, and the portable loop takes the rest. BestNoiseKernel picks a kernel once, from what
 * Runs reports. The vector kernels reach the portable loop's clipped sums through saturating
 * arithmetic instead of widening to int.
 */
#include "sim/noise_pass.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_SIM_X86_KERNELS 1
#endif

namespace qv::sim {
namespace {

void PortableValues(const uint16_t* __restrict mean, const uint8_t* __restrict code,
                    const int16_t* __restrict z, uint16_t* __restrict out, size_t count,
                    unsigned shift, unsigned sigmaShift) {
  for (size_t i = 0; i < count; ++i) {
    // DecodeSigma gives at most 32512 and a deviate is int16, so the product fits in int. The
    // arithmetic >> 16 rounds a negative product toward minus infinity, as _mm_mulhi_epi16 does.
    const int noise = (DecodeSigma(code[i]) * z[i]) >> 16;
    // Multiplying by a power of two, instead of shifting left, keeps a negative noise well defined
    // while scaling it back to ADU16.
    int v = static_cast<int>(mean[i]) + noise * (1 << sigmaShift);
    v = v < 0 ? 0 : (v > 65535 ? 65535 : v);
    // Clip first, then cut to depth: with depth 12 (shift 4), 4100 becomes 256.
    out[i] = static_cast<uint16_t>(v >> shift);
  }
}

#if defined(QV_SIM_X86_KERNELS)
// Eight values: decode the rms, multiply-high with the deviate, then a
// saturating add or subtract clips to 0 .. 65535 without widening.
inline __m128i NoisyEight(__m128i mean, __m128i code, __m128i deviate) {
  const __m128i zero = _mm_setzero_si128();
  // code * code is at most 65025, which fits an unsigned 16-bit lane. The logical shift leaves at
  // most 32512, a positive int16, so the signed multiply-high reads it correctly.
  const __m128i sigma = _mm_srli_epi16(_mm_mullo_epi16(code, code), 1);
  // Its magnitude stays below 16257, so the saturating negation below never clips.
  const __m128i noise = _mm_mulhi_epi16(sigma, deviate);
  const __m128i up = _mm_max_epi16(noise, zero);
  const __m128i down = _mm_max_epi16(_mm_subs_epi16(zero, noise), zero);
  // At most one of up and down is nonzero, so the unsigned saturating add clips at 65535 and the
  // subtract at 0, as the portable clamp does. For example, mean 65000 with noise 1000 gives
  // 65535.
  return _mm_subs_epu16(_mm_adds_epu16(mean, up), down);
}

size_t Sse2Values(const uint16_t* __restrict mean, const uint8_t* __restrict code,
                  const int16_t* __restrict z, uint16_t* __restrict out, size_t count,
                  unsigned shift) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bits = _mm_cvtsi32_si128(static_cast<int>(shift));
  size_t i = 0;
  // Only whole blocks of sixteen, since one load takes sixteen one-byte codes. For count 37 it
  // does 32 and returns 32, and the portable loop does the last 5.
  for (; i + 16 <= count; i += 16) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i));
    for (size_t half = 0; half < 2; ++half) {
      const size_t at = i + 8 * half;
      const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mean + at));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + at));
      // Zero-extends the low or high eight codes to 16-bit lanes, lined up with the eight means
      // and deviates at `at`.
      const __m128i c = half == 0 ? _mm_unpacklo_epi8(codes, zero) : _mm_unpackhi_epi8(codes, zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                       _mm_srl_epi16(NoisyEight(m, c, d), bits));
    }
  }
  return i;
}

// As NoisyEight, sixteen values (no lambdas or shared helpers: they would
// not inherit the target).
__attribute__((target("avx2"))) size_t Avx2Values(const uint16_t* __restrict mean,
                                                  const uint8_t* __restrict code,
                                                  const int16_t* __restrict z,
                                                  uint16_t* __restrict out, size_t count,
                                                  unsigned shift) {
  const __m256i zero = _mm256_setzero_si256();
  const __m128i bits = _mm_cvtsi32_si128(static_cast<int>(shift));
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i c =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(code + i)));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mean + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + i));
    const __m256i sigma = _mm256_srli_epi16(_mm256_mullo_epi16(c, c), 1);
    const __m256i noise = _mm256_mulhi_epi16(sigma, d);
    const __m256i up = _mm256_max_epi16(noise, zero);
    const __m256i down = _mm256_max_epi16(_mm256_subs_epi16(zero, noise), zero);
    const __m256i v = _mm256_subs_epu16(_mm256_adds_epu16(m, up), down);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_srl_epi16(v, bits));
  }
  return i;
}
#endif

}  // namespace

bool Runs(NoiseKernel kernel) {
  switch (kernel) {
    case NoiseKernel::Portable:
      return true;
#if defined(QV_SIM_X86_KERNELS)
    case NoiseKernel::Sse2:
      return true;
    case NoiseKernel::Avx2:
      // Checked at run time because this kernel is compiled for AVX2 whatever the build's
      // baseline; SSE2 is part of every x86-64 processor.
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return false;
  }
}

NoiseKernel BestNoiseKernel() {
  // A function-local static, so the choice is made once, on the first call.
  static const NoiseKernel best = Runs(NoiseKernel::Avx2)   ? NoiseKernel::Avx2
                                  : Runs(NoiseKernel::Sse2) ? NoiseKernel::Sse2
                                                            : NoiseKernel::Portable;
  return best;
}

void AddNoise(NoiseKernel kernel, const uint16_t* mean, const uint8_t* sigmaCode,
              const int16_t* deviate, uint16_t* out, size_t count, unsigned depthShift,
              unsigned sigmaShift) {
  size_t done = 0;
#if defined(QV_SIM_X86_KERNELS)
  // The vector kernels hold the noise in 16 bits: only unshifted rms.
  if (sigmaShift == 0 && kernel == NoiseKernel::Avx2)
    done = Avx2Values(mean, sigmaCode, deviate, out, count, depthShift);
  else if (sigmaShift == 0 && kernel == NoiseKernel::Sse2)
    done = Sse2Values(mean, sigmaCode, deviate, out, count, depthShift);
#endif
  // Finishes what the vector kernel left, or all values when none ran (done stays 0).
  PortableValues(mean + done, sigmaCode + done, deviate + done, out + done, count - done,
                 depthShift, sigmaShift);
}

}  // namespace qv::sim
