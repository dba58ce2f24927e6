/*
 * Runs one acquisition over several cameras. RunRig starts every sequence in order, then gives
 * each camera a thread (DrainCamera) that pulls frames through a FrameSource into a TimedSink. The
 * TimedSink times each frame with TimingOf, hands it to the caller's RigSink and records it in
 * that camera's CameraRun. The threads share only a RigStop: its atomic flag lets one failure stop
 * all cameras, and its mutex keeps the first failing index. Each thread writes only its own
 * CameraRun, which RunRig reads after joining them all; DropsOf derives lost-frame counts from a
 * finished run.
 */
#include "host/core/camera_rig.h"

#include <atomic>
#include <boost/format.hpp>
#include <thread>

#include "base/mutex.h"
#include "host/io/camera_stamp.h"

namespace qv::host {
namespace {

using Clock = RigCamera::Clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// What the cameras' threads share: the stop every camera obeys, and which
// camera failed first.
class RigStop {
 public:
  void StopAll() { all.store(true); }
  bool StopAllRequested() const { return all.load(); }
  void NoteFailure(size_t camera) EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    // Only the first caller sets it; failures noted later, from any thread, leave that index in
    // place.
    if (!first) first = camera;
  }
  std::optional<size_t> FirstFailure() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    return first;
  }

 private:
  std::atomic<bool> all{false};
  qv::Mutex mu;
  std::optional<size_t> first GUARDED_BY(mu);
};

// Each frame's timing, then the caller's sink; what was taken is counted.
class TimedSink final : public FrameSink {
 public:
  TimedSink(RigCamera& source, RigSink& target, CameraRun& into, Clock::time_point began)
      : camera(source), sink(target), run(into), start(began) {}

  bool Take(ImageFrame& frame, std::string* error) override {
    const FrameTiming timing = TimingOf(frame, camera.Arrival(frame.index), start);
    if (!sink.Take(frame, timing, error)) return false;
    // A frame counts as taken only once the sink accepts it; a refused frame is neither recorded
    // in timings nor counted.
    run.timings.push_back(timing);
    ++run.frames;
    return true;
  }

 private:
  RigCamera& camera;
  RigSink& sink;
  CameraRun& run;
  const Clock::time_point start;
};

std::string EndedEarlyText(const CameraRun& run, long count) {
  // Any refused frame makes the full buffer the named cause; otherwise the camera is said to have
  // ended its sequence early.
  if (run.buffer.refused > 0) {
    return (boost::format("its image buffer was full after %u of %d frames") % run.frames % count)
        .str();
  }
  return (boost::format("the camera ended its sequence after %u of %d frames") % run.frames %
          count)
      .str();
}

// One camera's thread: drains its frames until its sequence has ended.
void DrainCamera(size_t index, RigCamera& camera, RigSink& sink, CameraRun& run,
                 const RigOptions& options, RigStop& rig,
                 const std::function<bool()>& stopRequested, Clock::time_point start) {
  FrameSource source(camera.Feed());
  TimedSink timed(camera, sink, run, start);
  // Each thread checks both the rig-wide stop and the caller's stop; an empty stopRequested is
  // skipped, not called.
  const auto stop = [&] { return rig.StopAllRequested() || (stopRequested && stopRequested()); };
  std::string error;
  const bool taken = source.Run(timed, stop, &error);
  run.stopped = source.interrupted();
  run.buffer = camera.BufferStats();
  // A camera succeeds when the source ran without error and was either stopped or reached count.
  // With count 10, 7 frames and no stop, it fails with EndedEarlyText; being stopped is never a
  // failure.
  if (taken && (run.stopped || run.frames >= static_cast<uint64_t>(options.count))) return;
  run.failed = true;
  run.failure = taken ? EndedEarlyText(run, options.count) : error;
  run.failedAtSeconds = SecondsBetween(start, Clock::now());
  rig.NoteFailure(index);
  // Under the Stop policy the shared flag turns every other thread's stop check true.
  if (options.onCameraError == CameraErrorPolicy::Stop) rig.StopAll();
}

}  // namespace

