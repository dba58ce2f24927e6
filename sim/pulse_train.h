// A pulse train: the schedule of a pulse generator on one trigger line, and
// the rig's clock its pulses are timed by.
//
// Pulse k (numbered from 1) comes at start + (k - 1) / rateHz; a train stops
// after `limit` pulses (0: no limit) and fires nothing at or after `stoppedAt`.
// A train is a plain value: it computes which pulses have come by a moment
// instead of counting them as they pass, so every reader (each camera's
// stream thread) sees the same numbers and times, however late it looks.
// `generation` changes whenever the train is started again, so a reader can
// tell a new train (numbered from 1 again) from the one it followed.
//
// Thread safety: a value; no shared state.
#pragma once

#include <chrono>
#include <cstdint>

namespace qv::sim {

using RigClock = std::chrono::steady_clock;

// The rig's clock in microseconds: the time a pulse is stamped with, the
// same for every camera of the process (counted from the library's load).
int64_t RigMicros(RigClock::time_point t);

struct PulseTrain {
  double rateHz = 0;  // 0: no train
  unsigned line = 0;  // the input line the pulses arrive on
  RigClock::time_point start;
  uint64_t limit = 0;  // pulses in all; 0: until stopped
  RigClock::time_point stoppedAt = RigClock::time_point::max();
  uint64_t generation = 0;

  bool defined() const { return rateHz > 0; }
  // The time of pulse k (k >= 1).
  RigClock::time_point PulseTime(uint64_t k) const;
  // How many pulses came at or before t.
  uint64_t FiredBy(RigClock::time_point t) const;
  // True when pulse k will come (within the limit, before the stop).
  bool Comes(uint64_t k) const;
};

// A train of `rateHz` on `line` starting at `now` with pulse 1, numbered anew.
PulseTrain StartedTrain(double rateHz, unsigned line, uint64_t limit, RigClock::time_point now,
                        uint64_t previousGeneration);

}  // namespace qv::sim
