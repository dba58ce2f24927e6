// The frame stream of a SimCamera: its thread, triggers, frame pulls, and
// the asynchronous work the camera does while it streams (auto exposure,
// white balance, correction builds).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/camera_enter.h"
#include "sim/pixel_ranges.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

// The noise cache follows the sensor temperature in these steps (the dark
// current changes by 6 % per step): a cooling sensor rebuilds it a few times
// a second, a settled one never.
constexpr double kTemperatureStepC = 0.5;
// Read noise multipliers of the readout settings.
constexpr double kLowNoiseFactor = 0.6;
constexpr double kIntegrateThenReadFactor = 0.85;
constexpr double kSpeedNoisePerStep = 0.25;  // faster readout, more read noise
constexpr double kHighConversionGain = 4.0, kMidConversionGain = 2.0;
constexpr double kHighConversionNoise = 0.5;
constexpr uint64_t kFrameSeedMix = 0xD1B54A32D192ED03ull;
constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::milliseconds(500);
// Option::DefectThresholds: two halves of 16 bits, each 0-100.
constexpr uint32_t kHalfMask = 0xFFFFu;
constexpr unsigned kHalfBits = 16;
constexpr uint32_t kPercentMax = 100;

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
  if (!pacing_) return Clock::duration::zero();  // every frame as soon as it is made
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

ExposureConditions SimCamera::ExposureLocked() {
  ExposureConditions x;
  x.exposureS = RealExposureLocked() / 1e6;
  x.gainPercent = s_.gain;
  double noise = sensor_.readNoiseE * (1.0 + kSpeedNoisePerStep * s_.speed);
  auto option = [&](unsigned o) REQUIRES(mu_) {
    auto it = s_.options.find(o);
    return it == s_.options.end() ? 0 : it->second;
  };
  if (option(opt::LowNoise) != 0) noise *= kLowNoiseFactor;
  if (option(opt::ReadoutMode) != 0) noise *= kIntegrateThenReadFactor;
  const int cds = option(opt::CorrelatedDoubleSampling);
  if (cds > 0) noise /= std::sqrt(1.0 + cds);  // more samples per pixel average the noise
  if (model_->has(SdkCapability::ConversionGain)) {
    const int level = option(opt::ConversionGain);
    x.conversionFactor = level == 1 ? kHighConversionGain : level == 2 ? kMidConversionGain : 1.0;
    if (level == 1) noise *= kHighConversionNoise;
  }
  x.readNoiseE = noise;
  UpdateThermalLocked();
  x.temperatureC = std::round(temperature_ / 10.0 / kTemperatureStepC) * kTemperatureStepC;
  x.binFactor = BinFactorLocked();
  x.binAdds = (s_.options[opt::Binning] & sdk::Binning::AverageBit) == 0;
  return x;
}

SimCamera::FrameJob SimCamera::PrepareFrameLocked() {
  FrameJob job;
  job.layout.window = SceneWindowLocked();
  job.layout.orientation = OrientationLocked();
  job.layout.components = model_->mono() ? 1 : 4;
  job.layout.scene = scene_;
  const auto shutter = s_.options.find(opt::MechanicalShutter);
  if (model_->mechanicalShutter && shutter != s_.options.end() && shutter->second != 0)
    job.layout.scene = SceneChoice{SceneKind::Dark, nullptr};  // the shutter is closed
  job.layout.sensorSeed = seed_;
  FrameParams& p = job.params;
  const PixelFormat* format = PixelFormatLocked();
  p.depth = format != nullptr ? format->depth : 8;  // pulls fail for a format outside the table
  p.noise = noise_;
  p.exposure = ExposureLocked();
  p.scale = SignalScale(s_.exposureUs, s_.gain, p.exposure.binFactor, p.exposure.binAdds);
  p.negative = s_.negative != 0;
  for (int c = 0; c < 3; ++c) p.colourGain[c] = s_.wbGain[c];
  if (!model_->mono()) {
    p.colour.hue = s_.hue;
    p.colour.saturation = s_.saturation;
    p.colour.brightness = s_.brightness;
    p.colour.contrast = s_.contrast;
    p.colour.gamma = s_.gamma;
    auto option = [&](unsigned o) REQUIRES(mu_) {
      auto it = s_.options.find(o);
      return it == s_.options.end() ? 0 : it->second;
    };
    p.colour.denoise = option(opt::Denoise);
    p.colour.sharpening = option(opt::Sharpening) & sdk::Sharpening::ValueMask;
  }
  job.corrections = CorrectionJobLocked();
  p.frameNumber = frameNumber_ + 1;
  SplitMix64 mix{seed_ ^ (uint64_t{p.frameNumber} * kFrameSeedMix)};
  p.noiseSeed = mix.Next();
  // A slot that holds no ready frame (there are more slots than ready frames).
  for (unsigned slot = 0; slot < slots_.size(); ++slot) {
    bool used = false;
    for (unsigned i = 0; i < readyFrames_; ++i) used = used || ready_[i] == slot;
    if (!used) {
      job.slot = slot;
      break;
    }
  }
  return job;
}

