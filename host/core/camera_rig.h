// One acquisition over several cameras at once: every camera's sequence is
// started, each camera's frames are drained from its own image buffer by a
// thread of its own (so a slow camera or file never holds up another), and
// each frame goes to the caller's sink with its timing (host/core/frame_sets.h
// matches the timings into sets afterwards).
//
// Contract:
// - Start order: the cameras' sequences are started one after another, in
//   the order given; if one refuses, the ones already started are stopped
//   and RunRig returns with startError set and no thread left.
// - `started` (may be empty) is called once every sequence runs and before
//   any frame is waited for (a trigger generator is started there).
// - A camera fails when its sequence ends before `count` frames without
//   being stopped (the camera broke off), or when its sink refuses a frame.
//   The result names it and says when, in seconds since the start. With
//   CameraErrorPolicy::Stop every other camera is then stopped (what each
//   had delivered is still handed to its sink); with Continue the others go
//   on to their end.
// - `stopRequested` (Ctrl-C) stops every camera; their queued frames are
//   still handed out.
// - RunRig returns only when every camera's thread has ended.
// Thread-safety: RunRig is called from one thread; a sink's Take is called
// from the thread of its camera only, so sinks of different cameras run at
// the same time and must not share unguarded state. `stopRequested` is
// called from every camera's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/frame_sets.h"
#include "host/core/frame_source.h"
#include "host/core/image_buffer.h"

namespace qv::host {

// One camera of a rig, as RunRig drives it.
class RigCamera {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~RigCamera() = default;
  virtual std::string Name() const = 0;
  // Starts the camera's sequence of `count` frames: 0, or the device's
  // error code with *error its text.
  virtual int StartSequence(long count, bool stopOnOverflow, std::string* error) = 0;
  // The camera's side of its frame source (pop, running, stop).
  virtual SequenceFeed& Feed() = 0;
  // When the popped frame `index` arrived at the host; nothing when unknown.
  virtual std::optional<Clock::time_point> Arrival(uint64_t index) = 0;
  virtual ImageBufferStats BufferStats() const = 0;
};

// Where one camera's frames go; called on that camera's thread only.
class RigSink {
 public:
  virtual ~RigSink() = default;
  // False, with *error, ends that camera's run as failed.
  virtual bool Take(ImageFrame& frame, const FrameTiming& timing, std::string* error) = 0;
};

enum class CameraErrorPolicy { Stop, Continue };

struct RigOptions {
  long count = 10;
  bool stopOnOverflow = true;
  CameraErrorPolicy onCameraError = CameraErrorPolicy::Stop;
};

// How one camera's part of the run went.
struct CameraRun {
  std::string name;
  uint64_t frames = 0;  // handed to the sink and taken
  std::vector<FrameTiming> timings;  // of those frames, in delivery order
  ImageBufferStats buffer;           // its image buffer at the end
  bool failed = false;
  std::string failure;        // why, when failed
  double failedAtSeconds = 0;  // when, since the start
  bool stopped = false;       // stopped early: Ctrl-C, or another camera failed
};

struct RigResult {
  std::string startError;  // a sequence refused to start; nothing ran
  std::vector<CameraRun> cameras;
  double seconds = 0;  // from the first start to the last camera's end
  bool interrupted = false;
  // The camera that failed first (its index), when one did.
  std::optional<size_t> firstFailure;
};

// `sinks[i]` takes camera i's frames. Frames' arrival times in the timings
// are microseconds since the run's start (the host's clock).
RigResult RunRig(const std::vector<RigCamera*>& cameras, const std::vector<RigSink*>& sinks,
                 const RigOptions& options, const std::function<bool()>& stopRequested,
                 const std::function<void()>& started = {});

// The timing of one delivered frame: its stamp read from its pixels
// (host/io/camera_stamp.h) and its arrival, µs since `start`.
FrameTiming TimingOf(const ImageFrame& frame, std::optional<RigCamera::Clock::time_point> arrival,
                     RigCamera::Clock::time_point start);

// A camera's lost frames, by cause: the one place a rig counts them.
struct CameraDrops {
  uint64_t refused = 0;   // the image buffer was full (the run stops there)
  uint64_t cleared = 0;   // emptied from a full buffer (--overflow clear)
  uint64_t skipped = 0;   // never delivered by the camera: gaps in its own
                          // frame count between delivered frames
  uint64_t total() const { return refused + cleared + skipped; }
};
CameraDrops DropsOf(const CameraRun& run);

}  // namespace qv::host
