// The frame stream of a SimCamera: its thread, triggers, frame pulls, and
// the asynchronous work the camera does while it streams (auto exposure,
// white balance, correction builds).
#include <algorithm>
#include <cmath>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

constexpr unsigned kReadyQueue = 4;  // frames held for pulling; older ones are dropped
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::milliseconds(500);

namespace opt = sdk::Option;
namespace event = sdk::Event;
namespace trigger = sdk::TriggerMode;

template <typename T>
T Clamp(T v, T lo, T hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

bool SimCamera::OnStreamThread() const { return threadId_.load() == std::this_thread::get_id(); }

SimCamera::Clock::duration SimCamera::FramePeriodLocked() {
  const unsigned rows = s_.roiWidth ? s_.roiHeight : ResolutionLocked().height;
  const double readoutUs = rows * RowTimeUsLocked();
  const double exposureUs = RealExposureLocked();
  double periodUs = exposureUs + readoutUs;  // triggered: expose, then read out
  if (s_.options[opt::TriggerMode] == trigger::FreeRunning) {
    if (model_->has(SdkCapability::FrameRateControl)) {
      int tenths = 0;
      ReadOptionLocked(opt::FrameRate, &tenths);
      periodUs = std::max(exposureUs, 1e7 / std::max(tenths, 1));
    } else {
      periodUs = std::max(exposureUs, readoutUs);  // rolling: exposure overlaps readout
    }
  }
  periodUs = std::max(periodUs, 1000.0);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::micro>(periodUs));
}

void SimCamera::ProduceFrameLocked(std::vector<unsigned>* events) {
  readyFrames_ = std::min(readyFrames_ + 1, kReadyQueue);
  ++frameNumber_;
  ++framesProduced_;
  ++streamFrames_;
  for (Correction& k : s_.corrections) {
    if (k.target == 0) continue;
    if (++k.done >= k.target) {
      k.target = k.done = 0;
      k.initialised = true;
    }
  }
  if (!s_.io.empty()) ++s_.io[0][sdk::IoRequest::GetCounter];  // the counter counts frame triggers
  events->push_back(event::FrameReady);
  wake_.NotifyAll();  // PullFrame callers waiting with waitMs > 0
  if (s_.autoExposure) AutoExposureStepLocked(events);
  if (wbOncePending_) {
    wbOncePending_ = false;
    s_.wbGain = AutoWhiteBalanceGains();
    events->push_back(event::WhiteBalance);
  }
}

// Moves exposure and gain halfway (in log scale) toward the level that puts
// the mean at the target, within the limits and by the auto-exposure policy.
void SimCamera::AutoExposureStepLocked(std::vector<unsigned>* events) {
  const bool adds = (s_.options[opt::Binning] & sdk::Binning::AverageBit) == 0;
  const double signal = SignalScale(s_.exposureUs, s_.gain, BinFactorLocked(), adds) / 65536.0;
  const double measured = 255.0 * std::min(1.0, signal * pattern_.MeanLevel());
  const double target = s_.aeTarget;
  if (std::fabs(measured - target) < 2.0) return;
  double ratio = std::sqrt(std::max(target, 1.0) / std::max(measured, 1.0));
  const double expMin = model_->exposureMinUs;
  const double expMax = std::min<double>(model_->exposureMaxUs, s_.aeMaxTime * 1000.0);
  const double gainMin = model_->gainMin;
  const double gainMax = std::min<double>(model_->gainMax, s_.aeMaxGain);
  double exposure = s_.exposureUs, gain = s_.gain;
  const int policy = s_.options[opt::AutoExposurePolicy];
  auto moveExposure = [&](double r) {
    const double next = Clamp(exposure * r, expMin, std::max(expMin, expMax));
    const double left = r * exposure / next;
    exposure = next;
    return left;
  };
  auto moveGain = [&](double r) {
    const double next = Clamp(gain * r, gainMin, std::max(gainMin, gainMax));
    const double left = r * gain / next;
    gain = next;
    return left;
  };
  if (policy == sdk::ExposurePolicy::ExposureOnly) {
    moveExposure(ratio);
  } else if (policy == sdk::ExposurePolicy::GainOnly) {
    moveGain(ratio);
  } else {
    // Preferred quantity takes an increase first and gives back a decrease last.
    const bool exposureFirst = (policy == sdk::ExposurePolicy::ExposurePreferred) == (ratio > 1.0);
    if (exposureFirst)
      moveGain(moveExposure(ratio));
    else
      moveExposure(moveGain(ratio));
  }
  const unsigned newExposure = static_cast<unsigned>(exposure);
  const unsigned short newGain = static_cast<unsigned short>(gain);
  if (newExposure == s_.exposureUs && newGain == s_.gain) return;
  s_.exposureUs = newExposure;
  s_.gain = newGain;
  events->push_back(event::Exposure);
}

