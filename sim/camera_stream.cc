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
// current changes by 6 % per step), and at most once per interval: each step
// rebuilds the cached picture (about 50 ms for a 5-megapixel frame), and a
// cooler pulling a sensor down from ambient crosses several steps a second,
// which cost a free-running camera 40 % of its frames while it settled. A
// settled sensor never rebuilds it; an exposure longer than the interval
// follows every step.
constexpr double kTemperatureStepC = 0.5;
constexpr auto kPictureTemperatureInterval = std::chrono::seconds(2);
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

bool SimCamera::OnStreamThread() const { return threadId.load() == std::this_thread::get_id(); }

SimCamera::Clock::duration SimCamera::FramePeriodLocked() {
  if (!pacing) return Clock::duration::zero();  // every frame as soon as it is made
  const unsigned rows = settings.roiWidth ? settings.roiHeight : ResolutionLocked().height;
  const double readoutUs = rows * RowTimeUsLocked();
  const double exposureUs = RealExposureLocked();
  double periodUs = exposureUs + readoutUs;  // triggered: expose, then read out
  if (settings.options[opt::TriggerMode] == trigger::FreeRunning) {
    if (modelInfo->has(SdkCapability::FrameRateControl)) {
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
  x.gainPercent = settings.gain;
  double readNoise = sensor.readNoiseE * (1.0 + kSpeedNoisePerStep * settings.speed);
  auto option = [&](unsigned o) REQUIRES(mu) {
    auto it = settings.options.find(o);
    return it == settings.options.end() ? 0 : it->second;
  };
  if (option(opt::LowNoise) != 0) readNoise *= kLowNoiseFactor;
  if (option(opt::ReadoutMode) != 0) readNoise *= kIntegrateThenReadFactor;
  const int cds = option(opt::CorrelatedDoubleSampling);
  if (cds > 0) readNoise /= std::sqrt(1.0 + cds);  // more samples per pixel average the noise
  if (modelInfo->has(SdkCapability::ConversionGain)) {
    const int level = option(opt::ConversionGain);
    x.conversionFactor = level == 1 ? kHighConversionGain : level == 2 ? kMidConversionGain : 1.0;
    if (level == 1) readNoise *= kHighConversionNoise;
  }
  x.readNoiseE = readNoise;
  UpdateThermalLocked();
  x.temperatureC = PictureTemperatureLocked();
  x.binFactor = BinFactorLocked();
  x.binAdds = (settings.options[opt::Binning] & sdk::Binning::AverageBit) == 0;
  return x;
}

double SimCamera::PictureTemperatureLocked() {
  const double stepped = std::round(temperature / 10.0 / kTemperatureStepC) * kTemperatureStepC;
  const Clock::time_point now = Clock::now();
  if (pictureTemperatureStale || (stepped != pictureTemperatureC &&
                                  now - pictureTemperatureAt >= kPictureTemperatureInterval)) {
    pictureTemperatureC = stepped;
    pictureTemperatureAt = now;
    pictureTemperatureStale = false;
  }
  return pictureTemperatureC;
}

SimCamera::FrameJob SimCamera::PrepareFrameLocked() {
  FrameJob job;
  job.layout.window = SceneWindowLocked();
  job.layout.orientation = OrientationLocked();
  job.layout.components = modelInfo->mono() ? 1 : 4;
  job.layout.scene = scene;
  const auto shutter = settings.options.find(opt::MechanicalShutter);
  if (modelInfo->mechanicalShutter && shutter != settings.options.end() && shutter->second != 0)
    job.layout.scene = SceneChoice{SceneKind::Dark, nullptr};  // the shutter is closed
  job.layout.sensorSeed = seed;
  FrameParams& p = job.params;
  const PixelFormat* format = PixelFormatLocked();
  p.depth = format != nullptr ? format->depth : 8;  // pulls fail for a format outside the table
  p.noise = noise;
  p.exposure = ExposureLocked();
  p.scale =
      SignalScale(settings.exposureUs, settings.gain, p.exposure.binFactor, p.exposure.binAdds);
  p.negative = settings.negative != 0;
  for (int c = 0; c < 3; ++c) p.colourGain[c] = settings.wbGain[c];
  if (!modelInfo->mono()) {
    p.colour.hue = settings.hue;
    p.colour.saturation = settings.saturation;
    p.colour.brightness = settings.brightness;
    p.colour.contrast = settings.contrast;
    p.colour.gamma = settings.gamma;
    auto option = [&](unsigned o) REQUIRES(mu) {
      auto it = settings.options.find(o);
      return it == settings.options.end() ? 0 : it->second;
    };
    p.colour.denoise = option(opt::Denoise);
    p.colour.sharpening = option(opt::Sharpening) & sdk::Sharpening::ValueMask;
  }
  job.corrections = CorrectionJobLocked(p.exposure);
  p.frameNumber = frameNumber + 1;
  SplitMix64 mix{seed ^ (uint64_t{p.frameNumber} * kFrameSeedMix)};
  p.noiseSeed = mix.Next();
  // A slot that holds no ready frame (there are more slots than ready frames).
  for (unsigned slot = 0; slot < slots.size(); ++slot) {
    bool used = false;
    for (unsigned i = 0; i < readyFrames; ++i) used = used || ready[i] == slot;
    if (!used) {
      job.slot = slot;
      break;
    }
  }
  return job;
}

CorrectionJob SimCamera::CorrectionJobLocked(const ExposureConditions& exposure) {
  CorrectionJob c;
  for (unsigned kind = 0; kind < kCorrectionKinds; ++kind) {
    const Correction& k = settings.corrections[kind];
    c.kinds[kind].apply = k.enabled && k.initialised;
    // The noiseless picture has no fixed pattern to remove.
    if (kind == kFixedPattern && !noise) c.kinds[kind].apply = false;
    c.kinds[kind].buildTarget = k.target;
    c.kinds[kind].build = k.build;
  }
  // Nor hot or dead pixels to find: the noiseless picture stays exact, and
  // fast (benchmarks of the module's own path run on it).
  const auto defects = settings.options.find(opt::DefectThresholds);
  if (noise && defects != settings.options.end()) {
    const auto word = static_cast<uint32_t>(defects->second);
    c.hotPercent = std::min(word & kHalfMask, kPercentMax);
    c.deadPercent = std::min(word >> kHalfBits, kPercentMax);
  }
  c.blackAdu16 = noise ? sensor.blackLevelAdu16 : 0.0;  // the noiseless picture has none
  if (noise) {
    // How far an ordinary dark value strays from a neighbour: both carry a
    // column offset and dark noise (read noise, dark current), white-balanced.
    const double dark = Respond(sensor, exposure, 0.0, 1.0, true).sigmaAdu16;
    double balance = 1.0;
    if (!modelInfo->mono())
      for (int gain : settings.wbGain) balance = std::max(balance, (256.0 + gain) / 256.0);
    c.darkSpreadAdu16 = std::sqrt(2.0) * std::hypot(sensor.columnOffsetAdu16, dark) * balance;
  }
  return c;
}

void SimCamera::RenderFrame(const FrameJob& job) {
  pattern.Fit(job.layout, sensor);
  FrameSlot& slot = slots[job.slot];
  slot.values.resize(pattern.Values());  // allocates only when the geometry grows
  slot.width = job.layout.width();
  slot.height = job.layout.height();
  slot.components = job.layout.components;
  slot.depth = job.params.depth;
  // The corrections work on each row as it is made, before the overlay.
  const bool corrected = imageCorrections.Begin(job.corrections, pattern, job.params.depth);
  pattern.Produce(job.params, slot.values.data(), corrected ? &imageCorrections : nullptr);
  if (corrected) imageCorrections.End(pattern);
  pattern.PaintOverlay(job.params, slot.values.data());
}

void SimCamera::PublishFrameLocked(const FrameJob& job, std::vector<unsigned>* events) {
  if (readyFrames == kReadyQueue) {  // the oldest ready frame is dropped
    std::copy(ready.begin() + 1, ready.end(), ready.begin());
    --readyFrames;
  }
  ready[readyFrames++] = job.slot;
  sceneMean = pattern.MeanLevel();
  ++frameNumber;
  ++framesProduced;
  ++streamFrames;
  for (Correction& k : settings.corrections) {
    if (k.target == 0) continue;
    if (++k.done >= k.target) {
      k.target = k.done = 0;
      k.initialised = true;
    }
  }
  if (!settings.io.empty())
    ++settings.io[0][sdk::IoRequest::GetCounter];  // the counter counts frame triggers
  events->push_back(event::FrameReady);
  wake.NotifyAll();  // PullFrame callers waiting with waitMs > 0
  if (settings.autoExposure) AutoExposureStepLocked(events);
  if (wbOncePending) {
    wbOncePending = false;
    settings.wbGain = AutoWhiteBalanceGains();
    events->push_back(event::WhiteBalance);
  }
}

// Moves exposure and gain halfway (in log scale) toward the level that puts
// the mean at the target, within the limits and by the auto-exposure policy.
void SimCamera::AutoExposureStepLocked(std::vector<unsigned>* events) {
  const bool adds = (settings.options[opt::Binning] & sdk::Binning::AverageBit) == 0;
  const double signal =
      SignalScale(settings.exposureUs, settings.gain, BinFactorLocked(), adds) / 65536.0;
  const double measured = 255.0 * std::min(1.0, signal * sceneMean);
  const double target = settings.aeTarget;
  if (std::fabs(measured - target) < 2.0) return;
  double ratio = std::sqrt(std::max(target, 1.0) / std::max(measured, 1.0));
  const double expMin = modelInfo->exposureMinUs;
  const double expMax = std::min<double>(modelInfo->exposureMaxUs, settings.aeMaxTime * 1000.0);
  const double gainMin = modelInfo->gainMin;
  const double gainMax = std::min<double>(modelInfo->gainMax, settings.aeMaxGain);
  double exposure = settings.exposureUs, gain = settings.gain;
  const int policy = settings.options[opt::AutoExposurePolicy];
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
  if (newExposure == settings.exposureUs && newGain == settings.gain) return;
  settings.exposureUs = newExposure;
  settings.gain = newGain;
  events->push_back(event::Exposure);
}

std::array<int, 3> SimCamera::AutoWhiteBalanceGains() const {
  // The simulated scene is lit a little warm; neutral needs less red, more blue.
  return {{-18, 0, 27}};
}

void SimCamera::WhiteBalanceStepLocked(Clock::time_point now, std::vector<unsigned>* events) {
  const int interval = settings.options.count(opt::WhiteBalanceInterval)
                           ? settings.options[opt::WhiteBalanceInterval]
                           : 0;
  if (interval == 0 || now < nextWbDue) return;
  nextWbDue = now + std::chrono::milliseconds(interval);
  const std::array<int, 3> gains = AutoWhiteBalanceGains();
  if (gains == settings.wbGain) return;
  settings.wbGain = gains;
  events->push_back(event::WhiteBalance);
}

void SimCamera::StreamLoop() {
  threadId.store(std::this_thread::get_id());
  std::vector<unsigned> events;     // raised by the camera itself
  std::vector<QueuedEvent> byHand;  // fired through the control API
  mu.Lock();
  while (!stopRequested) {
    const Clock::time_point now = Clock::now();
    const int mode = settings.options[opt::TriggerMode];
    const bool armed = mode == trigger::FreeRunning ||
                       (mode == trigger::Software && pendingTriggers > 0) ||
                       (mode == trigger::External && pendingPulses > 0);
    if (armed && nextFrameDue <= now) {
      // The frame is made without the lock; a stop meanwhile discards it.
      const FrameJob job = PrepareFrameLocked();
      const uint64_t stopsSeen = stops.load();
      mu.Unlock();
      RenderFrame(job);
      mu.Lock();
      if (stopRequested || stopsSeen != stops.load()) continue;
      PublishFrameLocked(job, &events);
      const int modeNow = settings.options[opt::TriggerMode];
      if (modeNow == trigger::Software && pendingTriggers > 0) --pendingTriggers;
      if (modeNow == trigger::External && pendingPulses > 0) --pendingPulses;
      nextFrameDue += FramePeriodLocked();
      const Clock::time_point after = Clock::now();
      if (nextFrameDue < after)
        nextFrameDue = after + FramePeriodLocked();  // no bursts after a stall
    }
    PulseGeneratorStepLocked(Clock::now());
    WhiteBalanceStepLocked(now, &events);
    byHand.swap(queuedEvents);  // both keep their capacity: no allocation once warm
    if (!events.empty() || !byHand.empty()) {
      const SdkEventCallback eventCallback = callback;
      void* const context = callbackContext;
      const uint64_t stopsSeen = stops.load();
      mu.Unlock();
      // A stop requested by a callback (or meanwhile) ends the batch at once,
      // also when the callback started the stream again: the rest of the
      // batch belonged to the stream that stopped.
      auto current = [&] { return stops.load() == stopsSeen; };
      size_t delivered = 0;
      if (eventCallback != nullptr) {
        for (unsigned e : events) {
          if (!current()) break;
          eventCallback(e, context);
        }
        for (; delivered < byHand.size() && current(); ++delivered)
          eventCallback(byHand[delivered].event, context);
      }
      events.clear();
      mu.Lock();
      for (size_t i = 0; i < byHand.size(); ++i)
        ResolveEventLocked(byHand[i].ticket, i < delivered);
      byHand.clear();
      continue;
    }
    const auto awb = settings.options.find(
        opt::WhiteBalanceInterval);  // continuous white balance (colour models)
    const bool continuousWb = awb != settings.options.end() && awb->second != 0;
    Clock::time_point wakeAt = now + (settings.autoExposure || continuousWb ? kTick : kIdle);
    const int modeNow = settings.options[opt::TriggerMode];
    const bool armedNow = modeNow == trigger::FreeRunning ||
                          (modeNow == trigger::Software && pendingTriggers > 0) ||
                          (modeNow == trigger::External && pendingPulses > 0);
    if (armedNow) wakeAt = std::min(wakeAt, nextFrameDue);
    if (continuousWb) wakeAt = std::min(wakeAt, nextWbDue);
    if (pulseRateHz > 0) wakeAt = std::min(wakeAt, nextPulse);
    const uint64_t seen = kicks;
    wake.WaitUntil(mu, wakeAt, [&]() REQUIRES(mu) { return stopRequested || kicks != seen; });
  }
  DropQueuedEventsLocked();  // fired while the thread was ending: never delivered
  mu.Unlock();
  threadId.store(std::thread::id());  // the id may be reused by a thread of the caller
}

void SimCamera::BeginStreamLocked(SdkEventCallback onEvent, void* eventContext) {
  streaming = true;
  stopRequested = false;
  callback = onEvent;
  callbackContext = eventContext;
  readyFrames = 0;
  pendingTriggers = pendingPulses = 0;
  streamFrames = 0;
  streamStart = Clock::now();
  nextFrameDue = streamStart + FramePeriodLocked();
  nextWbDue = streamStart;
  nextPulse = streamStart;
  sensorBusyUntil = streamStart;
  KickLocked();
}

void SimCamera::ReleaseFrameSlotsLocked() {
  for (FrameSlot& slot : slots) {
    UninitialisedVector<uint16_t>().swap(slot.values);
    slot.width = slot.height = 0;
  }
  imageCorrections.Release();
}

size_t SimCamera::FrameSlotBytesLocked() const {
  size_t bytes = 0;
  for (const FrameSlot& slot : slots) bytes += slot.values.capacity() * sizeof(uint16_t);
  return bytes;
}

void SimCamera::EndStreamLocked() {
  streaming = false;
  callback = nullptr;
  callbackContext = nullptr;
  readyFrames = 0;
  pendingTriggers = pendingPulses = 0;
  wbOncePending = false;
  DropQueuedEventsLocked();
  KickLocked();  // PullFrame and FireEvent waiters
}

void SimCamera::ResolveEventLocked(uint64_t ticket, bool delivered) {
  auto it = eventOutcomes.find(ticket);
  if (it != eventOutcomes.end()) it->second = delivered ? kEventDelivered : kEventDropped;
  wake.NotifyAll();
}

void SimCamera::DropQueuedEventsLocked() {
  for (const QueuedEvent& e : queuedEvents) ResolveEventLocked(e.ticket, false);
  queuedEvents.clear();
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
    qv::MutexLock lock(mu);
    if (streaming || retiring) return Status::WrongState;
    BeginStreamLocked(onEvent, eventContext);
    const FrameJob job = PrepareFrameLocked();
    pattern.Fit(job.layout, sensor);  // this thread owns the pattern
    return Status::Ok;
  }
  qv::MutexLock start(streamMu);
  {
    qv::MutexLock lock(mu);
    if (streaming) return Status::WrongState;
    retiring = true;
  }
  if (thread.joinable()) thread.join();  // left by a stop from inside the callback
  {
    qv::MutexLock lock(mu);
    retiring = false;
    BeginStreamLocked(onEvent, eventContext);
    // The scene is built here, once per geometry, before the thread that
    // owns the pattern from now on starts.
    const FrameJob job = PrepareFrameLocked();
    pattern.Fit(job.layout, sensor);
  }
  thread = std::thread([this] { StreamLoop(); });
  return Status::Ok;
}

void SimCamera::StopStreamThread() {
  ++stops;
  if (OnStreamThread()) {
    // Called from inside the event callback: the thread ends after the
    // callback returns, unless the callback starts the stream again; the next
    // Start/Stop/Close joins it.
    qv::MutexLock lock(mu);
    stopRequested = true;
    EndStreamLocked();
    return;
  }
  qv::MutexLock stop(streamMu);
  {
    qv::MutexLock lock(mu);
    stopRequested = true;
    retiring = true;
    KickLocked();
  }
  if (thread.joinable()) thread.join();
  qv::MutexLock lock(mu);
  retiring = false;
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
    qv::MutexLock lock(mu);
    if (persistSettings) SaveSettingsFile();
    // The object outlives its close (a late call is answered, not a crash),
    // its frames need not: a host that opens and closes cameras for days
    // would otherwise keep every closed camera's frame slots.
    ReleaseFrameSlotsLocked();
  }
  closedFlag.store(true);
  Simulator::Instance().CameraClosed(this);
  return Status::Ok;
}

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