CorrectionJob SimCamera::CorrectionJobLocked() {
  CorrectionJob c;
  for (unsigned kind = 0; kind < kCorrectionKinds; ++kind) {
    const Correction& k = s_.corrections[kind];
    c.kinds[kind].apply = k.enabled && k.initialised;
    // The noiseless picture has no fixed pattern to remove.
    if (kind == kFixedPattern && !noise_) c.kinds[kind].apply = false;
    c.kinds[kind].buildTarget = k.target;
    c.kinds[kind].build = k.build;
  }
  // Nor hot or dead pixels to find: the noiseless picture stays exact, and
  // fast (benchmarks of the module's own path run on it).
  const auto defects = s_.options.find(opt::DefectThresholds);
  if (noise_ && defects != s_.options.end()) {
    const auto word = static_cast<uint32_t>(defects->second);
    c.hotPercent = std::min(word & kHalfMask, kPercentMax);
    c.deadPercent = std::min(word >> kHalfBits, kPercentMax);
  }
  c.blackAdu16 = noise_ ? sensor_.blackLevelAdu16 : 0.0;  // the noiseless picture has none
  return c;
}

void SimCamera::RenderFrame(const FrameJob& job) {
  pattern_.Fit(job.layout, sensor_);
  FrameSlot& slot = slots_[job.slot];
  slot.values.resize(pattern_.Values());  // allocates only when the geometry grows
  slot.width = job.layout.width();
  slot.height = job.layout.height();
  slot.components = job.layout.components;
  slot.depth = job.params.depth;
  // The corrections work on each row as it is made, before the overlay.
  const bool corrected = corrections_.Begin(job.corrections, pattern_, job.params.depth);
  pattern_.Produce(job.params, slot.values.data(), corrected ? &corrections_ : nullptr);
  if (corrected) corrections_.End(pattern_);
  pattern_.PaintOverlay(job.params, slot.values.data());
}

void SimCamera::PublishFrameLocked(const FrameJob& job, std::vector<unsigned>* events) {
  if (readyFrames_ == kReadyQueue) {  // the oldest ready frame is dropped
    std::copy(ready_.begin() + 1, ready_.end(), ready_.begin());
    --readyFrames_;
  }
  ready_[readyFrames_++] = job.slot;
  sceneMean_ = pattern_.MeanLevel();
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
  const double measured = 255.0 * std::min(1.0, signal * sceneMean_);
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
      // The frame is made without the lock; a stop meanwhile discards it.
      const FrameJob job = PrepareFrameLocked();
      const uint64_t stops = stops_.load();
      mu_.Unlock();
      RenderFrame(job);
      mu_.Lock();
      if (stopRequested_ || stops != stops_.load()) continue;
      PublishFrameLocked(job, &events);
      const int modeNow = s_.options[opt::TriggerMode];
      if (modeNow == trigger::Software && pendingTriggers_ > 0) --pendingTriggers_;
      if (modeNow == trigger::External && pendingPulses_ > 0) --pendingPulses_;
      nextFrameDue_ += FramePeriodLocked();
      const Clock::time_point after = Clock::now();
      if (nextFrameDue_ < after)
        nextFrameDue_ = after + FramePeriodLocked();  // no bursts after a stall
    }
    PulseGeneratorStepLocked(Clock::now());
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
    if (pulseRateHz_ > 0) wakeAt = std::min(wakeAt, nextPulse_);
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
  nextPulse_ = streamStart_;
  sensorBusyUntil_ = streamStart_;
  KickLocked();
}

void SimCamera::ReleaseFrameSlotsLocked() {
  for (FrameSlot& slot : slots_) {
    UninitialisedVector<uint16_t>().swap(slot.values);
    slot.width = slot.height = 0;
  }
  corrections_.Release();
}