std::array<int, 3> SimCamera::AutoWhiteBalanceGains() const {
  // The simulated scene is lit a little warm; neutral needs less red, more blue.
  return {{-18, 0, 27}};
}

void SimCamera::WhiteBalanceStepLocked(Clock::time_point now, std::vector<unsigned>* events) {
  const int interval =
      s_.options.count(opt::WhiteBalanceInterval) ? s_.options[opt::WhiteBalanceInterval] : 0;
  if (interval == 0 || now < nextWbDue_) return;
  nextWbDue_ = now + std::chrono::milliseconds(interval);
  const std::array<int, 3> gains = AutoWhiteBalanceGains();
  if (gains == s_.wbGain) return;
  s_.wbGain = gains;
  events->push_back(event::WhiteBalance);
}

void SimCamera::StreamLoop() {
  threadId_.store(std::this_thread::get_id());
  std::vector<unsigned> events;     // raised by the camera itself
  std::vector<QueuedEvent> byHand;  // fired through the control API
  mu_.Lock();
  while (!stopRequested_) {
    const Clock::time_point now = Clock::now();
    const int mode = s_.options[opt::TriggerMode];
    const bool armed = mode == trigger::FreeRunning ||
                       (mode == trigger::Software && pendingTriggers_ > 0) ||
                       (mode == trigger::External && pendingPulses_ > 0);
    if (armed && nextFrameDue_ <= now) {
      ProduceFrameLocked(&events);
      if (mode == trigger::Software) --pendingTriggers_;
      if (mode == trigger::External) --pendingPulses_;
      nextFrameDue_ += FramePeriodLocked();
      if (nextFrameDue_ < now)
        nextFrameDue_ = now + FramePeriodLocked();  // no bursts after a stall
    }
    WhiteBalanceStepLocked(now, &events);
    byHand.swap(queuedEvents_);  // both keep their capacity: no allocation once warm
    if (!events.empty() || !byHand.empty()) {
      const SdkEventCallback callback = callback_;
      void* const context = callbackContext_;
      const uint64_t stops = stops_.load();
      mu_.Unlock();
      // A stop requested by a callback (or meanwhile) ends the batch at once,
      // also when the callback started the stream again: the rest of the
      // batch belonged to the stream that stopped.
      auto current = [&] { return stops_.load() == stops; };
      size_t delivered = 0;
      if (callback != nullptr) {
        for (unsigned e : events) {
          if (!current()) break;
          callback(e, context);
        }
        for (; delivered < byHand.size() && current(); ++delivered)
          callback(byHand[delivered].event, context);
      }
      events.clear();
      mu_.Lock();
      for (size_t i = 0; i < byHand.size(); ++i)
        ResolveEventLocked(byHand[i].ticket, i < delivered);
      byHand.clear();
      continue;
    }
    const auto awb =
        s_.options.find(opt::WhiteBalanceInterval);  // continuous white balance (colour models)
    const bool continuousWb = awb != s_.options.end() && awb->second != 0;
    Clock::time_point wakeAt = now + (s_.autoExposure || continuousWb ? kTick : kIdle);
    const int modeNow = s_.options[opt::TriggerMode];
    const bool armedNow = modeNow == trigger::FreeRunning ||
                          (modeNow == trigger::Software && pendingTriggers_ > 0) ||
                          (modeNow == trigger::External && pendingPulses_ > 0);
    if (armedNow) wakeAt = std::min(wakeAt, nextFrameDue_);
    if (continuousWb) wakeAt = std::min(wakeAt, nextWbDue_);
    const uint64_t seen = kicks_;
    wake_.WaitUntil(mu_, wakeAt, [&]() REQUIRES(mu_) { return stopRequested_ || kicks_ != seen; });
  }
  DropQueuedEventsLocked();  // fired while the thread was ending: never delivered
  mu_.Unlock();
  threadId_.store(std::thread::id());  // the id may be reused by a thread of the caller
}

