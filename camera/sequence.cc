// Sequence acquisition: start, stop and the stop-aware wake-up of a capture
// that waits for a frame. The run itself is the framework's sequence thread.
#include "camera/camera.h"
#include "camera/controls/operations.h"

namespace qv {

namespace {

constexpr long kContinuousCount = 9223372036854775807L;

}  // namespace

bool Camera::SequenceStopRequested() { return sequenceThread->IsStopped(); }

void Camera::WakeCapture() {
  { MutexLock hold(frameSignalLock); }
  frameReady.NotifyAll();
}

int Camera::StartSequence(long count, double intervalMs, bool stopOnOverflow) {
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  HostCore* host = GetCoreCallback();
  if (host == nullptr) return DeviceError::NoCallback;
  if (Model() != nullptr && Model()->ioLineCount != 0) {
    context.triggerSourceIndex = controls::TriggerSourceIndex(context);
  }
  ApplyTriggerMode(true);
  if (IsSequenceRunning()) return DeviceError::CameraBusy;
  int result = host->PrepareForAcquisition(this);
  if (result != DeviceError::Ok) return result;
  // The overflow flag is stored before the thread starts, so the first
  // image already sees it.
  try {
    return StartSequenceRun(count, intervalMs, stopOnOverflow);
  } catch (...) {
    // No thread could be started: nothing runs.
    sequenceThread->RequestStop();
    LogText("Quorvex: the sequence thread could not be started");
    return DeviceError::GenericError;
  }
}

int Camera::StartContinuousSequence(double intervalMs) {
  return StartSequence(kContinuousCount, intervalMs, false);
}

int Camera::StopSequence() {
  WakeCapture();
  if (!sequenceThread->IsStopped()) {
    sequenceThread->RequestStop();
    // A capture that went back to waiting before the stop was set is woken
    // here, also when no frame will ever come (external trigger, no pulse).
    WakeCapture();
  }
  // Also reclaims a run that ended by itself, whose thread may still be in
  // OnSequenceEnd: no sequence thread outlives this call.
  sequenceThread->Join();
  WakeCapture();
  if (HasSdk() && !sdk::TriggerSource::IsHardware(context.triggerSourceIndex.load())) {
    // Under frameLock, so a stream restart in progress cannot re-arm the
    // sequence's mode after this; and not while another device sharing the
    // SDK camera runs a sequence in that mode.
    FrameLockHold hold(frameLock);
    if (!shared->RunningSequenceSource()) ApplyTriggerMode(false);
  }
  return DeviceError::Ok;
}

}  // namespace qv