int32_t SimCamera::PrepareSnap() {
  QV_ENTER(Call("PrepareSnap"), "PrepareSnap", "");
  qv::MutexLock lock(mu);
  readyFrames = 0;  // a snap must not get a frame that was ready before it
  return Status::Ok;
}

int32_t SimCamera::PullFrame(int waitMs, void* buffer, int bitsPerPixel, int rowPitch,
                             void* frameInfo) {
  (void)frameInfo;  // its layout is not part of the simulated interface; never written
  QV_ENTER(Call("PullFrame", waitMs, bitsPerPixel, rowPitch), "PullFrame", "");
  if (buffer == nullptr) return Status::Pointer;
  const bool mono = modelInfo->mono();
  if (mono ? (bitsPerPixel != 8 && bitsPerPixel != 16) : (bitsPerPixel != 32 && bitsPerPixel != 64))
    return Status::InvalidArgument;
  qv::MutexLock lock(mu);
  if (!streaming) return Status::WrongState;
  // A pixel format outside the table (a preset) cannot be rendered: fail at
  // once rather than wait, and again should one be preset while waiting.
  if (PixelFormatLocked() == nullptr) return Status::Fail;
  if (readyFrames == 0 && waitMs > 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    wake.WaitUntil(mu, deadline, [&]() REQUIRES(mu) { return readyFrames > 0 || !streaming; });
  }
  const PixelFormat* format = PixelFormatLocked();
  if (format == nullptr) return Status::Fail;
  if (readyFrames == 0) return Status::PullPending;
  const bool wide = bitsPerPixel == 16 || bitsPerPixel == 64;
  unsigned width = 0, height = 0;
  OutputSizeLocked(&width, &height);
  const unsigned components = mono ? 1 : 4;
  const long packed = static_cast<long>(width) * components * (wide ? 2 : 1);
  if (rowPitch > 0 && rowPitch < packed) return Status::InvalidArgument;
  const unsigned slot = ready[0];
  const FrameSlot& frame = slots[slot];
  if (frame.width != width || frame.height != height || frame.components != components)
    return Status::Fail;  // cannot happen: the geometry is fixed while streaming
  CopyFrameLocked(slot, format->depth, buffer, wide ? 16 : 8, rowPitch > 0 ? rowPitch : packed);
  std::copy(ready.begin() + 1, ready.end(), ready.begin());
  --readyFrames;
  return Status::Ok;
}