void SimCamera::BeginStreamLocked(SdkEventCallback onEvent, void* eventContext) {
  streaming_ = true;
  stopRequested_ = false;
  callback_ = onEvent;
  callbackContext_ = eventContext;
  readyFrames_ = 0;
  pendingTriggers_ = pendingPulses_ = 0;
  streamFrames_ = 0;
  streamStart_ = Clock::now();
  nextFrameDue_ = streamStart_ + FramePeriodLocked();
  nextWbDue_ = streamStart_;
  pattern_.Fit(SceneWindowLocked(),
               model_->mono() ? 1 : 4);  // the scene is built once per geometry, here
  KickLocked();
}

void SimCamera::EndStreamLocked() {
  streaming_ = false;
  callback_ = nullptr;
  callbackContext_ = nullptr;
  readyFrames_ = 0;
  pendingTriggers_ = pendingPulses_ = 0;
  wbOncePending_ = false;
  DropQueuedEventsLocked();
  KickLocked();  // PullFrame and FireEvent waiters
}

void SimCamera::ResolveEventLocked(uint64_t ticket, bool delivered) {
  auto it = eventOutcomes_.find(ticket);
  if (it != eventOutcomes_.end()) it->second = delivered ? kEventDelivered : kEventDropped;
  wake_.NotifyAll();
}

void SimCamera::DropQueuedEventsLocked() {
  for (const QueuedEvent& e : queuedEvents_) ResolveEventLocked(e.ticket, false);
  queuedEvents_.clear();
}

int32_t SimCamera::StartStreaming(void* frameCallback, void* frameContext, void* reserved1,
                                  void* reserved2, SdkEventCallback onEvent, void* reserved3,
                                  void* eventContext) {
  QV_ENTER(Call("StartStreaming"), "StartStreaming", "");
  if (frameCallback != nullptr || frameContext != nullptr || reserved1 != nullptr ||
      reserved2 != nullptr || reserved3 != nullptr)
    return Status::NotImplemented;  // only the event (pull) mode is simulated
  if (OnStreamThread()) {
    // From inside the event callback, after a stop there: this thread carries
    // on as the new stream's thread once the callback returns (it cannot join
    // itself). Not when another thread is already waiting for it to end.
    qv::MutexLock lock(mu_);
    if (streaming_ || retiring_) return Status::WrongState;
    BeginStreamLocked(onEvent, eventContext);
    return Status::Ok;
  }
  qv::MutexLock start(streamMu_);
  {
    qv::MutexLock lock(mu_);
    if (streaming_) return Status::WrongState;
    retiring_ = true;
  }
  if (thread_.joinable()) thread_.join();  // left by a stop from inside the callback
  {
    qv::MutexLock lock(mu_);
    retiring_ = false;
    BeginStreamLocked(onEvent, eventContext);
  }
  thread_ = std::thread([this] { StreamLoop(); });
  return Status::Ok;
}

void SimCamera::StopStreamThread() {
  ++stops_;
  if (OnStreamThread()) {
    // Called from inside the event callback: the thread ends after the
    // callback returns, unless the callback starts the stream again; the next
    // Start/Stop/Close joins it.
    qv::MutexLock lock(mu_);
    stopRequested_ = true;
    EndStreamLocked();
    return;
  }
  qv::MutexLock stop(streamMu_);
  {
    qv::MutexLock lock(mu_);
    stopRequested_ = true;
    retiring_ = true;
    KickLocked();
  }
  if (thread_.joinable()) thread_.join();
  qv::MutexLock lock(mu_);
  retiring_ = false;
  EndStreamLocked();
}

