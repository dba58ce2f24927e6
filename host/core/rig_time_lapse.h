// A time-lapse over several cameras: at each time point (host/core/
// time_lapse.h paces them) every camera captures one image at once, each on
// a thread of its own, and the captures of one time point are its set. The
// one loop behind `mmgr-host sequence --device A --device B --every S` and
// the Python module's Rig.sets / Rig.record with interval_ms.
//
// Contract:
// - Time points as TimeLapse keeps them: k * interval from the start, a late
//   one captured at once and listed in `late`, none skipped.
// - A camera whose capture fails is failed from then on (named in its
//   CameraRun with when, in seconds since the start, and why); with
//   CameraErrorPolicy::Stop the run ends after that time point, with
//   Continue the other cameras go on to the last time point.
// - Each capture goes to its camera's sink (on the calling thread, in the
//   cameras' order, after every capture of the time point has ended); a
//   sink that refuses ends the run after that time point with `sinkError`
//   (the first refusal's words). A null sink: the capture is only counted.
// - `stopRequested` (Ctrl-C) is asked while waiting for a time point; it
//   ends the run with `interrupted`.
// - One set per time point at which any camera captured, in time order, its
//   members the captures' places in their camera's run (0, 1, ...) and its
//   starts the captures' starts, µs since the start.
// Thread-safety: call from one thread. The cameras' Capture runs on a thread
// per camera, the cameras' at the same time; clock.Now() is called from
// those threads too, so a test clock must allow that.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/core/camera_rig.h"
#include "host/core/frame_sets.h"
#include "host/core/image_buffer.h"
#include "host/core/time_lapse.h"

namespace qv::host {

// One camera of a time-lapse rig.
class TimePointCamera {
 public:
  virtual ~TimePointCamera() = default;
  virtual std::string Name() const = 0;
  // One capture: true with *frame (its metadata the capture's text) and
  // *exposureMs; false with *error. Called on the camera's own thread.
  virtual bool Capture(ImageFrame* frame, double* exposureMs, std::string* error) = 0;
};

// Where one time point's capture of one camera goes.
struct TimePointCapture {
  ImageFrame frame;  // may be moved out by the sink
  double exposureMs = 0;
  long timePoint = 0;  // its index, from 0
  double seconds = 0;  // when the time point's captures began, since the start
};

class TimePointSink {
 public:
  virtual ~TimePointSink() = default;
  // False, with *error, ends the run (see the contract above).
  virtual bool Take(TimePointCapture& capture, std::string* error) = 0;
};

struct RigTimeLapseOptions {
  long count = 10;  // time points
  double intervalMs = 1000;
  CameraErrorPolicy onCameraError = CameraErrorPolicy::Stop;
};

// One time point of a time-lapse over several cameras.
struct RigTimePoint {
  long index = 0;
  double seconds = 0;   // when its captures were started, since the start
  double spreadMs = 0;  // first to last camera's capture start
};

struct RigTimeLapseResult {
  RigResult run;  // per camera its captures (`frames`) and failure
  std::vector<FrameSet> sets;            // one per entry of timePoints
  std::vector<RigTimePoint> timePoints;  // those at which any camera captured
  std::vector<LateTimePoint> late;
  MatchSummary summary;  // of `sets`
  std::string sinkError;
};

// `sinks[i]` (or nullptr) takes camera i's captures.
RigTimeLapseResult RunRigTimeLapse(const std::vector<TimePointCamera*>& cameras,
                                   const std::vector<TimePointSink*>& sinks,
                                   const RigTimeLapseOptions& options,
                                   const std::function<bool()>& stopRequested,
                                   PacingClock& clock = SteadyPacingClock());

}  // namespace qv::host
