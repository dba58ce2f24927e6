// Image capture: the frame buffer refit, the trigger mode, the stream
// restart bracket, the SDK's event callback, single and sequence captures,
// and the image queries of the host camera interface.
#include <chrono>
#include <cstdint>

#include "camera/camera.h"
#include "camera/controls/operations.h"
#include "camera/controls/pixel_format.h"
#include "camera/open_sdk_cameras.h"
#include "framework/value_text.h"

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// What PullFrame answers when the buffer has no array to pull into.
constexpr int32_t kNoFrameBuffer = -1;

bool IsPending(int32_t result) { return sdk::Status::IsPullPending(result); }

// How often a snap triggers again after stream restarts dropped its trigger
// or its frame; the next such loss answers at once. A host that restarts the
// stream faster than frames come gets an error, never the whole time limit.
constexpr int kSnapRetriggers = 3;

}  // namespace

// Time limit of a single capture, in milliseconds: 2 % over the exposure
// plus four seconds, in unsigned 32-bit steps that round down.
uint32_t SnapTimeLimitMs(uint32_t exposureMicroseconds) {
  return (exposureMicroseconds / 1000) * 102 / 100 + 4000;
}

// The frame buffer follows only a size the SDK reported. A failed or
// absurd answer (a frame of 4 GiB or more) leaves it at 0 x 0, and captures
// fail with a code until a later refit succeeds: the SDK is never handed an
// array that was not fitted to the frame it will write.
void Camera::UpdateFrameBuffer() {
  if (!HasSdk()) return;
  unsigned width = 0, height = 0;
  const int32_t sized = context.sdkCamera->GetOutputSize(&width, &height);
  int format = 0;
  if (context.sdkCamera->GetOption(sdk::Option::PixelFormat, &format) < 0)
    format = sdk::Format::Raw8;
  FrameLockHold hold(frameLock);
  fittedGeometry = frameLock.Stream().geometry;
  const unsigned bytes =
      BytesPerPixelFor(ModelHas(SdkCapability::Monochrome), PixelFormatAt(format).depth);
  const uint64_t needed = uint64_t{width} * height * bytes;
  if (deliveries != 0 && frameBuffer.pixels) {
    // The host may still be copying the array of the frame being delivered.
    retiredPixels.push_back(std::move(frameBuffer.pixels));
    frameBuffer.Fit(0, 0, 0);
  }
  if (sized < 0 || needed == 0 || needed > UINT32_MAX) {
    frameBuffer.width = frameBuffer.height = 0;
    if (!frameSizeUnknown) {
      LogText("Quorvex: the SDK reports no usable output size; captures fail until it does");
    }
    frameSizeUnknown = true;
    return;
  }
  frameSizeUnknown = false;
  if (!frameBuffer.Fit(width, height, bytes)) {
    LogText("Quorvex: no memory for a frame buffer of the new size; captures fail until it fits");
  }
}

void Camera::ApplyTriggerMode(bool streaming) {
  ArmTriggerMode(streaming ? std::optional<int32_t>(context.triggerSourceIndex.load())
                           : std::nullopt);
}

void Camera::ArmTriggerMode(std::optional<int32_t> sequenceSource) {
  if (!HasSdk()) return;
  if (sequenceSource) {
    const uint32_t source = static_cast<uint32_t>(*sequenceSource);
    if (Model() != nullptr && Model()->ioLineCount != 0 && sdk::TriggerSource::IsHardware(source)) {
      context.sdkCamera->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::External);
      context.sdkCamera->IoControl(0, sdk::IoRequest::SetTriggerSource, static_cast<int>(source),
                                   nullptr);
    } else {
      context.sdkCamera->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::FreeRunning);
    }
    return;
  }
  context.sdkCamera->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software);
  const SdkModel* record = context.sdkCamera->GetModelRecord();
  if (record != nullptr && record->ioLineCount != 0) {
    context.sdkCamera->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Software,
                         nullptr);
  }
}

// A restart during a running sequence (a region change, or a change made
// through another device sharing the SDK camera) re-arms the sequence's own
// trigger mode: software-trigger mode would starve it, as nothing fires
// triggers while a sequence runs.
void Camera::RestartStream(const std::function<void()>& change) {
  if (!HasSdk()) return;
  FrameLockHold hold(frameLock);
  context.sdkCamera->StopStreaming(0);
  change();
  ++frameLock.Stream().geometry;  // every other user refits before its next pull
  UpdateFrameBuffer();
  ArmTriggerMode(shared->RunningSequenceSource());
  context.sdkCamera->StartStreaming(nullptr, nullptr, nullptr, nullptr, &Camera::OnSdkEvent,
                                    nullptr, this);
  ++frameLock.Stream().starts;
  shared->StreamingStarted(this);
  shared->StreamRestarted();  // a snap waiting on any user triggers again
}

