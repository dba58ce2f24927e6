// Property access through the host device interface: a full read pass over
// every property of a camera (PropertyNameAt, ReadProperty, each of which
// runs the property's Refresh against the SDK), and a write-then-read of
// "Exposure".
//
// Contract: medians over `passes` repetitions; the slowest properties of one
// timed pass are named, to point a profile at them. False with a one-line
// error when a read or write fails.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/bench_context.h"
#include "host/core/device_session.h"

namespace qv::bench {

struct PropertyResult {
  std::string device;
  unsigned properties = 0;
  double passMs = 0.0;               // every property read once
  double exposureWriteReadMs = 0.0;  // WriteProperty("Exposure") then ReadProperty
  std::vector<std::pair<std::string, double>> slowest;  // name, median µs, slowest first
};

// Number of properties of an initialised device, or 0 when it cannot open.
unsigned PropertyCountOf(const BenchContext& context, const std::string& device);

bool RunPropertyAccess(const BenchContext& context, const std::string& device,
                       const std::vector<std::pair<std::string, std::string>>& settings, int passes,
                       PropertyResult* result, std::string* error);

}  // namespace qv::bench
