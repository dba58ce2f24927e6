/*
 * Drives every benchmark in a fixed order through a private Runner: throughput, memory, snap,
 * property and stop figures, then a shutdown timing. Each section reconfigures the simulator
 * through the BenchContext before its runs, prints one line per figure and adds its figures to the
 * JSON report. Throughput raises fastestSequenceFps_, which Run then compares against the
 * exposure-limited rate to judge whether pacing was really off, so that check must follow the
 * throughput section. A quick plan cuts the sizes to the first scaling size and the repetitions to
 * one. Two standalone entry points, an allocation check and a single sequence for a profiler,
 * return process exit codes.
 */
#include "bench/report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/property_bench.h"
#include "bench/sequence_bench.h"
#include "bench/snap_bench.h"
#include "bench/stats.h"
#include "bench/stop_bench.h"

namespace qv::bench {
namespace {

using nlohmann::ordered_json;

// kMB and kGB are decimal, for frame sizes and transfer rates; kMiB is binary, for resident memory
// and budgets.
constexpr double kMB = 1e6;
constexpr double kGB = 1e9;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr size_t kBudgetSlackBytes = size_t{32} << 20;  // the memory goal's 32 MiB
// The same 10 ms exposure serves throughput, memory and RunOneSequence, and it sets the paced
// limit in Run: 1000 / 10 = 100 fps.
constexpr double kThroughputExposureMs = 10.0;
// Pacing counts as off when sequences run this much faster than the fastest
// rate the camera's exposure allows (one frame per exposure).
constexpr double kPacedMargin = 1.2;
// These bounds are passed to FramesFor, which picks a frame count from the frame's byte size.
// Quick runs use kQuickFrames instead.
constexpr size_t kMinFrames = 30, kMaxFrames = 1000;
constexpr size_t kMemoryRunFrames = 1000;
constexpr size_t kQuickFrames = 40;
// Each snap size is measured once per exposure here, and each exposure gives its own JSON entry.
constexpr double kSnapExposuresMs[] = {1.0, 10.0};
constexpr int kSnaps = 9;
constexpr int kPropertyPasses = 31;
constexpr int kStops = 5;
constexpr int kShutdowns = 3;
constexpr size_t kCheckFrames = 40;

// Only these sizes get the extra noise-on throughput run and, outside quick mode, the memory run.
const FrameSize kHeadlineMono{2048, 2048};
const FrameSize kHeadlineColour{3840, 2160};

bool SameSize(FrameSize a, FrameSize b) { return a.width == b.width && a.height == b.height; }
bool IsHeadline(const CameraKind& kind, FrameSize size) {
  // The mono kind is recognised by the address of kMono16, so any other CameraKind object, even an
  // identical copy, is matched against the colour headline.
  return SameSize(size, &kind == &kMono16 ? kHeadlineMono : kHeadlineColour);
}

// Reads the 1, 5 and 15 minute averages as text. If the file cannot be read, the three strings
// stay empty and only the two separating spaces come back.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// ISO 8601 in UTC with a trailing Z. The 20 characters plus the terminator fit in the 32-byte
// buffer.
std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

// frameMB is in decimal megabytes: a 2048x2048 frame at 2 bytes per pixel gives 8,388,608 / 1e6 =
// 8.39.
ordered_json SizeJson(const CameraKind& kind, FrameSize size) {
  return {{"camera", kind.device},
          {"width", size.width},
          {"height", size.height},
          {"bytesPerPixel", kind.bytesPerPixel},
          {"frameMB", double(size.width) * size.height * kind.bytesPerPixel / kMB}};
}

class Runner {
 public:
  Runner(BenchContext& context, const RunPlan& plan) : context_(context), plan_(plan) {}

  bool Run(ordered_json* report, std::string* error);

 private:
  // In quick mode only the first scaling size is kept, so every per-size loop runs once.
  std::vector<FrameSize> Sizes() const {
    if (plan_.quick) return {ScalingSizes().front()};
    return ScalingSizes();
  }
  int Repetitions() const { return plan_.quick ? 1 : plan_.repetitions; }

  bool Throughput(const CameraKind& kind, FrameSize size, bool noise, ordered_json* out,
                  std::string* error);
  bool Memory(const CameraKind& kind, FrameSize size, ordered_json* out, std::string* error);
  bool Snap(const CameraKind& kind, FrameSize size, ordered_json* out, std::string* error);
  bool Properties(ordered_json* out, std::string* error);
  bool Stops(ordered_json* out, std::string* error);