int32_t SimCamera::StopStreaming(int flags) {
  QV_ENTER(Call("StopStreaming", flags), "StopStreaming", "");
  StopStreamThread();
  return Status::Ok;
}

int32_t SimCamera::Close() {
  QV_ENTER(Call("Close"), "Close", "");
  StopStreamThread();
  if (persistSettings_) {
    qv::MutexLock lock(mu_);
    SaveSettingsFile();
  }
  closed_.store(true);
  Simulator::Instance().CameraClosed(this);
  return Status::Ok;
}

int32_t SimCamera::TriggerFrames(unsigned short count) {
  QV_ENTER(Call("TriggerFrames", count), "TriggerFrames", "");
  qv::MutexLock lock(mu_);
  if (!streaming_ || s_.options[opt::TriggerMode] != trigger::Software) return Status::WrongState;
  if (count == 0) {
    pendingTriggers_ = 0;
    return Status::Ok;
  }
  if (pendingTriggers_ == 0) nextFrameDue_ = Clock::now() + FramePeriodLocked();
  pendingTriggers_ = std::min(pendingTriggers_ + count, 65535u);
  KickLocked();
  return Status::Ok;
}

int32_t SimCamera::PrepareSnap() {
  QV_ENTER(Call("PrepareSnap"), "PrepareSnap", "");
  qv::MutexLock lock(mu_);
  readyFrames_ = 0;  // a snap must not get a frame that was ready before it
  return Status::Ok;
}

int32_t SimCamera::PullFrame(int waitMs, void* buffer, int bitsPerPixel, int rowPitch,
                             void* frameInfo) {
  (void)frameInfo;  // its layout is not part of the simulated interface; never written
  QV_ENTER(Call("PullFrame", waitMs, bitsPerPixel, rowPitch), "PullFrame", "");
  if (buffer == nullptr) return Status::Pointer;
  const bool mono = model_->mono();
  if (mono ? (bitsPerPixel != 8 && bitsPerPixel != 16) : (bitsPerPixel != 32 && bitsPerPixel != 64))
    return Status::InvalidArgument;
  qv::MutexLock lock(mu_);
  if (!streaming_) return Status::WrongState;
  // A pixel format outside the table (a preset) cannot be rendered: fail at
  // once rather than wait, and again should one be preset while waiting.
  if (PixelFormatLocked() == nullptr) return Status::Fail;
  if (readyFrames_ == 0 && waitMs > 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    wake_.WaitUntil(mu_, deadline, [&]() REQUIRES(mu_) { return readyFrames_ > 0 || !streaming_; });
  }
  const PixelFormat* format = PixelFormatLocked();
  if (format == nullptr) return Status::Fail;
  if (readyFrames_ == 0) return Status::PullPending;
  RenderRequest req;
  const SceneWindow window = SceneWindowLocked();
  req.width = window.width;
  req.height = window.height;
  req.components = mono ? 1 : 4;
  req.bytesPerComponent = (bitsPerPixel == 16 || bitsPerPixel == 64) ? 2 : 1;
  const long packed = static_cast<long>(req.width) * req.components * req.bytesPerComponent;
  if (rowPitch > 0 && rowPitch < packed) return Status::InvalidArgument;
  req.rowPitch = rowPitch > 0 ? rowPitch : packed;
  req.depth = format->depth;
  req.scale = SignalScale(s_.exposureUs, s_.gain, BinFactorLocked(),
                          (s_.options[opt::Binning] & sdk::Binning::AverageBit) == 0);
  req.frameNumber = frameNumber_ - readyFrames_ + 1;
  req.negative = s_.negative != 0;
  for (int c = 0; c < 3; ++c) req.colourGain[c] = s_.wbGain[c];
  pattern_.Fit(window, req.components);
  pattern_.Render(req, buffer);
  --readyFrames_;
  return Status::Ok;
}

