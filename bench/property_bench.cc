/*
 * Times property access on an opened bench camera: whole read passes over every property, reads of
 * each property, and an Exposure write followed by a read. Each figure is a median, and each call
 * opens its own session on a fresh host core.
 */
#include "bench/property_bench.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "bench/camera_session.h"
#include "bench/stats.h"
#include "host/core/host_core_impl.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kValueLength = 1024;  // the host's text limit
constexpr size_t kSlowestNamed = 5;
constexpr const char* kExposureValues[] = {"12", "13"};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// Opens the device with no settings only to count its properties; when the open fails this answers
// 0 and the error is dropped.
unsigned PropertyCountOf(const BenchContext& context, const std::string& device) {
  host::HostCoreImpl core;
  std::string error;
  auto session = OpenCamera(context.module(), device, &core, {}, &error);
  return session ? session->device()->PropertyCount() : 0;
}

bool RunPropertyAccess(const BenchContext& context, const std::string& device,
                       const std::vector<std::pair<std::string, std::string>>& settings, int passes,
                       PropertyResult* result, std::string* error) {
  host::HostCoreImpl core;
  auto session = OpenCamera(context.module(), device, &core, settings, error);
  if (!session) return false;
  MM::Device* dev = session->device();
  result->device = device;
  result->properties = dev->PropertyCount();

  char value[kValueLength];
  std::vector<double> passMs;
  std::map<std::string, std::vector<double>> perProperty;
  // The loop runs one pass more than asked and records only passes from 1 on, so passes=3 gives
  // three timings per pass and per property.
  for (int p = 0; p < passes + 1; ++p) {
    const auto start = Clock::now();
    char name[kValueLength];
    for (unsigned i = 0; i < dev->PropertyCount(); ++i) {
      const auto t0 = Clock::now();
      if (!dev->PropertyNameAt(i, name) || dev->ReadProperty(name, value) != 0) {
        *error = device + ": reading property " + std::to_string(i) + " failed";
        return false;
      }
      // Per-property times are kept in microseconds, which is the milliseconds from Ms times 1e3.
      if (p > 0) perProperty[name].push_back(Ms(Clock::now() - t0) * 1e3);
    }
    if (p > 0) passMs.push_back(Ms(Clock::now() - start));  // pass 0 warms the caches
  }
  result->passMs = Median(passMs);
  for (const auto& [name, times] : perProperty) result->slowest.emplace_back(name, Median(times));
  // Sorted slowest first by median and then cut to kSlowestNamed, so at most five names are
  // reported.
  std::sort(result->slowest.begin(), result->slowest.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  if (result->slowest.size() > kSlowestNamed) result->slowest.resize(kSlowestNamed);

  std::vector<double> writeReadMs;
  for (int p = 0; p < passes; ++p) {
    const auto t0 = Clock::now();
    // Alternates between two values so that consecutive writes differ: pass 0 writes 12, pass 1
    // writes 13, and pass 2 writes 12 again.
    const int written = dev->WriteProperty("Exposure", kExposureValues[p % 2]);
    const int read = dev->ReadProperty("Exposure", value);
    writeReadMs.push_back(Ms(Clock::now() - t0));
    if (written != 0 || read != 0) {
      *error = device + ": Exposure write/read failed";
      return false;
    }
  }
  result->exposureWriteReadMs = Median(writeReadMs);
  return true;
}

}  // namespace qv::bench
