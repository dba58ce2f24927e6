/*
 * Runs a time lapse on several cameras together. At each due time point, every camera that has not
 * failed captures on its own thread. Rounds records each outcome, hands successful captures to
 * that camera's sink, and records a frame set with per-camera frame numbers, start offsets and the
 * spread of starts. The run ends when pacing finishes or is interrupted, a camera fails under
 * Stop, or a sink refuses.
 */
#include "host/core/rig_time_lapse.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

namespace qv::host {
namespace {

using TimePoint = PacingClock::TimePoint;

// One camera's capture at a time point, made on its own thread.
struct Capture {
  bool ok = false;
  std::string error;
  TimePoint began;
  TimePointCapture taken;
};

int64_t MicrosecondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}

double SecondsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

// Every camera still running captures, a thread each, all at once.
std::vector<Capture> CaptureAll(const std::vector<TimePointCamera*>& cameras,
                                const RigResult& run, PacingClock& clock) {
  // Sized before any thread starts, so the element pointers the threads hold stay valid; skipped
  // cameras keep a default entry with ok false.
  std::vector<Capture> captures(cameras.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cameras.size(); ++i) {
    if (run.cameras[i].failed) continue;
    threads.emplace_back([camera = cameras[i], capture = &captures[i], &clock] {
      capture->began = clock.Now();
      capture->ok = camera->Capture(&capture->taken.frame, &capture->taken.exposureMs,
                                    &capture->error);
    });
  }
  // Every thread is joined before the captures are read.
  for (std::thread& thread : threads) thread.join();
  return captures;
}

// The run's state from one time point to the next.
class Rounds {
 public:
  Rounds(const std::vector<TimePointCamera*>& cameras, const std::vector<TimePointSink*>& sinks,
         const RigTimeLapseOptions& options, PacingClock& clock)
      : cameras(cameras), sinks(sinks), options(options), clock(clock), start(clock.Now()) {
    result.run.cameras.resize(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) result.run.cameras[i].name = cameras[i]->Name();
  }

  const RigResult& run() const { return result.run; }

  // False once the run must end (a camera failed under Stop, a sink refused).
  bool Take(long index, double seconds, std::vector<Capture>& captures) {
    bool goOn = true;
    FrameSet set;
    set.members.resize(cameras.size());
    set.startsUs.assign(cameras.size(), 0);
    // Earliest and latest capture start of this round, empty until a camera succeeds.
    std::optional<TimePoint> first, last;
    for (size_t i = 0; i < cameras.size(); ++i) {
      CameraRun& camera = result.run.cameras[i];
      if (camera.failed) continue;
      Capture& capture = captures[i];
      if (!capture.ok) {
        Fail(i, capture.error);
        // Under Stop the round still continues, so the other cameras' captures are handed to their
        // sinks.
        if (options.onCameraError == CameraErrorPolicy::Stop) goOn = false;
        continue;
      }
      first = std::min(first.value_or(capture.began), capture.began);
      last = std::max(last.value_or(capture.began), capture.began);
      // Each member is that camera's own frame number; cameras that failed or were skipped stay at
      // 0 with start 0.
      set.members[i] = camera.frames++;
      set.startsUs[i] = MicrosecondsBetween(start, capture.began);
      capture.taken.timePoint = index;
      capture.taken.seconds = seconds;
      if (!Hand(i, capture.taken)) goOn = false;
    }
    // A round with no successful capture records no time point and no set.
    if (first) {
      set.startUs = MicrosecondsBetween(start, *first);
      // Latest start minus earliest: starts at 1000 and 1350 microseconds give 350, recorded as
      // 0.35 ms.
      set.spreadUs = MicrosecondsBetween(*first, *last);
      result.timePoints.push_back({index, seconds, static_cast<double>(set.spreadUs) / 1000.0});
      result.sets.push_back(std::move(set));
    }
    return goOn;
  }

  RigTimeLapseResult Finish(const TimeLapse& pacing, bool interrupted) {
    result.run.seconds = SecondsBetween(start, clock.Now());
    result.run.interrupted = interrupted;
    for (CameraRun& camera : result.run.cameras) {
      // A camera that did not fail but took fewer frames than asked, such as 7 of 10 after an
      // interruption, counts as stopped.
      camera.stopped = !camera.failed && camera.frames < static_cast<uint64_t>(options.count);
    }
    result.late = pacing.late();
    result.summary = SummariseSets(result.sets, cameras.size());
    // Moves the result out, so Rounds must not be used afterwards.
    return std::move(result);
  }

 private:
  void Fail(size_t i, const std::string& why) {
    CameraRun& camera = result.run.cameras[i];
    camera.failed = true;
    camera.failure = why;
    camera.failedAtSeconds = SecondsBetween(start, clock.Now());
    // Keeps only the index of the first camera to fail.
    if (!result.run.firstFailure) result.run.firstFailure = i;
  }

  // The capture to its camera's sink; the first refusal is the run's error.
  bool Hand(size_t i, TimePointCapture& capture) {
    TimePointSink* sink = i < sinks.size() ? sinks[i] : nullptr;
    // A camera without a sink, or beyond the sinks given, accepts every capture.
    if (sink == nullptr) return true;
    std::string why;
    if (sink->Take(capture, &why)) return true;
    // Only the first refusal's text is kept.
    if (result.sinkError.empty()) result.sinkError = why;
    return false;
  }

  const std::vector<TimePointCamera*>& cameras;
  const std::vector<TimePointSink*>& sinks;
  const RigTimeLapseOptions& options;
  PacingClock& clock;
  const TimePoint start;
  RigTimeLapseResult result;
};

}  // namespace

RigTimeLapseResult RunRigTimeLapse(const std::vector<TimePointCamera*>& cameras,
                                   const std::vector<TimePointSink*>& sinks,
                                   const RigTimeLapseOptions& options,
                                   const std::function<bool()>& stopRequested,
                                   PacingClock& clock) {
  Rounds rounds(cameras, sinks, options, clock);
  TimeLapse pacing(options.count, options.intervalMs, clock);
  bool interrupted = false;
  for (bool goOn = true; goOn;) {
    const TimeLapse::Step step = pacing.WaitForNext(stopRequested);
    // Set on every step, so after the loop it tells whether the last wait was interrupted.
    interrupted = step == TimeLapse::Step::Interrupted;
    // Any step other than Due ends the loop before capturing.
    if (step != TimeLapse::Step::Due) break;
    std::vector<Capture> captures = CaptureAll(cameras, rounds.run(), clock);
    goOn = rounds.Take(pacing.index(), pacing.startedSeconds(), captures);
  }
  return rounds.Finish(pacing, interrupted);
}

}  // namespace qv::host
