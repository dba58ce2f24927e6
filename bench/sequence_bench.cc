/*
 * Sizes each run, times a plain two-copy loop, and drives one open camera through repeated
 * sequences while the calling thread pops frames from the measuring core's image buffer.
 * RunSequences opens the camera once and checks with one snap that it delivers the asked frame
 * size. Then, for each run, it calls TwoCopies when asked and then MeasureOneSequence, so every
 * run reuses the same session and core. MeasureOneSequence stamps pop times on this thread and
 * reads the counters the core keeps per frame, indexing both by frame number over the same steady
 * window.
 */
#include "bench/sequence_bench.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/camera_session.h"
#include "bench/cpu_clock.h"
#include "bench/measuring_core.h"
#include "bench/process_memory.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kMinHostLimit = 64 * kMiB;  // a small host buffer, as a live view keeps
constexpr size_t kHostLimitFrames = 2;       // ...but always room for two frames
constexpr size_t kHostStorageSlots = 4;      // host frames the baseline cycles through
constexpr size_t kBytesPerRun = size_t{1536} * kMiB;
// The error texts below say "10 s", so changing this timeout means changing them too.
constexpr auto kFrameTimeout = std::chrono::seconds(10);

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The steady part of a run: from the end of the first quarter to the last.
size_t SteadyFirst(size_t n) { return n / 4; }

}  // namespace

// Divides the run's byte budget by the frame size, treating a zero size as one byte, then clamps.
// A 640x480 16-bit frame of 614400 bytes gives 1610612736 / 614400 = 2621 frames before clamping.
// std::clamp needs minimum not above maximum.
size_t FramesFor(size_t frameBytes, size_t minimum, size_t maximum) {
  return std::clamp(kBytesPerRun / std::max<size_t>(frameBytes, 1), minimum, maximum);
}

TwoCopyResult TwoCopies(size_t bytes, size_t frames) {
  std::vector<unsigned char> sdk(bytes, 0x5a), frameBuffer(bytes, 0);
  std::vector<std::vector<unsigned char>> host(kHostStorageSlots,
                                               std::vector<unsigned char>(bytes, 0));
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (size_t i = 0; i < frames; ++i) {
    // Changing one byte per frame makes each copy's source differ from the one before.
    sdk[i % bytes] = static_cast<unsigned char>(i);  // a new frame each time
    std::memcpy(frameBuffer.data(), sdk.data(), bytes);
    // Cycling through four host slots sends the second copy to a different destination than the
    // previous frame's.
    std::memcpy(host[i % kHostStorageSlots].data(), frameBuffer.data(), bytes);
  }
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const double seconds = Seconds(Clock::now() - start);
  // Reading a result through a volatile keeps the compiler from dropping copies whose output is
  // never used.
  volatile unsigned char sink = host[0][bytes / 2];
  (void)sink;
  // Zero elapsed time gives a rate of 0, and dividing by at least one frame keeps zero frames from
  // dividing by zero.
  return {seconds > 0 ? frames / seconds : 0.0, cpu / std::max<size_t>(frames, 1)};
}

