// A camera's own clock: what it stamps its frames with. Real camera clocks
// start from their own zero and run a little fast or slow; this one is the
// rig's clock (RigMicros) seen through a fixed offset and a drift.
//
// Thread safety: a value; no shared state.
#pragma once

#include <cmath>
#include <cstdint>

#include "sim/pulse_train.h"

namespace qv::sim {

struct CameraClock {
  int64_t offsetUs = 0;  // the camera's reading when the rig's clock reads 0
  double driftPpm = 0;   // > 0: the camera's clock runs fast

  // The camera's reading, in microseconds, at rig time t.
  int64_t MicrosAt(RigClock::time_point t) const {
    const int64_t rig = RigMicros(t);
    return offsetUs + rig + std::llround(static_cast<double>(rig) * driftPpm * 1e-6);
  }
};

}  // namespace qv::sim
