#include "sim/pulse_train.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {
namespace {

// The rig clock's zero: when the library was loaded.
const RigClock::time_point kRigEpoch = RigClock::now();

// Pulses from start up to and including t, ignoring the limit and the stop.
uint64_t ScheduledBy(const PulseTrain& train, RigClock::time_point t) {
  if (!train.defined() || t < train.start) return 0;
  const double elapsedS = std::chrono::duration<double>(t - train.start).count();
  // The estimate may be one off either way after rounding; PulseTime decides.
  uint64_t n = static_cast<uint64_t>(std::floor(elapsedS * train.rateHz)) + 1;
  while (n > 0 && train.PulseTime(n) > t) --n;
  while (train.PulseTime(n + 1) <= t) ++n;
  return n;
}

}  // namespace

int64_t RigMicros(RigClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t - kRigEpoch).count();
}

RigClock::time_point PulseTrain::PulseTime(uint64_t k) const {
  const double offsetNs = std::round(static_cast<double>(k - 1) * 1e9 / rateHz);
  return start + std::chrono::duration_cast<RigClock::duration>(
                     std::chrono::nanoseconds(static_cast<int64_t>(offsetNs)));
}

uint64_t PulseTrain::FiredBy(RigClock::time_point t) const {
  uint64_t n = ScheduledBy(*this, t);
  if (stoppedAt != RigClock::time_point::max() && stoppedAt <= t)
    n = std::min(n, ScheduledBy(*this, stoppedAt - RigClock::duration(1)));
  if (limit > 0) n = std::min(n, limit);
  return n;
}

bool PulseTrain::Comes(uint64_t k) const {
  if (!defined() || k == 0 || (limit > 0 && k > limit)) return false;
  return stoppedAt == RigClock::time_point::max() || PulseTime(k) < stoppedAt;
}

PulseTrain StartedTrain(double rateHz, unsigned line, uint64_t limit, RigClock::time_point now,
                        uint64_t previousGeneration) {
  PulseTrain train;
  train.rateHz = rateHz;
  train.line = line;
  train.start = now;
  train.limit = limit;
  train.generation = previousGeneration + 1;
  return train;
}

}  // namespace qv::sim