size_t SimCamera::FrameSlotBytesLocked() const {
  size_t bytes = 0;
  for (const FrameSlot& slot : slots_) bytes += slot.values.capacity() * sizeof(uint16_t);
  return bytes;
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
    const FrameJob job = PrepareFrameLocked();
    pattern_.Fit(job.layout, sensor_);  // this thread owns the pattern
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
    // The scene is built here, once per geometry, before the thread that
    // owns the pattern from now on starts.
    const FrameJob job = PrepareFrameLocked();
    pattern_.Fit(job.layout, sensor_);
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
  {
    qv::MutexLock lock(mu_);
    if (persistSettings_) SaveSettingsFile();
    // The object outlives its close (a late call is answered, not a crash),
    // its frames need not: a host that opens and closes cameras for days
    // would otherwise keep every closed camera's frame slots.
    ReleaseFrameSlotsLocked();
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
  const bool wide = bitsPerPixel == 16 || bitsPerPixel == 64;
  unsigned width = 0, height = 0;
  OutputSizeLocked(&width, &height);
  const unsigned components = mono ? 1 : 4;
  const long packed = static_cast<long>(width) * components * (wide ? 2 : 1);
  if (rowPitch > 0 && rowPitch < packed) return Status::InvalidArgument;
  const unsigned slot = ready_[0];
  const FrameSlot& frame = slots_[slot];
  if (frame.width != width || frame.height != height || frame.components != components)
    return Status::Fail;  // cannot happen: the geometry is fixed while streaming
  CopyFrameLocked(slot, format->depth, buffer, wide ? 16 : 8, rowPitch > 0 ? rowPitch : packed);
  std::copy(ready_.begin() + 1, ready_.end(), ready_.begin());
  --readyFrames_;
  return Status::Ok;
}

void SimCamera::CopyFrameLocked(unsigned slot, unsigned depth, void* buffer, int bitsPerComponent,
                                long rowPitch) {
  const FrameSlot& frame = slots_[slot];
  const size_t rowValues = static_cast<size_t>(frame.width) * frame.components;
  auto* out = static_cast<unsigned char*>(buffer);
  const uint16_t* in = frame.values.data();
  // 8 bits keep the top 8 of the frame's depth; 16 bits are the depth of the
  // format now (a format changed after the frame was made is followed).
  const unsigned target = bitsPerComponent == 8 ? 8u : std::min(depth, 16u);
  const int shift = static_cast<int>(frame.depth) - static_cast<int>(target);
  const size_t rowBytes = rowValues * static_cast<size_t>(bitsPerComponent / 8);
  NoteRead(in, rowValues * frame.height * sizeof(uint16_t));
  for (unsigned y = 0; y < frame.height; ++y, in += rowValues) {
    unsigned char* row = out + static_cast<size_t>(y) * rowPitch;
    NoteWrite(row, rowBytes);
    ConvertRow(in, row, rowValues, bitsPerComponent, shift);
  }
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

void SimCamera::PulseGeneratorStepLocked(Clock::time_point now) {
  if (pulseRateHz_ <= 0 || !streaming_) return;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / pulseRateHz_));
  if (nextPulse_ + 4 * period < now) nextPulse_ = now;  // no bursts after a stall
  while (nextPulse_ <= now) {
    AcceptPulseLocked(pulseLine_, nextPulse_);
    nextPulse_ += period;
  }
}

void SimCamera::AcceptPulseLocked(unsigned line, Clock::time_point now) {
  if (s_.options[opt::TriggerMode] != trigger::External || s_.io.empty()) return;
  const int source = s_.io[0][sdk::IoRequest::GetTriggerSource];
  // The opto-isolated input is line 0, GPIO0 and GPIO1 the lines after the
  // output line; the counter and PWM sources follow any line.
  const bool fromLine = (source == sdk::TriggerSource::OptoIsolatedInput && line == 0) ||
                        (source == sdk::TriggerSource::Gpio0 && line == 2) ||
                        (source == sdk::TriggerSource::Gpio1 && line == 3) ||
                        source == sdk::TriggerSource::Counter || source == sdk::TriggerSource::Pwm;
  if (!fromLine) return;
  if (now < sensorBusyUntil_ || pendingPulses_ > 0) {
    ++missedPulses_;  // still exposing or reading out the last one
    return;
  }
  const auto delay = std::chrono::microseconds(s_.io[0][sdk::IoRequest::GetTriggerDelay]);
  nextFrameDue_ = now + delay + FramePeriodLocked();
  sensorBusyUntil_ = nextFrameDue_;
  ++pendingPulses_;
  KickLocked();
}

int32_t SimCamera::SetTriggerGenerator(double rateHz, unsigned line) {
  if (!(rateHz >= 0) || line >= model_->record.ioLineCount) return Status::InvalidArgument;
  qv::MutexLock lock(mu_);
  pulseRateHz_ = rateHz;
  pulseLine_ = line;
  nextPulse_ = Clock::now();
  KickLocked();
  return Status::Ok;
}

void SimCamera::SetScene(const SceneChoice& scene) {
  qv::MutexLock lock(mu_);
  scene_ = scene;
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