FrameTiming TimingOf(const ImageFrame& frame, std::optional<Clock::time_point> arrival,
                     Clock::time_point start) {
  FrameTiming timing;
  timing.index = frame.index;
  if (arrival) {
    timing.arrivalUs =
        std::chrono::duration_cast<std::chrono::microseconds>(*arrival - start).count();
  }
  const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  const std::optional<CameraStamp> stamp = ReadCameraStamp(image);
  // An unstamped frame keeps only its index and, when known, its arrival.
  if (!stamp) return timing;
  timing.stamped = true;
  timing.cameraFrame = stamp->frameNumber;
  // A stamp counts as timed only when the host arrival is known too.
  timing.timed = stamp->timed && arrival.has_value();
  timing.pulse = stamp->pulseNumber;
  timing.exposureStartUs = stamp->exposureStartUs;
  return timing;
}

CameraDrops DropsOf(const CameraRun& run) {
  CameraDrops drops;
  drops.refused = run.buffer.refused;
  drops.cleared = run.buffer.dropped;
  const FrameTiming* previous = nullptr;
  for (const FrameTiming& timing : run.timings) {
    if (!timing.stamped) continue;
    // Gaps in the camera's own numbering count as skipped: stamped numbers 4 then 7 add 2.
    // Unstamped frames are passed over, so each gap is measured between stamped neighbours.
    if (previous != nullptr && timing.cameraFrame > previous->cameraFrame + 1) {
      drops.skipped += timing.cameraFrame - previous->cameraFrame - 1;
    }
    previous = &timing;
  }
  // Frames the buffer emptied never reach the host: their numbers are gaps too.
  drops.skipped -= std::min(drops.skipped, drops.cleared);
  return drops;
}

RigResult RunRig(const std::vector<RigCamera*>& cameras, const std::vector<RigSink*>& sinks,
                 const RigOptions& options, const std::function<bool()>& stopRequested,
                 const std::function<void()>& started) {
  RigResult result;
  result.cameras.resize(cameras.size());
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < cameras.size(); ++i) {
    result.cameras[i].name = cameras[i]->Name();
    std::string why;
    const int code = cameras[i]->StartSequence(options.count, options.stopOnOverflow, &why);
    if (code == 0) continue;
    // Only the cameras started before the refusing one are stopped; no thread exists yet, so
    // returning leaves nothing running.
    for (size_t j = 0; j < i; ++j) cameras[j]->Feed().StopSequence();
    result.startError = (boost::format("the sequence of \"%s\" did not start: %s (code %d)") %
                         result.cameras[i].name % why % code)
                            .str();
    return result;
  }
  // Runs after every sequence has started and before any drain thread exists.
  if (started) started();
  RigStop rig;
  std::vector<std::thread> threads;
  threads.reserve(cameras.size());
  for (size_t i = 0; i < cameras.size(); ++i) {
    // std::thread copies its arguments, hence std::ref. result.cameras was sized before this loop
    // and is not resized, so each thread's reference to its own slot stays valid.
    threads.emplace_back(DrainCamera, i, std::ref(*cameras[i]), std::ref(*sinks[i]),
                         std::ref(result.cameras[i]), std::cref(options), std::ref(rig),
                         std::cref(stopRequested), start);
  }
  // Joining every thread before reading result is what makes the threads' unguarded CameraRun
  // writes visible here.
  for (std::thread& thread : threads) thread.join();
  result.seconds = SecondsBetween(start, Clock::now());
  result.firstFailure = rig.FirstFailure();
  // stopRequested is asked again after the join, so a Ctrl-C that came near the end still counts.
  result.interrupted = stopRequested && stopRequested();
  return result;
}

}  // namespace qv::host