void Camera::OnSdkEvent(unsigned event, void* context) {
  auto* camera = static_cast<Camera*>(context);
  if (camera == nullptr) return;
  try {
    // The context is looked up, never followed: a late event may name a
    // camera that has left (and may be gone).
    OpenSdkCameras::Process().Broadcast(camera, event);
  } catch (...) {
    // Nothing may unwind into the SDK's thread.
  }
}

void Camera::ReceiveSdkEvent(unsigned event) {
  if (event == sdk::Event::FrameReady) {
    {
      MutexLock hold(frameSignalLock);
      framePending = true;
    }
    frameReady.NotifyAll();
    return;
  }
  sdkEvents.Post(event);
}

void Camera::ReceiveStreamRestart() {
  {
    MutexLock hold(frameSignalLock);
    ++restartsSignalled;
  }
  frameReady.NotifyAll();
}

void Camera::DispatchSdkEvent(unsigned event) {
  if (event == sdk::Event::Exposure) controls::OnSdkExposureEvent(context);
  if (event == sdk::Event::WhiteBalance) controls::OnSdkWhiteBalanceEvent(context);
}

int32_t Camera::PullFrame() {
  // Another device on the same SDK camera restarted the stream, maybe in a
  // new geometry: refit first.
  if (fittedGeometry != frameLock.Stream().geometry) UpdateFrameBuffer();
  if (frameSizeUnknown || frameBuffer.Size() == 0 || !frameBuffer.pixels) return kNoFrameBuffer;
  return context.sdkCamera->PullFrame(0, frameBuffer.pixels.get(),
                              static_cast<int>(8 * frameBuffer.bytesPerPixel), -1, nullptr);
}

int Camera::CaptureImage() {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  if (!IsSequenceRunning()) return CaptureSingle();
  // A snap while a sequence runs takes the sequence's next frame; the
  // sequence thread must not overwrite it until the host could read it.
  return CaptureInSequence(nullptr);
}

// A stream restart (a geometry change, from any thread and through any
// device on the SDK camera) drops the SDK's pending trigger and ready frames.
// The trigger goes out under frameLock, so it belongs to one stream start; a
// snap whose stream was restarted before its frame was pulled wakes and
// triggers again in the stream now running, instead of waiting out its time
// limit for a frame that will never come.
int Camera::CaptureSingle() {
  uint64_t restartsSeen = 0;
  {
    // A frame event from before this trigger belongs to no one.
    MutexLock hold(frameSignalLock);
    framePending = false;
    restartsSeen = restartsSignalled;
  }
  uint64_t triggeredIn = 0;  // the stream start the trigger went to
  {
    FrameLockHold hold(frameLock);
    context.sdkCamera->PrepareSnap();
    context.sdkCamera->TriggerFrames(1);
    triggeredIn = frameLock.Stream().starts;
  }
  unsigned exposure = 0;
  context.sdkCamera->GetExposureTime(&exposure);
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(SnapTimeLimitMs(exposure));
  int retriggers = 0;
  for (;;) {
    {
      MutexLock hold(frameSignalLock);
      frameReady.WaitUntil(frameSignalLock, deadline, [&]() NO_THREAD_SAFETY_ANALYSIS {
        return framePending || restartsSignalled != restartsSeen;
      });
      framePending = false;
      restartsSeen = restartsSignalled;
    }
    int32_t result = 0;
    bool lost = false;
    {
      RecursiveMutexLock content(deliveryLock);
      FrameLockHold hold(frameLock);
      result = PullFrame();
      if (IsPending(result) && frameLock.Stream().starts != triggeredIn) {
        // As the first trigger, its answer is not examined: while another
        // device's sequence streams free-running, the next frame comes anyway.
        lost = ++retriggers > kSnapRetriggers;
        if (!lost) context.sdkCamera->TriggerFrames(1);
        triggeredIn = frameLock.Stream().starts;
      }
    }
    if (result >= 0) {
      ++snapCount;
      return DeviceError::Ok;
    }
    if (lost || !IsPending(result) || Clock::now() >= deadline) return DeviceError::GenericError;
  }
}

// A stop ends the capture without a frame: a sequence delivers only frames
// it newly pulled, never the previous one again.
int Camera::CaptureInSequence(PulledFrame* pulled) {
  for (;;) {
    {
      RecursiveMutexLock content(deliveryLock);
      FrameLockHold hold(frameLock);
      const int32_t result = PullFrame();
      if (result >= 0) {
        ++snapCount;
        if (pulled != nullptr) *pulled = TakeForDelivery();
        return DeviceError::Ok;
      }
      if (!IsPending(result)) return DeviceError::GenericError;
    }
    if (SequenceStopRequested()) return DeviceError::GenericError;
    {
      // StopSequence takes this lock after setting the stop, so the stop is
      // either seen here or its notification reaches the wait.
      MutexLock hold(frameSignalLock);
      frameReady.Wait(frameSignalLock, [this]() NO_THREAD_SAFETY_ANALYSIS {
        return framePending || SequenceStopRequested();
      });
      framePending = false;
    }
    if (SequenceStopRequested()) return DeviceError::GenericError;
  }
}