int32_t SimCamera::GetFrameStatistics(unsigned* frames, unsigned* milliseconds, unsigned* total,
                                      void* reserved1, void* reserved2) {
  (void)reserved1;
  (void)reserved2;
  QV_ENTER(Call("GetFrameStatistics"), "GetFrameStatistics", "");
  qv::MutexLock lock(mu_);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - streamStart_);
  if (frames) *frames = streaming_ ? streamFrames_ : 0;
  if (milliseconds) *milliseconds = streaming_ ? static_cast<unsigned>(elapsed.count()) : 0;
  if (total) *total = framesProduced_;
  return Status::Ok;
}

int32_t SimCamera::WhiteBalanceOnce(void* callback, void* context) {
  (void)
      callback;  // a completion callback is not simulated; Event::WhiteBalance reports the new gains
  (void)context;
  QV_ENTER(Call("WhiteBalanceOnce"), "WhiteBalanceOnce", "");
  if (model_->mono()) return Status::NotImplemented;
  qv::MutexLock lock(mu_);
  if (streaming_) {
    wbOncePending_ = true;  // measured on the next frame
  } else {
    s_.wbGain = AutoWhiteBalanceGains();
  }
  return Status::Ok;
}

// ---- control API ----

int32_t SimCamera::FireEvent(unsigned event) {
  if (OnStreamThread()) {
    SdkEventCallback callback;
    void* context;
    {
      qv::MutexLock lock(mu_);
      callback = callback_;
      context = callbackContext_;
    }
    if (callback == nullptr) return Status::WrongState;
    callback(event, context);
    return Status::Ok;
  }
  qv::MutexLock lock(mu_);
  if (!streaming_ || callback_ == nullptr) return Status::WrongState;
  const uint64_t ticket = ++eventTickets_;
  queuedEvents_.push_back({event, ticket});
  auto outcome = eventOutcomes_.emplace(ticket, kEventWaiting).first;
  KickLocked();
  // The stream thread delivers the event, or a stop drops it; either answers
  // at once. The bound only guards against a callback that never returns.
  wake_.WaitUntil(mu_, Clock::now() + std::chrono::seconds(5),
                  [&]() REQUIRES(mu_) { return outcome->second != kEventWaiting; });
  const EventOutcome result = outcome->second;
  eventOutcomes_.erase(outcome);
  if (result == kEventWaiting) {  // not delivered in time: never deliver it later
    queuedEvents_.erase(std::remove_if(queuedEvents_.begin(), queuedEvents_.end(),
                                       [&](const QueuedEvent& e) { return e.ticket == ticket; }),
                        queuedEvents_.end());
  }
  return result == kEventDelivered ? Status::Ok : Status::WrongState;
}

int32_t SimCamera::ExternalPulse(unsigned count) {
  qv::MutexLock lock(mu_);
  if (!streaming_ || s_.options[opt::TriggerMode] != trigger::External || count == 0) return 0;
  // The software source selected: pulses are ignored.
  if (!s_.io.empty() &&
      s_.io[0][sdk::IoRequest::GetTriggerSource] > sdk::TriggerSource::LastHardware) {
    return 0;
  }
  if (pendingPulses_ == 0) nextFrameDue_ = Clock::now() + FramePeriodLocked();
  pendingPulses_ += count;
  KickLocked();
  return static_cast<int32_t>(count);
}

int SimCamera::TriggerMode() {
  qv::MutexLock lock(mu_);
  return s_.options[opt::TriggerMode];
}

bool SimCamera::Streaming() {
  qv::MutexLock lock(mu_);
  return streaming_;
}

unsigned SimCamera::FramesProduced() {
  qv::MutexLock lock(mu_);
  return framesProduced_;
}

unsigned SimCamera::ReadyFrames() {
  qv::MutexLock lock(mu_);
  return readyFrames_;
}

}  // namespace qv::sim