  BenchContext& context_;
  const RunPlan& plan_;
  // Only Throughput raises this value, and only Run reads it, for the "pacingSwitch" entry.
  double fastestSequenceFps_ = 0.0;  // evidence for the pacing switch
};

bool Runner::Throughput(const CameraKind& kind, FrameSize size, bool noise, ordered_json* out,
                        std::string* error) {
  // Pacing is off so that the frame path, not the exposure, sets the rate. The noise flag switches
  // the sensor model for the second headline run.
  if (!context_.Configure({/*pacing=*/false, noise})) {
    *error = "the simulator refused its configuration";
    return false;
  }
  // The frame count starts at 0 and is filled in just below.
  SequenceSetup setup{&kind, size, 0, kThroughputExposureMs};
  const size_t bytes = size_t{size.width} * size.height * kind.bytesPerPixel;
  setup.frames = plan_.quick ? kQuickFrames : FramesFor(bytes, kMinFrames, kMaxFrames);
  setup.runs = Repetitions();
  // With a baseline, each result also carries a two-memcpy copy of the same frames. Its fps and
  // CPU are reported as "memcpy" figures.
  setup.withBaseline = true;
  std::vector<SequenceResult> results;
  if (!RunSequences(context_, setup, &results, error)) return false;
  std::vector<double> fps, baselineFps, allocations, moduleAllocations, threadCpu, processCpu,
      baselineCpu, peak;
  for (const SequenceResult& result : results) {
    // Peak growth over idle is clamped at zero, because subtracting a larger unsigned value would
    // wrap.
    peak.push_back(result.peakResident > result.residentIdle
                       ? double(result.peakResident - result.residentIdle)
                       : 0.0);
    baselineFps.push_back(result.baseline.fps);
    baselineCpu.push_back(result.baseline.cpuPerFrame);
    fps.push_back(result.fps);
    threadCpu.push_back(result.threadCpuPerFrame);
    processCpu.push_back(result.processCpuPerFrame);
    allocations.push_back(result.allocationsPerFrame);
    moduleAllocations.push_back(result.moduleAllocationsPerFrame);
  }
  // CPU figures come in seconds per frame and are reported in milliseconds.
  const double copyCpuMs = Median(baselineCpu) * 1e3, threadCpuMs = Median(threadCpu) * 1e3;
  const double medianFps = Median(fps), medianBaseline = Median(baselineFps);
  // This is the highest median across all throughput calls, noise runs included, which is what the
  // pacing check in Run uses.
  fastestSequenceFps_ = std::max(fastestSequenceFps_, medianFps);
  ordered_json j = SizeJson(kind, size);
  j["sensorModel"] = noise;
  j["frames"] = setup.frames;
  j["fps"] = medianFps;
  // Example: 100 fps of 8,388,608-byte frames is 100 × 8,388,608 / 1e9 = 0.84 GB/s.
  j["GBps"] = medianFps * bytes / kGB;
  j["memcpyFps"] = medianBaseline;
  j["memcpyGBps"] = medianBaseline * bytes / kGB;
  j["ratio"] = Ratio(medianFps, medianBaseline);
  j["memcpyCpuMsPerFrame"] = copyCpuMs;
  j["deliveringThreadCpuMsPerFrame"] = threadCpuMs;
  j["processCpuMsPerFrame"] = Median(processCpu) * 1e3;
  j["cpuRatio"] = Ratio(copyCpuMs, threadCpuMs);
  j["peakOverIdleMiB"] = Median(peak) / kMiB;
  // The host limit is taken from the first result only.
  j["hostLimitMiB"] = results.front().hostLimitBytes / kMiB;
  // Allocations report the worst run rather than the median, so a single allocating run is never
  // hidden.
  j["allocationsPerFrame"] = *std::max_element(allocations.begin(), allocations.end());
  j["moduleAllocationsPerFrame"] =
      *std::max_element(moduleAllocations.begin(), moduleAllocations.end());
  std::printf(
      "throughput %-12s %4ux%-4u %u B/px %6.1f MB  noise %-3s  %7.1f fps %5.2f GB/s  "
      "two memcpys %7.1f fps %5.2f GB/s  ratio %.3f  CPU/frame: sequence thread %.3f ms, "
      "process %.3f ms, two memcpys %.3f ms\n",
      kind.device, size.width, size.height, kind.bytesPerPixel, bytes / kMB, noise ? "on" : "off",
      medianFps, medianFps * bytes / kGB, medianBaseline, medianBaseline * bytes / kGB,
      Ratio(medianFps, medianBaseline), threadCpuMs, Median(processCpu) * 1e3, copyCpuMs);
  std::fflush(stdout);
  out->push_back(j);
  return true;
}

bool Runner::Memory(const CameraKind& kind, FrameSize size, ordered_json* out, std::string* error) {
  if (!context_.Configure({/*pacing=*/false, /*noise=*/false})) {
    *error = "the simulator refused its configuration";
    return false;
  }
  // Memory uses a fixed 1000-frame run (40 in quick mode) instead of a count scaled to the frame
  // size.
  SequenceSetup setup{&kind, size, plan_.quick ? kQuickFrames : kMemoryRunFrames,
                      kThroughputExposureMs};
  std::vector<SequenceResult> results;
  if (!RunSequences(context_, setup, &results, error)) return false;
  // Only the first result is reported.
  const SequenceResult& r = results.front();
  // The budget is one frame buffer, plus the host's buffer limit, plus 32 MiB of slack. For
  // example, an 8 MiB frame with a 256 MiB host limit gives 296 MiB.
  const size_t budget = r.frameBytes + r.hostLimitBytes + kBudgetSlackBytes;
  // Growth is measured from before the camera opened, so it includes what opening costs. It is
  // clamped at zero like the idle figure.
  const size_t growth =
      r.peakResident > r.residentBeforeOpen ? r.peakResident - r.residentBeforeOpen : 0;
  ordered_json j = SizeJson(kind, size);
  j["frames"] = r.frames;
  j["allocationsPerFrame"] = r.allocationsPerFrame;
  j["moduleAllocationsPerFrame"] = r.moduleAllocationsPerFrame;
  j["frameBufferMiB"] = r.frameBytes / kMiB;
  j["hostLimitMiB"] = r.hostLimitBytes / kMiB;
  j["budgetMiB"] = budget / kMiB;
  j["residentBeforeOpenMiB"] = r.residentBeforeOpen / kMiB;
  j["residentIdleMiB"] = r.residentIdle / kMiB;
  j["peakResidentMiB"] = r.peakResident / kMiB;
  j["peakOverBeforeOpenMiB"] = growth / kMiB;
  j["peakOverIdleMiB"] =
      (r.peakResident > r.residentIdle ? r.peakResident - r.residentIdle : 0) / kMiB;
  j["peakCoversSequenceOnly"] = r.peakReset;
  j["ratioToBudget"] = Ratio(double(growth), double(budget));
  std::printf(
      "memory     %-12s %4ux%-4u %5zu frames  allocations/frame %.3f (module+SDK %.3f)  "
      "peak %.0f MiB (+%.0f MiB over before-open %.0f, idle %.0f)  budget %.0f MiB  ratio %.2f\n",
      kind.device, size.width, size.height, r.frames, r.allocationsPerFrame,
      r.moduleAllocationsPerFrame, r.peakResident / kMiB, growth / kMiB,
      r.residentBeforeOpen / kMiB, r.residentIdle / kMiB, budget / kMiB,
      Ratio(double(growth), double(budget)));
  std::fflush(stdout);
  out->push_back(j);
  return true;
}

bool Runner::Snap(const CameraKind& kind, FrameSize size, ordered_json* out, std::string* error) {
  if (!context_.Configure({/*pacing=*/true, /*noise=*/false})) {
    *error = "the simulator refused its configuration";
    return false;
  }
  for (double exposure : kSnapExposuresMs) {
    // All repetitions on one open camera: the simulator keeps every camera
    // it opened, with its frame storage, until the process ends.
    std::vector<SnapResult> runs(1);
    // Full runs take 9 snaps per repetition, for example 27 with three repetitions; quick runs
    // take 2.
    const int snaps = plan_.quick ? 2 : kSnaps * Repetitions();
    if (!RunSnaps(context_, kind, size, exposure, snaps, &runs[0], error)) return false;
    // Collects one SnapResult field, chosen by a pointer to member, across the runs and takes its
    // median.
    auto median = [&](double SnapResult::*field) {
      std::vector<double> v;
      for (const auto& s : runs) v.push_back(s.*field);
      return Median(v);
    };
    ordered_json j = SizeJson(kind, size);
    j["exposureMs"] = exposure;
    j["realExposureMs"] = median(&SnapResult::realExposureMs);
    j["captureImageMs"] = median(&SnapResult::moduleMs);
    j["directSdkSnapMs"] = median(&SnapResult::sdkMs);
    j["frameCopyMs"] = median(&SnapResult::copyMs);
    j["readoutMs"] = median(&SnapResult::readoutMs);
    j["overheadMs"] = median(&SnapResult::overheadMs);
    j["ratio"] = Ratio(median(&SnapResult::moduleMs), median(&SnapResult::sdkMs));
    j["captureImageCpuMs"] = median(&SnapResult::moduleCpuMs);
    j["directSdkSnapCpuMs"] = median(&SnapResult::sdkCpuMs);
    // The printed values are read back from the JSON just built, so the line and the report cannot
    // disagree.
    std::printf(
        "snap       %-12s %4ux%-4u exposure %4.1f ms (real %.3f)  CaptureImage %7.3f ms  "
        "direct SDK %7.3f ms (readout %.3f, copy %.3f)  overhead %+.3f ms  ratio %.3f  CPU: %.3f "
        "against %.3f ms\n",
        kind.device, size.width, size.height, exposure, j["realExposureMs"].get<double>(),
        j["captureImageMs"].get<double>(), j["directSdkSnapMs"].get<double>(),
        j["readoutMs"].get<double>(), j["frameCopyMs"].get<double>(), j["overheadMs"].get<double>(),
        j["ratio"].get<double>(), j["captureImageCpuMs"].get<double>(),
        j["directSdkSnapCpuMs"].get<double>());
    std::fflush(stdout);
    out->push_back(j);
  }
  return true;
}

bool Runner::Properties(ordered_json* out, std::string* error) {
  // An empty configuration means the defaults, so neither pacing nor noise is set explicitly.
  if (!context_.Configure({})) {
    *error = "the simulator refused its configuration";
    return false;
  }
  // The most featured model: the one with the most properties.
  std::string device;
  unsigned most = 0;
  // Each model is opened to count its properties. Only a strictly larger count replaces the
  // choice, so on a tie the earlier model wins.
  for (const std::string& model : BuiltInModels()) {
    const unsigned n = PropertyCountOf(context_, model);
    if (n > most) most = n, device = model;
  }
  const int passes = plan_.quick ? 2 : kPropertyPasses;
  std::vector<double> pass, writeRead;
  ordered_json slowest;
  unsigned properties = 0;
  // Timings are collected per repetition, but properties and slowest are overwritten each time, so
  // only the last repetition's list is reported.
  for (int r = 0; r < Repetitions(); ++r) {
    PropertyResult p;
    if (!RunPropertyAccess(context_, device, {}, passes, &p, error)) return false;
    pass.push_back(p.passMs);
    writeRead.push_back(p.exposureWriteReadMs);
    properties = p.properties;
    slowest = ordered_json::array();
    for (const auto& [name, us] : p.slowest) slowest.push_back({{"property", name}, {"us", us}});
  }
  (*out)["device"] = device;
  (*out)["properties"] = properties;
  (*out)["fullPassMs"] = Median(pass);
  (*out)["perPropertyUs"] = Median(pass) * 1e3 / std::max(properties, 1u);
  (*out)["exposureWriteReadMs"] = Median(writeRead);
  (*out)["slowestReads"] = slowest;
  // The pass on the bench camera at every frame size: property access should
  // not depend on it.
  ordered_json bySize = ordered_json::array();
  // Each size gets one run with no repetitions, after PixelType and Resolution are set to match
  // the bench camera at that size.
  for (FrameSize size : Sizes()) {
    PropertyResult p;
    if (!RunPropertyAccess(context_, kMono16.device,
                           {{"PixelType", kMono16.pixelType}, {"Resolution", ResolutionText(size)}},
                           passes, &p, error))
      return false;
    ordered_json j = SizeJson(kMono16, size);
    j["properties"] = p.properties;
    j["fullPassMs"] = p.passMs;
    j["exposureWriteReadMs"] = p.exposureWriteReadMs;
    bySize.push_back(j);
    std::printf("properties %-12s %4ux%-4u %u properties  full read pass %.3f ms\n", kMono16.device,
                size.width, size.height, p.properties, p.passMs);
  }
  (*out)["bySize"] = bySize;
  std::printf(
      "properties %-16s %u properties  full read pass %.3f ms (%.1f us each)  "
      "Exposure write+read %.3f ms\n",
      device.c_str(), properties, Median(pass), Median(pass) * 1e3 / std::max(properties, 1u),
      Median(writeRead));
  std::fflush(stdout);
  return true;
}

bool Runner::Stops(ordered_json* out, std::string* error) {
  // The whole stop matrix runs twice, once paced and once unpaced, and the simulator is
  // reconfigured before each pass.
  for (bool pacing : {true, false}) {
    if (!context_.Configure({pacing, /*noise=*/false})) {
      *error = "the simulator refused its configuration";
      return false;
    }
    for (FrameSize size : Sizes()) {
      for (const CameraKind* kind : {&kMono16, &kColour64}) {
        for (StopCase c : {StopCase::FreeRunning, StopCase::ExternalTrigger}) {
          if (c == StopCase::ExternalTrigger && (!kind->triggerLines || !pacing))
            continue;  // the colour model has no trigger line; a pulse is not paced
          StopResult s;
          // Each run performs 5 stops, or 1 in quick mode; s gets the typical and the largest
          // StopSequence time.
          if (!RunStops(context_, *kind, size, c, plan_.quick ? 1 : kStops, &s, error))
            return false;
          ordered_json j = SizeJson(*kind, size);
          j["mode"] = StopCaseName(c);
          j["pacing"] = pacing;
          j["stopMs"] = s.stopMs;
          j["maxStopMs"] = s.maxStopMs;
          std::printf(
              "stop       %-12s %4ux%-4u %-16s pacing %-3s  StopSequence %.3f ms (max %.3f)\n",
              kind->device, size.width, size.height, StopCaseName(c), pacing ? "on" : "off",
              s.stopMs, s.maxStopMs);
          std::fflush(stdout);
          out->push_back(j);
        }
      }
    }
  }
  return true;
}

bool Runner::Run(ordered_json* report, std::string* error) {
  auto& r = *report;
  r["started"] = UtcNow();
  r["conditions"] = {{"statistic", "median over the repetitions"},
                     {"repetitions", Repetitions()},
                     {"cpus", std::thread::hardware_concurrency()},
                     {"loadAverageAtStart", LoadAverage()},
                     {"quick", plan_.quick}};
  std::printf("frame_path_bench: medians over %d repetition(s); load average %s\n", Repetitions(),
              LoadAverage().c_str());

  ordered_json throughput = ordered_json::array();
  for (FrameSize size : Sizes())
    for (const CameraKind* kind : {&kMono16, &kColour64}) {
      if (!Throughput(*kind, size, /*noise=*/false, &throughput, error)) return false;
      // Every kind and size gets a noise-off run. A noise-on run is added only at the headline
      // sizes, or at the single size in quick mode.
      if ((plan_.quick || IsHeadline(*kind, size)) &&
          !Throughput(*kind, size, /*noise=*/true, &throughput, error))
        return false;
    }
  r["throughput"] = throughput;
  // Pacing counts as in effect only when the fastest sequence beats the paced limit by the margin:
  // with a 10 ms exposure, that means faster than 1.2 × 100 = 120 fps.
  const double pacedLimit = 1000.0 / kThroughputExposureMs;
  r["pacingSwitch"] = {{"requested", "QUORVEX_SIM_PACING=off and \"pacing\": false"},
                       {"exposureMs", kThroughputExposureMs},
                       {"pacedLimitFps", pacedLimit},
                       {"fastestSequenceFps", fastestSequenceFps_},
                       {"inEffect", fastestSequenceFps_ > kPacedMargin * pacedLimit}};
  std::printf(
      "pacing     off requested: fastest sequence %.1f fps against at most %.0f fps "
      "paced -> %s\n",
      fastestSequenceFps_, pacedLimit,
      fastestSequenceFps_ > kPacedMargin * pacedLimit ? "in effect" : "NOT in effect");

  ordered_json memory = ordered_json::array();
  // A quick run measures memory only for mono at the first size. A full run measures each kind at
  // its own headline size.
  if (plan_.quick) {
    if (!Memory(kMono16, Sizes().front(), &memory, error)) return false;
  } else {
    for (const CameraKind* kind : {&kMono16, &kColour64})
      if (!Memory(*kind, &*kind == &kMono16 ? kHeadlineMono : kHeadlineColour, &memory, error))
        return false;
  }
  r["memory"] = memory;

  ordered_json snaps = ordered_json::array();
  for (FrameSize size : Sizes())
    for (const CameraKind* kind : {&kMono16, &kColour64})
      if (!Snap(*kind, size, &snaps, error)) return false;
  r["snap"] = snaps;

  ordered_json properties;
  if (!Properties(&properties, error)) return false;
  r["properties"] = properties;

  ordered_json stops = ordered_json::array();
  if (!Stops(&stops, error)) return false;
  r["stop"] = stops;

  if (!context_.Configure({})) return false;
  double shutdownMs = 0.0;
  // The shutdown timing uses the mono camera: 3 shutdowns, or 1 in quick mode, giving one figure
  // in milliseconds.
  if (!RunShutdowns(context_, kMono16, plan_.quick ? 1 : kShutdowns, &shutdownMs, error))
    return false;
  r["shutdown"] = {{"camera", kMono16.device},
                   {"ms", shutdownMs},
                   {"note", "bounded by the status monitor's 1 s sleep"}};
  std::printf("shutdown   %-12s initialised camera: %.1f ms\n", kMono16.device, shutdownMs);
  // Recording the load again at the end shows whether the machine got busier during the run.
  r["conditions"]["loadAverageAtEnd"] = LoadAverage();
  r["finished"] = UtcNow();
  return true;
}

}  // namespace

// A fresh Runner per call starts fastestSequenceFps_ at zero.
bool RunAll(BenchContext& context, const RunPlan& plan, ordered_json* report, std::string* error) {
  Runner runner(context, plan);
  return runner.Run(report, error);
}

// Runs a paced 40-frame sequence with a 1 ms exposure at the first scaling size. It returns 1 on a
// refused configuration, a failed run or any module or SDK allocation per frame, and 0 otherwise.
int CheckNoAllocationPerFrame(BenchContext& context) {
  std::string error;
  if (!context.Configure({/*pacing=*/true, /*noise=*/false})) {
    std::fprintf(stderr, "frame_path_bench: the simulator refused its configuration\n");
    return 1;
  }
  SequenceSetup setup{&kMono16, ScalingSizes().front(), kCheckFrames, 1.0};
  std::vector<SequenceResult> results;
  if (!RunSequences(context, setup, &results, &error)) {
    std::fprintf(stderr, "frame_path_bench: %s\n", error.c_str());
    return 1;
  }
  const SequenceResult& r = results.front();
  std::printf(
      "%s %ux%u: %zu frames, %.2f allocations per frame on the delivering thread by the module "
      "and the SDK (%.2f in all)\n",
      kMono16.device, setup.size.width, setup.size.height, r.frames, r.moduleAllocationsPerFrame,
      r.allocationsPerFrame);
  // Only the module's and the SDK's count: the host's image buffer grows its
  // ring when a loaded machine slows the consumer, a warm-up of the host's
  // own, not an allocation of the frame path.
  if (r.moduleAllocationsPerFrame > 0) {
    std::fprintf(stderr, "frame_path_bench: the steady sequence allocates per frame\n");
    return 1;
  }
  return 0;
}

// mono picks kMono16, otherwise kColour64. Only the first result is printed, with GB/s computed
// from its frameBytes.
int RunOneSequence(BenchContext& context, bool mono, FrameSize size, size_t frames) {
  std::string error;
  if (!context.Configure({/*pacing=*/false, /*noise=*/false})) {
    std::fprintf(stderr, "frame_path_bench: the simulator refused its configuration\n");
    return 1;
  }
  const CameraKind& kind = mono ? kMono16 : kColour64;
  SequenceSetup setup{&kind, size, frames, kThroughputExposureMs};
  std::vector<SequenceResult> results;
  if (!RunSequences(context, setup, &results, &error)) {
    std::fprintf(stderr, "frame_path_bench: %s\n", error.c_str());
    return 1;
  }
  const SequenceResult& r = results.front();
  std::printf(
      "%s %ux%u: %zu frames %.1f fps %.2f GB/s  CPU/frame: sequence thread %.3f ms, "
      "process %.3f ms\n",
      kind.device, size.width, size.height, r.frames, r.fps, r.fps * r.frameBytes / kGB,
      r.threadCpuPerFrame * 1e3, r.processCpuPerFrame * 1e3);
  return 0;
}

}  // namespace qv::bench
