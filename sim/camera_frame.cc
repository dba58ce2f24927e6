// The frames of a SimCamera: what one is made of (exposure, readout noise,
// corrections), its rendering on the stream thread, its publication as the
// newest ready frame, and its copy into a caller's buffer (PullFrame).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/camera_enter.h"
#include "sim/pixel_ranges.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

// Read noise multipliers of the readout settings.
constexpr double kLowNoiseFactor = 0.6;
constexpr double kIntegrateThenReadFactor = 0.85;
constexpr double kSpeedNoisePerStep = 0.25;  // faster readout, more read noise
constexpr double kHighConversionGain = 4.0, kMidConversionGain = 2.0;
constexpr double kHighConversionNoise = 0.5;
constexpr uint64_t kFrameSeedMix = 0xD1B54A32D192ED03ull;
// Option::DefectThresholds: two halves of 16 bits, each 0-100.
constexpr uint32_t kHalfMask = 0xFFFFu;
constexpr unsigned kHalfBits = 16;
constexpr uint32_t kPercentMax = 100;

namespace opt = sdk::Option;
namespace event = sdk::Event;

}  // namespace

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

SimCamera::FrameJob SimCamera::PrepareFrameLocked(bool fromPulse) {
  FrameJob job;
  job.fromPulse = fromPulse && acceptedCount > 0;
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
  StampTimesLocked(job.fromPulse, &p.stamp);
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

void SimCamera::StampTimesLocked(bool fromPulse, FrameStamp* stamp) {
  stamp->times = timeStamp;
  Clock::time_point exposureStart = nextFrameDue - FramePeriodLocked();
  if (fromPulse) {
    const AcceptedPulse& pulse = acceptedPulses[0];
    stamp->pulseNumber = static_cast<uint32_t>(pulse.number);
    stamp->pulseTimeUs = RigMicros(pulse.time);
    exposureStart = pulse.exposureStart;
  }
  stamp->exposureStartUs = clock.MicrosAt(exposureStart);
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
  slot.width = job.layout.width();
  slot.height = job.layout.height();
  slot.components = job.layout.components;
  slot.depth = job.params.depth;
  // The corrections work on each row as it is made, before the overlay.
  const bool corrected = imageCorrections.Begin(job.corrections, pattern, job.params.depth);
  if (!corrected && !job.params.noise) {  // the overlay is painted when the frame is pulled
    slot.still = StillFor(job);
    slot.overlay = pattern.Overlay(job.params);
    return;
  }
  slot.still.reset();
  slot.values.resize(pattern.Values());  // allocates only when the geometry grows
  pattern.Produce(job.params, slot.values.data(), corrected ? &imageCorrections : nullptr);
  if (corrected) imageCorrections.End(pattern);
  pattern.PaintOverlay(job.params, slot.values.data());
}

std::shared_ptr<const SimCamera::StillPicture> SimCamera::StillFor(const FrameJob& job) {
  if (still != nullptr && still->layout == job.layout &&
      FramePattern::SamePicture(still->params, job.params))
    return still;
  auto made = std::make_shared<StillPicture>();
  made->layout = job.layout;
  made->params = job.params;
  made->values.resize(pattern.Values());
  pattern.Produce(job.params, made->values.data());
  still = std::move(made);
  return still;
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
  // The stream thread may be holding its next frame back: woken when half
  // the queue is free, it makes frames for all of it in one go (one wake-up
  // per two frames, not one per frame).
  if (waitForPull && readyFrames <= kReadyQueue / 2) KickLocked();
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
  if (frame.still != nullptr) {
    const ConvertedStill& picture = ConvertedStillLocked(frame, bitsPerComponent, shift);
    if (rowPitch == static_cast<long>(rowBytes)) {
      std::memcpy(out, picture.bytes.data(), rowBytes * frame.height);
    } else {
      for (unsigned y = 0; y < frame.height; ++y)
        std::memcpy(out + static_cast<size_t>(y) * rowPitch, picture.bytes.data() + y * rowBytes,
                    rowBytes);
    }
    NoteWrite(out, static_cast<size_t>(rowPitch) * (frame.height - 1) + rowBytes);
    frame.overlay.PaintConverted(out, bitsPerComponent, shift, rowPitch);
    return;
  }
  NoteRead(in, rowValues * frame.height * sizeof(uint16_t));
  for (unsigned y = 0; y < frame.height; ++y, in += rowValues) {
    unsigned char* row = out + static_cast<size_t>(y) * rowPitch;
    NoteWrite(row, rowBytes);
    ConvertRow(in, row, rowValues, bitsPerComponent, shift);
  }
}

const SimCamera::ConvertedStill& SimCamera::ConvertedStillLocked(const FrameSlot& frame,
                                                                 int bitsPerComponent, int shift) {
  ConvertedStill& c = convertedStill;
  if (c.from == frame.still && c.bitsPerComponent == bitsPerComponent && c.shift == shift) return c;
  const size_t rowValues = static_cast<size_t>(frame.width) * frame.components;
  const size_t rowBytes = rowValues * static_cast<size_t>(bitsPerComponent / 8);
  c.from = frame.still;
  c.bitsPerComponent = bitsPerComponent;
  c.shift = shift;
  c.bytes.resize(rowBytes * frame.height);
  const uint16_t* in = frame.still->values.data();
  NoteRead(in, rowValues * frame.height * sizeof(uint16_t));
  for (unsigned y = 0; y < frame.height; ++y, in += rowValues)
    ConvertRow(in, c.bytes.data() + y * rowBytes, rowValues, bitsPerComponent, shift);
  return c;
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

}  // namespace qv::sim
