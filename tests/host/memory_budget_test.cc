// The default image buffer follows the machine's memory: a writer that falls
// behind for a while on a busy machine borrows from it instead of losing
// frames.
#include "host/core/memory_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace qv::host {
namespace {

size_t MemAvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  size_t kib = 0;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return 0;
}

TEST(MemoryBudget, TheDefaultBufferIsHalfTheAvailableMemoryAndNeverLessThanBefore) {
  const size_t available = MemAvailableBytes();
  ASSERT_GT(available, 0u) << "/proc/meminfo has no MemAvailable";
  const size_t buffer = DefaultImageBufferBytes();
  EXPECT_GE(buffer, kMinimumDefaultBufferBytes);
  // Memory comes and goes between the two readings: within a tenth.
  EXPECT_NEAR(static_cast<double>(buffer), std::max<double>(kMinimumDefaultBufferBytes, available / 2.0),
              available / 10.0);
}

// The README's colour example (50 frames of the 3840 x 2160 camera, 4 bytes
// a pixel) fits whole in the default buffer on a machine with the memory for
// it, so however slow the writer, no frame of it is lost.
TEST(MemoryBudget, TheReadmeColourSequenceFitsWholeWhereTheMemoryAllows) {
  const size_t frameBytes = size_t{3840} * 2160 * 4;
  const size_t example = 50 * frameBytes;
  if (MemAvailableBytes() < 2 * example + (size_t{1} << 30)) {
    GTEST_SKIP() << "this machine has too little memory available for the check";
  }
  EXPECT_GE(DefaultImageBufferBytes(), example);
}

}  // namespace
}  // namespace qv::host
