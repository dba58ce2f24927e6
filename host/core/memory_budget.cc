#include "host/core/memory_budget.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace qv::host {

namespace {

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
size_t AvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  size_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return 0;
}

}  // namespace

size_t DefaultImageBufferBytes() {
  return std::max(kMinimumDefaultBufferBytes, AvailableMemoryBytes() / 2);
}

}  // namespace qv::host
