// Sequence throughput, end to end: the module's sequence thread pulls each
// frame from the SDK into the camera's frame buffer and pushes it into the
// host's image buffer, while the host's consumer (this thread) pops it.
// The baseline is a loop doing the same two copies of the same bytes
// (SDK picture -> frame buffer -> host storage), timed in the same run.
//
// Contract: RunSequences opens the camera with the simulator's switches as
// configured by the caller, runs `runs` sequences of `frames` frames on it
// (each after its baseline, when asked, so both see the same load) and reports
// the steady rate (the first quarter of the frames is left out: buffers warm
// up), the allocations per frame on the delivering thread and the resident
// memory around the run. It answers false with a one-line error when the
// camera refuses a setting, delivers another geometry than asked, or stalls.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bench/bench_cameras.h"
#include "bench/bench_context.h"

namespace qv::bench {

struct SequenceSetup {
  const CameraKind* kind = &kMono16;
  FrameSize size{640, 480};
  size_t frames = 100;
  double exposureMs = 10.0;
  int runs = 1;               // sequences on the one open camera
  bool withBaseline = false;  // the two-copy loop before each sequence
};

struct TwoCopyResult {
  double fps = 0.0;
  double cpuPerFrame = 0.0;  // seconds
};
// The two-copy loop over `frames` frames of `bytes`.
TwoCopyResult TwoCopies(size_t bytes, size_t frames);

struct SequenceResult {
  size_t frameBytes = 0;
  size_t frames = 0;  // delivered
  double fps = 0.0;
  double threadCpuPerFrame = 0.0;          // seconds of the delivering thread
  double processCpuPerFrame = 0.0;         // seconds of all threads: the SDK's too
  double allocationsPerFrame = 0.0;        // all, on the delivering thread
  double moduleAllocationsPerFrame = 0.0;  // outside the host's PushImage
  size_t hostLimitBytes = 0;               // the host buffer's byte limit
  size_t residentBeforeOpen = 0;           // before the camera was opened
  size_t residentIdle = 0;                 // camera open, one frame taken, before the sequence
  size_t peakResident = 0;                 // peak while the sequence ran
  bool peakReset = false;                  // the peak covers the sequence only
  TwoCopyResult baseline;                  // measured just before the sequence, when asked
};

bool RunSequences(const BenchContext& context, const SequenceSetup& setup,
                  std::vector<SequenceResult>* results, std::string* error);

// Frames of a run: enough bytes for a stable rate, within [minimum, maximum].
size_t FramesFor(size_t frameBytes, size_t minimum, size_t maximum);

}  // namespace qv::bench
