// The triggers of a SimCamera: software triggers, hardware pulses on an
// input line, and the pulse generator that feeds the line.
#include <algorithm>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

namespace opt = sdk::Option;
namespace trigger = sdk::TriggerMode;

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

void SimCamera::PulseGeneratorStepLocked(Clock::time_point now) {
  if (pulseRateHz <= 0 || !streaming) return;
  const auto period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / pulseRateHz));
  if (nextPulse + 4 * period < now) nextPulse = now;  // no bursts after a stall
  while (nextPulse <= now) {
    AcceptPulseLocked(pulseLine, nextPulse);
    nextPulse += period;
  }
}

void SimCamera::AcceptPulseLocked(unsigned line, Clock::time_point now) {
  if (settings.options[opt::TriggerMode] != trigger::External || settings.io.empty()) return;
  const int source = settings.io[0][sdk::IoRequest::GetTriggerSource];
  // The opto-isolated input is line 0, GPIO0 and GPIO1 the lines after the
  // output line; the counter and PWM sources follow any line.
  const bool fromLine = (source == sdk::TriggerSource::OptoIsolatedInput && line == 0) ||
                        (source == sdk::TriggerSource::Gpio0 && line == 2) ||
                        (source == sdk::TriggerSource::Gpio1 && line == 3) ||
                        source == sdk::TriggerSource::Counter || source == sdk::TriggerSource::Pwm;
  if (!fromLine) return;
  if (now < sensorBusyUntil || pendingPulses > 0) {
    ++missedPulses;  // still exposing or reading out the last one
    return;
  }
  const auto delay = std::chrono::microseconds(settings.io[0][sdk::IoRequest::GetTriggerDelay]);
  nextFrameDue = now + delay + FramePeriodLocked();
  sensorBusyUntil = nextFrameDue;
  ++pendingPulses;
  KickLocked();
}

int32_t SimCamera::SetTriggerGenerator(double rateHz, unsigned line) {
  if (!(rateHz >= 0) || line >= modelInfo->record.ioLineCount) return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  pulseRateHz = rateHz;
  pulseLine = line;
  nextPulse = Clock::now();
  KickLocked();
  return Status::Ok;
}

}  // namespace qv::sim