namespace {

// One sequence of `frames` frames on an open camera, measured.
bool MeasureOneSequence(MM::Camera* camera, MeasuringCore& core, const std::string& name,
                        size_t frames, SequenceResult* result, std::string* error) {
  // Both are taken before StartSequence, so residentIdle excludes the sequence's buffers and the
  // peak read after StopSequence covers only this sequence when the reset succeeded.
  result->residentIdle = ResidentBytes();
  result->peakReset = ResetPeakResident();
  std::vector<Clock::time_point> popped;
  popped.reserve(frames);
  const int code = camera->StartSequence(static_cast<long>(frames), 0.0, false);
  if (code != 0) {
    *error = name + ": StartSequence answered " + std::to_string(code);
    return false;
  }
  host::ImageFrame frame;
  for (;;) {
    const host::PopResult r = core.images().Pop(&frame, kFrameTimeout);
    if (r == host::PopResult::Ended) break;
    // On a timeout the camera is stopped before failing, so the next run or session does not find
    // it still running.
    if (r == host::PopResult::TimedOut) {
      camera->StopSequence();
      *error = name + ": no frame for 10 s";
      return false;
    }
    popped.push_back(Clock::now());
  }
  camera->StopSequence();
  result->peakResident = PeakResidentBytes();

  // Capping pushes by the frames popped keeps every index valid both in popped and in the core's
  // per-frame counters.
  const size_t n = popped.size(), pushes = std::min(core.pushes(), n);
  // With the minimum of 8, first is 2 and last is 7, leaving 5 intervals in the steady window.
  if (pushes < 8) {
    *error = name + ": only " + std::to_string(n) + " frames delivered";
    return false;
  }
  const size_t first = SteadyFirst(pushes), last = pushes - 1;
  const double steadyFrames = double(last - first);
  result->frames = n;
  // The rate counts intervals, not frames. For example, 100 frames give first 25 and last 99, so
  // 74 intervals over the time between those two pops.
  result->fps = steadyFrames / Seconds(popped[last] - popped[first]);
  result->threadCpuPerFrame =
      (core.threadCpuBefore(last) - core.threadCpuBefore(first)) / steadyFrames;
  result->processCpuPerFrame =
      (core.processCpuBefore(last) - core.processCpuBefore(first)) / steadyFrames;
  result->allocationsPerFrame =
      double(core.allocationsBefore(last) - core.allocationsBefore(first)) / steadyFrames;
  result->moduleAllocationsPerFrame =
      double(core.moduleAllocationsBefore(last) - core.moduleAllocationsBefore(first)) /
      steadyFrames;
  return true;
}

}  // namespace

bool RunSequences(const BenchContext& context, const SequenceSetup& setup,
                  std::vector<SequenceResult>* results, std::string* error) {
  const size_t frameBytes =
      size_t{setup.size.width} * setup.size.height * setup.kind->bytesPerPixel;
  // A 614400-byte frame doubled is far under 64 MiB, so the limit stays at 64 MiB. Only frames
  // above 32 MiB raise it to two frames' bytes.
  const size_t hostLimit = std::max(kMinHostLimit, kHostLimitFrames * frameBytes);
  const size_t residentBeforeOpen = ResidentBytes();
  // The frame count is capped at the core's kMaxFrames, so the sequence never asks the core for
  // more per-frame records than it allows.
  const size_t frames = std::min(setup.frames, MeasuringCore::kMaxFrames);

  auto core = std::make_unique<MeasuringCore>(host::ImageBufferLimits{0, hostLimit});
  auto session = OpenCamera(context.module(), setup.kind->device, core.get(),
                            {{"PixelType", setup.kind->pixelType},
                             {"Resolution", ResolutionText(setup.size)},
                             {"Exposure", std::to_string(setup.exposureMs)}},
                            error);
  if (!session) return false;
  MM::Camera* camera = session->camera();
  if (camera->CaptureImage() != 0) {  // the simulator builds its picture on the first pull
    *error = session->name() + ": the first snap failed";
    return false;
  }
  if (size_t(camera->ImageWidth()) * camera->ImageHeight() * camera->ImageBytesPerPixel() !=
      frameBytes) {
    *error = session->name() + ": delivers " + std::to_string(camera->ImageWidth()) + "x" +
             std::to_string(camera->ImageHeight()) + "x" +
             std::to_string(camera->ImageBytesPerPixel()) + ", not the asked geometry";
    return false;
  }
  // On a failing run, results keeps the runs that completed before it.
  results->clear();
  // At least one run is made even when runs is zero or negative.
  for (int run = 0; run < std::max(setup.runs, 1); ++run) {
    SequenceResult result;
    result.frameBytes = frameBytes;
    result.hostLimitBytes = hostLimit;
    result.residentBeforeOpen = residentBeforeOpen;
    if (setup.withBaseline) result.baseline = TwoCopies(frameBytes, frames);
    if (!MeasureOneSequence(camera, *core, session->name(), frames, &result, error)) return false;
    results->push_back(result);
  }
  return true;
}

}  // namespace qv::bench
