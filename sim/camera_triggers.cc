// The triggers of a SimCamera: software triggers, hardware pulses on an
// input line, and the pulse trains that feed the lines: the camera's own
// generator and the rig's trigger bus.
#include <algorithm>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"
#include "sim/trigger_bus.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;
namespace trigger = sdk::TriggerMode;

// Pulses a stream thread takes in one step after it was held up; the rest
// of a longer stall is skipped, so a stall never turns into a flood of frames.
constexpr uint64_t kMostPulsesPerStep = 64;

}  // namespace

int32_t SimCamera::TriggerFrames(unsigned short count) {
  QV_ENTER(Call("TriggerFrames", count), "TriggerFrames", "");
  qv::MutexLock lock(mu);
  if (!streaming || settings.options[opt::TriggerMode] != trigger::Software)
    return Status::WrongState;
  if (count == 0) {
    pendingTriggers = 0;
    return Status::Ok;
  }
  if (pendingTriggers == 0) nextFrameDue = Clock::now() + FramePeriodLocked();
  pendingTriggers = std::min(pendingTriggers + count, 65535u);
  KickLocked();
  return Status::Ok;
}

int32_t SimCamera::ExternalPulse(unsigned count) {
  qv::MutexLock lock(mu);
  if (!streaming || settings.options[opt::TriggerMode] != trigger::External || count == 0) return 0;
  // The software source selected: pulses are ignored.
  if (!settings.io.empty() &&
      settings.io[0][sdk::IoRequest::GetTriggerSource] > sdk::TriggerSource::LastHardware) {
    return 0;
  }
  if (pendingPulses == 0) nextFrameDue = Clock::now() + FramePeriodLocked();
  pendingPulses += count;
  KickLocked();
  return static_cast<int32_t>(count);
}

void SimCamera::PulseStepLocked(Clock::time_point now) {
  if (!streaming) return;
  FollowTrainLocked(ownTrain, &ownCursor, now);
  FollowTrainLocked(TriggerBus::Instance().Train(), &busCursor, now);
}

void SimCamera::FollowTrainLocked(const PulseTrain& train, TrainCursor* cursor,
                                  Clock::time_point now) {
  if (cursor->generation != train.generation) {
    // A train started anew: its pulses from this stream's start on are ours.
    cursor->generation = train.generation;
    cursor->seen = train.FiredBy(streamStart - Clock::duration(1));
  }
  const uint64_t fired = train.FiredBy(now);
  if (fired > cursor->seen + kMostPulsesPerStep) cursor->seen = fired - kMostPulsesPerStep;
  for (uint64_t k = cursor->seen + 1; k <= fired; ++k)
    AcceptPulseLocked(train.line, train.PulseTime(k), k);
  cursor->seen = std::max(cursor->seen, fired);
}

bool SimCamera::NextTrainPulseLocked(Clock::time_point* when) {
  bool any = false;
  auto consider = [&](const PulseTrain& train, const TrainCursor& cursor) {
    const uint64_t next = cursor.generation == train.generation ? cursor.seen + 1 : 1;
    if (!train.Comes(next)) return;
    const Clock::time_point t = train.PulseTime(next);
    *when = any ? std::min(*when, t) : t;
    any = true;
  };
  consider(ownTrain, ownCursor);
  consider(TriggerBus::Instance().Train(), busCursor);
  return any;
}

void SimCamera::AcceptPulseLocked(unsigned line, Clock::time_point pulseTime, uint64_t number) {
  if (settings.options[opt::TriggerMode] != trigger::External || settings.io.empty()) return;
  const int source = settings.io[0][sdk::IoRequest::GetTriggerSource];
  // The opto-isolated input is line 0, GPIO0 and GPIO1 the lines after the
  // output line; the counter and PWM sources follow any line.
  const bool fromLine = (source == sdk::TriggerSource::OptoIsolatedInput && line == 0) ||
                        (source == sdk::TriggerSource::Gpio0 && line == 2) ||
                        (source == sdk::TriggerSource::Gpio1 && line == 3) ||
                        source == sdk::TriggerSource::Counter || source == sdk::TriggerSource::Pwm;
  if (!fromLine) return;
  // Judged on the pulse's own time, not on when this thread got to it: a
  // camera misses a pulse because its sensor is busy, never because the
  // machine is.
  if (pulseTime < sensorBusyUntil || acceptedCount == acceptedPulses.size()) {
    ++missedPulses;  // still exposing or reading out the last one
    return;
  }
  const auto delay = std::chrono::microseconds(settings.io[0][sdk::IoRequest::GetTriggerDelay]);
  AcceptedPulse& pulse = acceptedPulses[acceptedCount++];
  pulse.number = number;
  pulse.time = pulseTime;
  pulse.exposureStart = pulseTime + delay;
  pulse.readyAt = pulse.exposureStart + FramePeriodLocked();
  sensorBusyUntil = pulse.readyAt;
  KickLocked();
}

void SimCamera::DropAcceptedPulseLocked() {
  if (acceptedCount == 0) return;
  std::copy(acceptedPulses.begin() + 1, acceptedPulses.begin() + acceptedCount,
            acceptedPulses.begin());
  --acceptedCount;
}

int32_t SimCamera::SetTriggerGenerator(double rateHz, unsigned line) {
  if (!(rateHz >= 0) || line >= modelInfo->record.ioLineCount) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  ownTrain = StartedTrain(rateHz, line, 0, Clock::now(), ownTrain.generation);
  KickLocked();
  return Status::Ok;
}

}  // namespace qv::sim
