// Runs the benchmarks in order, prints one line per figure and collects the
// figures, with their baselines and ratios, into one JSON report.
//
// Contract: RunAll answers false with a one-line error at the first run that
// fails (a refused setting, a stalled sequence); figures are medians over
// plan.repetitions. CheckNoAllocationPerFrame answers the process exit code:
// 0 when a steady sequence allocates nothing per frame on the delivering
// thread, 1 otherwise.
// Thread-safety: the benchmark's main thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bench/bench_cameras.h"
#include "bench/bench_context.h"

namespace qv::bench {

struct RunPlan {
  int repetitions = 3;
  bool quick = false;  // one repetition of everything on the smallest frame
};

bool RunAll(BenchContext& context, const RunPlan& plan, nlohmann::ordered_json* report,
            std::string* error);

int CheckNoAllocationPerFrame(BenchContext& context);

// One throughput sequence alone, pacing and sensor model off, for a profiler;
// answers the process exit code.
int RunOneSequence(BenchContext& context, bool mono, FrameSize size, size_t frames);

}  // namespace qv::bench
