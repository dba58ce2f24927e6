// Small statistics over repeated measurements. The machine is shared with
// other builds, so every figure is the median of several repetitions.
#pragma once

#include <algorithm>
#include <vector>

namespace qv::bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

inline double Ratio(double numerator, double denominator) {
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

}  // namespace qv::bench
