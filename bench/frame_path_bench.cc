// Benchmarks of the frame path, end to end through the module as the host
// drives it, each figure beside a baseline measured in the same run:
//
//   throughput   sequences with the simulator's pacing off, against a loop
//                doing the frame path's two memcpys of the same frames
//   memory       allocations per frame on the delivering thread, and the peak
//                resident memory of a long sequence against its budget
//   snap         CaptureImage round trip against the same snap made straight
//                on the SDK camera (exposure + readout + one copy)
//   properties   a full read pass over every property, "Exposure" write+read
//   stop         StopSequence free-running and in external-trigger mode;
//                shutdown of an initialised camera
//
//   frame_path_bench [--adapters DIR] [--json FILE] [--repetitions N]
//                    [--quick] [--check] [--sequence mono|colour WxH FRAMES]
//
// Figures are medians over the repetitions: the machine may be shared.
// --quick runs every benchmark once on the smallest frame (a smoke test).
// --check runs one short sequence and fails when the module or the SDK
// allocates per frame on the delivering thread (the host's image buffer may
// grow its ring there on a loaded machine; that is counted apart).
// --sequence runs one throughput sequence alone (pacing and sensor model off),
// for a profiler: perf record -g -- frame_path_bench --sequence mono 2048x2048 300
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_context.h"
#include "bench/report.h"

namespace {

struct Options {
  std::string adapters = QUORVEX_BENCH_ADAPTER_DIR;
  std::string json;
  int repetitions = 3;
  bool quick = false;
  bool check = false;
  std::string sequenceCamera;  // --sequence: "mono" or "colour"
  unsigned width = 0, height = 0;
  size_t frames = 0;
};

constexpr int kUsage = 2;
constexpr int kNoModule = 3;

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--adapters" && hasValue)
      o->adapters = argv[++i];
    else if (a == "--json" && hasValue)
      o->json = argv[++i];
    else if (a == "--repetitions" && hasValue)
      o->repetitions = std::max(1, std::atoi(argv[++i]));
    else if (a == "--quick")
      o->quick = true;
    else if (a == "--check")
      o->check = true;
    else if (a == "--sequence" && i + 3 < argc) {
      o->sequenceCamera = argv[++i];
      if (std::sscanf(argv[++i], "%ux%u", &o->width, &o->height) != 2) return false;
      o->frames = std::strtoul(argv[++i], nullptr, 10);
      if (o->sequenceCamera != "mono" && o->sequenceCamera != "colour") return false;
    } else
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: frame_path_bench [--adapters DIR] [--json FILE] [--repetitions N] "
                 "[--quick] [--check] [--sequence mono|colour WxH FRAMES]\n");
    return kUsage;
  }
  std::string error;
  auto context = qv::bench::BenchContext::Open(options.adapters, &error);
  if (!context) {
    std::fprintf(stderr, "frame_path_bench: %s\n", error.c_str());
    return kNoModule;
  }
  if (options.check) return qv::bench::CheckNoAllocationPerFrame(*context);
  if (!options.sequenceCamera.empty())
    return qv::bench::RunOneSequence(*context, options.sequenceCamera == "mono",
                                     {options.width, options.height}, options.frames);

  qv::bench::RunPlan plan;
  plan.repetitions = options.repetitions;
  plan.quick = options.quick;
  nlohmann::ordered_json report;
  if (!qv::bench::RunAll(*context, plan, &report, &error)) {
    std::fprintf(stderr, "frame_path_bench: %s\n", error.c_str());
    return 1;
  }
  if (!options.json.empty()) {
    std::ofstream out(options.json);
    out << report.dump(2) << "\n";
    if (!out) {
      std::fprintf(stderr, "frame_path_bench: cannot write %s\n", options.json.c_str());
      return 1;
    }
  }
  return 0;
}