const unsigned char* Camera::ImagePixels() { return frameBuffer.pixels.get(); }

const unsigned char* Camera::ChannelPixels(unsigned) {
  return ChannelCount() == 1 ? ImagePixels() : nullptr;
}

const unsigned* Camera::ImagePixelsRgb32() { return nullptr; }

unsigned Camera::ComponentCount() const {
  if (Model() == nullptr) return 1;
  return ModelHas(SdkCapability::Monochrome) ? 1 : 4;
}

int Camera::ComponentName(unsigned component, char* name) {
  if (component != 0) return DeviceError::ChannelNotDefined;
  CopyToHostBuffer(name, "Grayscale");
  return DeviceError::Ok;
}

unsigned Camera::ChannelCount() const { return 1; }

int Camera::ChannelName(unsigned, char* name) {
  CopyToHostBuffer(name, "");
  return DeviceError::Ok;
}

long Camera::ImageBufferSize() const { return static_cast<long>(frameBuffer.Size()); }
unsigned Camera::ImageWidth() const { return frameBuffer.width; }
unsigned Camera::ImageHeight() const { return frameBuffer.height; }
unsigned Camera::ImageBytesPerPixel() const { return frameBuffer.bytesPerPixel; }

unsigned Camera::ImageBitDepth() const {
  unsigned bits = 8;
  if (HasSdk()) context.sdkCamera->GetRawFormat(nullptr, &bits);
  return bits;
}

double Camera::GetExposure() const {
  unsigned microseconds = 0;
  if (HasSdk()) context.sdkCamera->GetExposureTime(&microseconds);
  return microseconds / 1000.0;
}

// An exposure the SDK's unsigned microseconds cannot hold (negative, not a
// number, 4295 s or more) changes nothing: converted, it would wrap around
// to an arbitrary short exposure.
void Camera::SetExposure(double ms) {
  if (!HasSdk()) return;
  if (!(ms >= 0.0 && ms * 1000 <= double{UINT32_MAX})) {
    LogText("Quorvex: an exposure outside 0 to 4294967 ms was ignored");
    return;
  }
  using value_text::TruncateToLong;
  const double current = GetExposure();
  if (static_cast<int32_t>(TruncateToLong(current * 1000)) ==
      static_cast<int32_t>(TruncateToLong(ms * 1000))) {
    return;
  }
  context.sdkCamera->SetExposureTime(static_cast<unsigned>(TruncateToLong(ms * 1000)));
  const double value = GetExposure();
  if (HostCore* host = GetCoreCallback()) host->OnExposureChanged(this, value);
  RefreshAndNotify("Exposure");
  RefreshAndNotify("RealExposure");
}

int Camera::RunSequenceStep() {
  if (!HasSdk()) return DeviceError::CommunicationFailed;
  // deliveryLock from the pull to the end of the push: no other pull
  // overwrites the frame while the host copies it. The geometry is taken
  // under frameLock with the pull, so it is the geometry of these pixels.
  RecursiveMutexLock content(deliveryLock);
  PulledFrame frame;
  const int captured = CaptureInSequence(&frame);
  if (captured != DeviceError::Ok) return captured;
  return DeliverPulledFrame(frame);
}

int Camera::DeliverImage() {
  RecursiveMutexLock content(deliveryLock);
  PulledFrame frame;
  {
    FrameLockHold hold(frameLock);
    frame = TakeForDelivery();
  }
  return DeliverPulledFrame(frame);
}

Camera::PulledFrame Camera::TakeForDelivery() {
  ++deliveries;
  return PulledFrame{frameBuffer.pixels.get(), frameBuffer.width, frameBuffer.height,
                     frameBuffer.bytesPerPixel};
}

int Camera::DeliverPulledFrame(const PulledFrame& frame) {
  int result = DeviceError::GenericError;
  try {
    result = DeliverFrame(frame.pixels, frame.width, frame.height, frame.bytesPerPixel);
  } catch (...) {
    // A throwing host ends the run like a failed delivery.
  }
  std::vector<std::unique_ptr<uint8_t[]>> released;
  {
    FrameLockHold hold(frameLock);
    if (--deliveries == 0) released.swap(retiredPixels);
  }
  return result;
}

}  // namespace qv
