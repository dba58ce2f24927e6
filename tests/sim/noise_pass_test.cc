// The vector kernels of the noise pass give the portable kernel's values to
// the bit: lane order of the rms codes, clipping at both ends, the depth
// shift, the tail after the last full vector, and a shifted rms (which the
// vector kernels hand to the portable one).
#include "sim/noise_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace qv::sim {
namespace {

TEST(NoisePass, EveryKernelGivesThePortableValues) {
  constexpr size_t kCount = 16 * 37 + 13;  // a tail after the last vector
  std::mt19937 random(5);
  std::vector<uint16_t> mean(kCount);
  std::vector<uint8_t> code(kCount);
  std::vector<int16_t> deviate(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    // Means across the range, near both ends too; every code; deviates up
    // to the table's clip at 7.9 x 4096, so that some values clip.
    mean[i] = static_cast<uint16_t>(i % 5 == 0 ? (i % 2 ? 65500 : 30) : random() % 65536);
    code[i] = static_cast<uint8_t>(random() % (kSigmaCodeTop + 1));
    deviate[i] = static_cast<int16_t>(static_cast<int>(random() % 64717) - 32358);
  }
  for (unsigned depthShift : {0u, 4u, 8u}) {
    for (unsigned sigmaShift : {0u, 2u}) {
      std::vector<uint16_t> expected(kCount), got(kCount);
      AddNoise(NoiseKernel::Portable, mean.data(), code.data(), deviate.data(), expected.data(),
               kCount, depthShift, sigmaShift);
      for (NoiseKernel kernel : {NoiseKernel::Sse2, NoiseKernel::Avx2}) {
        if (!Runs(kernel)) continue;
        SCOPED_TRACE(::testing::Message()
                     << "kernel " << static_cast<int>(kernel) << ", depth shift " << depthShift
                     << ", rms shift " << sigmaShift);
        std::fill(got.begin(), got.end(), 0xDEAD);
        AddNoise(kernel, mean.data(), code.data(), deviate.data(), got.data(), kCount, depthShift,
                 sigmaShift);
        EXPECT_EQ(got, expected);
      }
    }
  }
  // Clipping happened, at both ends.
  std::vector<uint16_t> out(kCount);
  AddNoise(NoiseKernel::Portable, mean.data(), code.data(), deviate.data(), out.data(), kCount, 0,
           0);
  EXPECT_NE(std::count(out.begin(), out.end(), 0), 0);
  EXPECT_NE(std::count(out.begin(), out.end(), 65535), 0);
}

}  // namespace
}  // namespace qv::sim