void SimCamera::CopyFrameLocked(unsigned slot, unsigned depth, void* buffer, int bitsPerComponent,
                                long rowPitch) {
  const FrameSlot& frame = slots[slot];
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
  qv::MutexLock lock(mu);
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - streamStart);
  if (frames) *frames = streaming ? streamFrames : 0;
  if (milliseconds) *milliseconds = streaming ? static_cast<unsigned>(elapsed.count()) : 0;
  if (total) *total = framesProduced;
  return Status::Ok;
}

int32_t SimCamera::WhiteBalanceOnce(void* completionCallback, void* completionContext) {
  (void)
      completionCallback;  // a completion callback is not simulated; Event::WhiteBalance reports the new gains
  (void)completionContext;
  QV_ENTER(Call("WhiteBalanceOnce"), "WhiteBalanceOnce", "");
  if (modelInfo->mono()) return Status::NotImplemented;
  qv::MutexLock lock(mu);
  if (streaming) {
    wbOncePending = true;  // measured on the next frame
  } else {
    settings.wbGain = AutoWhiteBalanceGains();
  }
  return Status::Ok;
}

// ---- control API ----

int32_t SimCamera::FireEvent(unsigned event) {
  if (OnStreamThread()) {
    SdkEventCallback eventCallback;
    void* context;
    {
      qv::MutexLock lock(mu);
      eventCallback = callback;
      context = callbackContext;
    }
    if (eventCallback == nullptr) return Status::WrongState;
    eventCallback(event, context);
    return Status::Ok;
  }
  qv::MutexLock lock(mu);
  if (!streaming || callback == nullptr) return Status::WrongState;
  const uint64_t ticket = ++eventTickets;
  queuedEvents.push_back({event, ticket});
  auto outcome = eventOutcomes.emplace(ticket, kEventWaiting).first;
  KickLocked();
  // The stream thread delivers the event, or a stop drops it; either answers
  // at once. The bound only guards against a callback that never returns.
  wake.WaitUntil(mu, Clock::now() + std::chrono::seconds(5),
                 [&]() REQUIRES(mu) { return outcome->second != kEventWaiting; });
  const EventOutcome result = outcome->second;
  eventOutcomes.erase(outcome);
  if (result == kEventWaiting) {  // not delivered in time: never deliver it later
    queuedEvents.erase(std::remove_if(queuedEvents.begin(), queuedEvents.end(),
                                      [&](const QueuedEvent& e) { return e.ticket == ticket; }),
                       queuedEvents.end());
  }
  return result == kEventDelivered ? Status::Ok : Status::WrongState;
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

void SimCamera::SetScene(const SceneChoice& choice) {
  qv::MutexLock lock(mu);
  scene = choice;
}

int SimCamera::TriggerMode() {
  qv::MutexLock lock(mu);
  return settings.options[opt::TriggerMode];
}

bool SimCamera::Streaming() {
  qv::MutexLock lock(mu);
  return streaming;
}

unsigned SimCamera::FramesProduced() {
  qv::MutexLock lock(mu);
  return framesProduced;
}

unsigned SimCamera::ReadyFrames() {
  qv::MutexLock lock(mu);
  return readyFrames;
}

}  // namespace qv::sim
