/*
 * Times StopSequence on a running continuous sequence, and the tear-down of a whole camera
 * session, each repeated and reduced to a median. RunStops opens one session, choosing a trigger
 * source for kinds that have trigger lines. Per repetition, it starts a sequence, pops three
 * frames and times only the stop. In external mode it has the context send pulses and lets the
 * sequence thread settle first. RunShutdowns opens a fresh session per repetition and times only
 * its destruction.
 */
#include "bench/stop_bench.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "bench/camera_session.h"
#include "bench/stats.h"
#include "host/core/host_core_impl.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
// The error text in PopFrames says "10 s", so it must change along with this timeout.
constexpr auto kFrameTimeout = std::chrono::seconds(10);
constexpr int kFramesBeforeStop = 3;
// Time for the sequence thread to go back to waiting for the next pulse.
constexpr auto kSettle = std::chrono::milliseconds(20);
constexpr const char* kTriggerSource = "IO:Trigger Source";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool PopFrames(host::HostCoreImpl& core, int count, std::string* error) {
  host::ImageFrame frame;
  for (int i = 0; i < count; ++i) {
    // Any result but Frame fails, Ended included, since three frames must arrive before the stop.
    if (core.images().Pop(&frame, kFrameTimeout) != host::PopResult::Frame) {
      *error = "no frame for 10 s before the stop";
      return false;
    }
  }
  return true;
}

}  // namespace

const char* StopCaseName(StopCase c) {
  return c == StopCase::FreeRunning ? "free-running" : "external trigger";
}

bool RunStops(const BenchContext& context, const CameraKind& kind, FrameSize size, StopCase c,
              int repetitions, StopResult* result, std::string* error) {
  host::HostCoreImpl core;
  const bool external = c == StopCase::ExternalTrigger;
  Settings settings = {
      {"PixelType", kind.pixelType}, {"Resolution", ResolutionText(size)}, {"Exposure", "10"}};
  // Kinds without trigger lines get no trigger setting, so for them both cases run with the
  // camera's default source.
  if (kind.triggerLines)
    settings.emplace_back(kTriggerSource, external ? "Opto-isolated input" : "Software Trigger");
  auto session = OpenCamera(context.module(), kind.device, &core, settings, error);
  if (!session) return false;
  MM::Camera* camera = session->camera();
  std::vector<double> stops;
  for (int r = 0; r < repetitions; ++r) {
    const int code = camera->StartContinuousSequence(0.0);
    if (code != 0) {
      *error = session->name() + ": StartContinuousSequence: " + session->ErrorText(code);
      return false;
    }
    // Exactly as many pulses as frames popped are sent, so afterwards the sequence thread is left
    // waiting for a pulse that never comes.
    if (external) context.ExternalPulse(kind.id, kFramesBeforeStop);
    if (!PopFrames(core, kFramesBeforeStop, error)) {
      // The sequence is stopped before failing so the session does not end with it running.
      camera->StopSequence();
      return false;
    }
    if (external) std::this_thread::sleep_for(kSettle);
    const auto t0 = Clock::now();
    camera->StopSequence();
    stops.push_back(Ms(Clock::now() - t0));
  }
  result->stopMs = Median(stops);
  // The worst single stop is kept beside the median, since the median hides rare slow stops.
  result->maxStopMs = *std::max_element(stops.begin(), stops.end());
  return true;
}

bool RunShutdowns(const BenchContext& context, const CameraKind& kind, int repetitions,
                  double* shutdownMs, std::string* error) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    host::HostCoreImpl core;
    auto session = OpenCamera(context.module(), kind.device, &core, {}, error);
    if (!session) return false;
    const auto t0 = Clock::now();
    // Resetting the session runs its whole end, which is the timed span; the open before it is not
    // timed.
    session.reset();
    times.push_back(Ms(Clock::now() - t0));
  }
  *shutdownMs = Median(times);
  return true;
}

}  // namespace qv::bench
