// The one pass a noisy frame costs: per value, its noiseless mean plus its
// noise rms times a standard normal deviate, clipped to 0 .. 65535 and cut
// to the format's depth.
//
// The rms comes as a one-byte code q standing for q * q / 2 (DecodeSigma),
// in units of ADU16 x 16 >> sigmaShift; deviates are scaled x 4096, so the
// multiply-high of rms and deviate, (rms x deviate) >> 16, is the noise in
// ADU16 (<< sigmaShift). Every kernel gives the same values to the bit.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::sim {

constexpr unsigned kSigmaCodeTop = 255;
constexpr int DecodeSigma(unsigned code) { return static_cast<int>((code * code) >> 1); }
constexpr int kSigmaCodedMax = DecodeSigma(kSigmaCodeTop);  // 32512

enum class NoiseKernel {
  Portable,  // one value at a time, any machine
  Sse2,      // two vectors of eight at a time, every x86-64
  Avx2,      // one vector of sixteen at a time, where the processor has AVX2
};

// The fastest kernel this processor runs.
NoiseKernel BestNoiseKernel();
bool Runs(NoiseKernel kernel);

// Writes `count` values to `out` with `kernel` (one that Runs()).
void AddNoise(NoiseKernel kernel, const uint16_t* mean, const uint8_t* sigmaCode,
              const int16_t* deviate, uint16_t* out, size_t count, unsigned depthShift,
              unsigned sigmaShift);

}  // namespace qv::sim
