// The rig's trigger bus: one pulse generator whose pulses reach every camera
// at once, as one TTL line from a controller fans out to several cameras.
// A camera takes a pulse when it is in external-trigger mode with a trigger
// source listening to the bus line, after its own "IO: Trigger Delay".
//
// Started from the configuration ("triggerBus") or the control API
// (QvSimTriggerBus); the cameras read the train from here on their stream
// threads (see SimCamera::PulseStepLocked).
//
// Thread safety: every function may be called from any thread. The bus lock
// is a leaf: nothing is called while it is held, so a camera may read the
// bus under its own lock, and the Simulator under its lock.
#pragma once

#include <cstdint>

#include "base/mutex.h"
#include "sim/pulse_train.h"

namespace qv::sim {

class TriggerBus {
 public:
  static TriggerBus& Instance();

  // Starts the generator now (pulse 1 at once), numbered from 1 again:
  // rateHz pulses per second on `line`, `limit` pulses in all (0: until
  // stopped). rateHz 0 stops it.
  void Start(double rateHz, unsigned line, uint64_t limit) EXCLUDES(mu);
  // No pulse after now; the pulses fired stay counted.
  void Stop() EXCLUDES(mu);
  PulseTrain Train() EXCLUDES(mu);
  // Pulses fired since the last start.
  uint64_t Pulses() EXCLUDES(mu);

 private:
  TriggerBus() = default;
  qv::Mutex mu;
  PulseTrain train GUARDED_BY(mu);
};

}  // namespace qv::sim
