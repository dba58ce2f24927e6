/*
 * Holds the one shared pulse train under a leaf mutex. Start replaces it, passing on the previous
 * train's generation. Stopping only moves stoppedAt back to now, never forward, so the pulses
 * already fired stay counted.
 */
#include "sim/trigger_bus.h"

namespace qv::sim {

TriggerBus& TriggerBus::Instance() {
  static TriggerBus* bus = new TriggerBus();  // never destroyed: stream threads may outlive exit
  return *bus;
}

void TriggerBus::Start(double rateHz, unsigned line, uint64_t limit) {
  qv::MutexLock lock(mu);
  const RigClock::time_point now = RigClock::now();
  if (rateHz <= 0) {
    if (train.stoppedAt > now) train.stoppedAt = now;
    return;
  }
  train = StartedTrain(rateHz, line, limit, now, train.generation);
}

void TriggerBus::Stop() { Start(0, 0, 0); }

PulseTrain TriggerBus::Train() {
  qv::MutexLock lock(mu);
  return train;
}

uint64_t TriggerBus::Pulses() {
  qv::MutexLock lock(mu);
  return train.FiredBy(RigClock::now());
}

}  // namespace qv::sim
