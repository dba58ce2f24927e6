// Stopping: how long StopSequence takes while a sequence runs, free-running
// (frames flowing) or in external-trigger mode (the sequence thread waiting
// for a pulse that does not come), and how long the shutdown of an
// initialised camera takes (DeviceSession's end: StopSequence, Shutdown,
// DeleteDevice; its status monitor sleeps up to one second by design).
//
// Contract: medians over `repetitions` stops of one camera session, or over
// `repetitions` sessions for the shutdown; false with a one-line error when a
// sequence cannot be started or delivers nothing.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <string>

#include "bench/bench_cameras.h"
#include "bench/bench_context.h"

namespace qv::bench {

enum class StopCase { FreeRunning, ExternalTrigger };
const char* StopCaseName(StopCase c);

struct StopResult {
  double stopMs = 0.0;  // median
  double maxStopMs = 0.0;
};

bool RunStops(const BenchContext& context, const CameraKind& kind, FrameSize size, StopCase c,
              int repetitions, StopResult* result, std::string* error);

// Median milliseconds of ending an initialised, idle camera's session.
bool RunShutdowns(const BenchContext& context, const CameraKind& kind, int repetitions,
                  double* shutdownMs, std::string* error);

}  // namespace qv::bench
