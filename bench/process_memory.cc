#include "bench/process_memory.h"

#include <cstdio>
#include <cstring>

namespace qv::bench {
namespace {

constexpr size_t kBytesPerKiB = 1024;

// The value of a "Name:   1234 kB" line of /proc/self/status, in bytes.
size_t StatusField(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  size_t kib = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      std::sscanf(line + length + 1, "%zu", &kib);
      break;
    }
  }
  std::fclose(f);
  return kib * kBytesPerKiB;
}

}  // namespace

size_t ResidentBytes() { return StatusField("VmRSS"); }
size_t PeakResidentBytes() { return StatusField("VmHWM"); }

bool ResetPeakResident() {
  // Writing 5 to clear_refs resets the peak resident size.
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

}  // namespace qv::bench
