// Snap latency: the round trip of the host's CaptureImage, against the same
// snap made straight on the SDK camera (PrepareSnap, TriggerFrames(1), a
// waiting PullFrame into a buffer of the frame's size), measured in the same
// run on the same camera. The direct snap is the time the camera itself
// takes, exposure, readout and the frame's one copy; what CaptureImage adds
// to it is the module's overhead.
//
// Contract: RunSnaps opens the camera with the simulator's switches as
// configured by the caller (pacing on, so exposure and readout take their
// real time) and answers medians over `snaps` snaps of each kind; false with
// a one-line error when a snap fails.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <string>

#include "bench/bench_cameras.h"
#include "bench/bench_context.h"

namespace qv::bench {

struct SnapResult {
  double exposureMs = 0.0;      // as set
  double realExposureMs = 0.0;  // "RealExposure": whole sensor rows
  double moduleMs = 0.0;        // CaptureImage round trip
  double sdkMs = 0.0;           // the same snap straight on the SDK camera
  double copyMs = 0.0;          // one memcpy of the frame
  double readoutMs = 0.0;       // sdkMs - realExposureMs - copyMs: readout and the SDK's wake-up
  double overheadMs = 0.0;      // median of the paired differences module - SDK
  // CPU time of the calling thread per snap: it waits idle, so this is what
  // the snap costs the machine, whatever else runs on it.
  double moduleCpuMs = 0.0;
  double sdkCpuMs = 0.0;
};

bool RunSnaps(const BenchContext& context, const CameraKind& kind, FrameSize size,
              double exposureMs, int snaps, SnapResult* result, std::string* error);

// Median seconds of one memcpy of `bytes` between warm buffers.
double CopySeconds(size_t bytes, int rounds);

}  // namespace qv::bench
