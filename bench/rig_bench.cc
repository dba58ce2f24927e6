// rig_bench: several cameras of the module at once, each drained by its own
// host thread (host/core/camera_rig.h), against baselines measured in the
// same run.
//
//   rig_bench [--cameras N] [--size WxH] [--frames N]          free-running
//   rig_bench --triggered [--seconds S] [--rate HZ]            on the trigger bus
//
// Free-running (pacing off, each camera making its next frame as soon as one
// is pulled, the noiseless picture, 8-bit frames): the total GB/s the host
// received against the two-memcpy bound of the same streams (N threads each
// copying its camera's frames twice, as SDK -> frame buffer -> host storage
// do), in rounds that take turns with the bound; every frame accounted for
// (drops by cause: the module's and the host's must be none); and per camera
// the CPU of its delivering thread (the module's sequence thread, read in
// PushImage) per frame against one memcpy of the frame.
// Triggered: every camera on the simulated rig's bus at --rate, trigger delays
// 0, 2, 4 ... ms; the sets that are not complete and the largest spread in a
// set against the largest delay difference. The bus runs on real time, so
// a 10-minute run takes ten minutes (--seconds 600).
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/core/camera_rig.h"
#include "host/core/device_session.h"
#include "host/core/frame_stamps.h"
#include "host/core/module_loader.h"
#include "host/core/session_camera.h"
#include "host/core/trigger_bus.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace qv::host;

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kRounds = 5;  // free-running: rig and bound in turns

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Setup {
  int cameras = 4;
  unsigned width = 2448, height = 2048;  // the M5's full frame
  long frames = 300;                     // per camera and round
  bool triggered = false;
  double seconds = 5;
  double rateHz = 20;
};

// The host core of one camera, reading the delivering thread's CPU time at
// each push (only the module's sequence thread pushes).
class CpuReadingCore final : public StampedHostCore {
 public:
  using StampedHostCore::StampedHostCore;
  int PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                unsigned height, unsigned bytesPerPixel, const char* metadata,
                bool process) override {
    const double cpu = ThreadCpu();
    if (pushes.fetch_add(1) == 0) firstCpu = cpu;
    lastCpu = cpu;
    return StampedHostCore::PushImage(caller, pixels, width, height, bytesPerPixel, metadata,
                                      process);
  }
  void Reset() { pushes = 0; }
  // CPU seconds of the delivering thread per frame, from the first push to
  // the last since Reset.
  double CpuPerFrame() const {
    const long n = pushes.load();
    return n > 1 ? (lastCpu.load() - firstCpu.load()) / static_cast<double>(n - 1) : 0.0;
  }

 private:
  std::atomic<long> pushes{0};
  std::atomic<double> firstCpu{0}, lastCpu{0};
};

class CountingSink final : public RigSink {
 public:
  bool Take(ImageFrame& frame, const FrameTiming&, std::string*) override {
    bytes += static_cast<double>(frame.pixels.size());
    return true;
  }
  double bytes = 0;
};

std::string Config(const Setup& setup) {
  std::string cameras;
  for (int i = 1; i <= setup.cameras; ++i) {
    if (!cameras.empty()) cameras += ", ";
    cameras += R"({"id": "rig-)" + std::to_string(i) + R"(", "displayName": "Rig )" +
               std::to_string(i) + R"(", "modelOverrides": {"resolutions": [[)" +
               std::to_string(setup.width) + ", " + std::to_string(setup.height) + "]]}}";
  }
  // Free-running, each camera makes its next frame as soon as one is pulled:
  // the frame path, not the simulator, sets the pace.
  return std::string(R"({"noise": false, "timeStamp": true, "callLog": false, "pacing": )") +
         (setup.triggered ? "true" : R"(false, "waitForPull": true)") + R"(, "cameras": [)" +
         cameras + "]}";
}

// `threads` threads, each copying `frames` frames of `bytes` twice; GB/s.
double TwoMemcpyBound(int threads, size_t bytes, long frames) {
  std::vector<std::thread> workers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([bytes, frames] {
      std::vector<unsigned char> sdk(bytes, 0x5a), buffer(bytes), host(bytes);
      for (long i = 0; i < frames; ++i) {
        sdk[static_cast<size_t>(i) % bytes] = static_cast<unsigned char>(i);
        std::memcpy(buffer.data(), sdk.data(), bytes);
        std::memcpy(host.data(), buffer.data(), bytes);
      }
      volatile unsigned char keep = host[bytes / 2];
      (void)keep;
    });
  }
  for (std::thread& worker : workers) worker.join();
  return static_cast<double>(bytes) * static_cast<double>(frames) * threads /
         Seconds(Clock::now() - start) / 1e9;
}

// CPU seconds of one memcpy of `bytes`, the median of a few.
double MemcpySeconds(size_t bytes) {
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    from[static_cast<size_t>(i)] = static_cast<unsigned char>(i);
    const double cpu = ThreadCpu();
    std::memcpy(to.data(), from.data(), bytes);
    times.push_back(ThreadCpu() - cpu);
  }
  std::nth_element(times.begin(), times.begin() + 10, times.end());
  return times[10];
}

bool ParseArgs(int argc, char** argv, Setup* setup) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--triggered") {
      setup->triggered = true;
    } else if (arg == "--cameras" && hasValue) {
      setup->cameras = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--frames" && hasValue) {
      setup->frames = std::max(1L, std::atol(argv[++i]));
    } else if (arg == "--seconds" && hasValue) {
      setup->seconds = std::atof(argv[++i]);
    } else if (arg == "--rate" && hasValue) {
      setup->rateHz = std::atof(argv[++i]);
    } else if (arg == "--size" && hasValue &&
               std::sscanf(argv[++i], "%ux%u", &setup->width, &setup->height) == 2) {
    } else {
      std::fprintf(stderr,
                   "usage: rig_bench [--cameras N] [--size WxH] [--frames N] | --triggered "
                   "[--seconds S] [--rate HZ]\n");
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  if (!ParseArgs(argc, argv, &setup)) return 2;
  const std::string adapters = QUORVEX_BENCH_ADAPTER_DIR;
  void* sdk = dlopen((adapters + "/libQuorvex.so").c_str(), RTLD_NOW);
  auto configure = sdk ? reinterpret_cast<int (*)(const char*)>(dlsym(sdk, "QvSimConfigure"))
                       : nullptr;
  if (configure == nullptr || configure(Config(setup).c_str()) != 0) {
    std::fprintf(stderr, "rig_bench: the simulated SDK in %s cannot be configured\n",
                 adapters.c_str());
    return 3;
  }
  std::string error;
  auto module = ModuleLoader::Open(ModulePathIn(adapters), &error);
  if (module == nullptr) {
    std::fprintf(stderr, "rig_bench: %s\n", error.c_str());
    return 3;
  }
  const std::vector<OfferedDevice> devices = module->ListDevices();
  std::vector<std::unique_ptr<CpuReadingCore>> cores;
  std::vector<std::unique_ptr<DeviceSession>> sessions;
  std::vector<std::unique_ptr<SessionCamera>> cameras;
  std::vector<std::unique_ptr<CountingSink>> sinks;
  std::vector<RigCamera*> cameraList;
  std::vector<RigSink*> sinkList;
  for (int i = 0; i < setup.cameras && i < static_cast<int>(devices.size()); ++i) {
    ImageBufferLimits limits;
    limits.maxBytes = size_t{256} << 20;
    cores.push_back(std::make_unique<CpuReadingCore>(limits));
    sessions.push_back(DeviceSession::Open(*module, devices[i].name, cores.back().get(), {}, &error));
    if (sessions.back() == nullptr) {
      std::fprintf(stderr, "rig_bench: %s\n", error.c_str());
      return 1;
    }
    MM::Device& device = *sessions.back()->device();
    device.WriteProperty("Exposure", setup.triggered ? "1" : "0.02");
    if (setup.triggered) {
      device.WriteProperty("IO:Trigger Source", "Opto-isolated input");
      device.WriteProperty("IO:Trigger Delay", std::to_string(2000 * i).c_str());
    }
    cameras.push_back(std::make_unique<SessionCamera>(*sessions.back(), *cores.back()));
    sinks.push_back(std::make_unique<CountingSink>());
    cameraList.push_back(cameras.back().get());
    sinkList.push_back(sinks.back().get());
  }
  std::unique_ptr<TriggerBus> bus;
  RigOptions options;
  options.count = setup.triggered ? static_cast<long>(setup.seconds * setup.rateHz) : setup.frames;
  options.stopOnOverflow = true;
  if (setup.triggered) {
    bus = TriggerBus::Bind(adapters, &error);
    if (bus == nullptr) {
      std::fprintf(stderr, "rig_bench: %s\n", error.c_str());
      return 1;
    }
  }
  const size_t frameBytes = size_t{setup.width} * setup.height;
  // Free-running, the rig and its bound take turns, round by round, so that
  // both see the same machine (a shared one's speed changes by the second);
  // the ratio is the median round's.
  const int rounds = setup.triggered ? 1 : kRounds;
  std::vector<double> ratios;
  RigResult result;
  bool whole = true;  // no frame dropped by the module or the host in any round
  for (int round = 0; round < rounds; ++round) {
    for (auto& sink : sinks) sink->bytes = 0;
    for (auto& core : cores) core->Reset();
    result = RunRig(cameraList, sinkList, options, {}, [&] {
      if (bus != nullptr) bus->Start(setup.rateHz);
    });
    if (bus != nullptr) bus->Stop();
    if (!result.startError.empty()) break;
    for (const CameraRun& run : result.cameras) {
      // Frames the camera made and nobody pulled in time (a camera that
      // overruns its host) are the camera's; the module's and the host's own
      // losses are the buffer's.
      const CameraDrops drops = DropsOf(run);
      whole = whole && !run.failed && drops.refused == 0 && drops.cleared == 0;
    }
    if (setup.triggered) break;
    double received = 0;
    for (auto& sink : sinks) received += sink->bytes;
    const double gbps = received / result.seconds / 1e9;
    const double bound =
        TwoMemcpyBound(static_cast<int>(cameraList.size()), frameBytes, setup.frames);
    ratios.push_back(bound > 0 ? gbps / bound : 0.0);
    std::printf("round %d: %.2f GB/s received, two-memcpy bound %.2f GB/s, ratio %.2f\n",
                round + 1, gbps, bound, ratios.back());
  }
  for (auto& session : sessions) session->camera()->StopSequence();
  if (!result.startError.empty()) {
    std::fprintf(stderr, "rig_bench: %s\n", result.startError.c_str());
    return 1;
  }
  std::vector<std::vector<FrameTiming>> timings;
  std::printf("%zu cameras, %ux%u 8-bit, %s, %.2f s%s\n", cameraList.size(), setup.width,
              setup.height, setup.triggered ? "triggered" : "free-running, pacing off",
              result.seconds, setup.triggered ? "" : " (the last round)");
  const double memcpySeconds = MemcpySeconds(frameBytes);
  for (size_t i = 0; i < result.cameras.size(); ++i) {
    const CameraRun& run = result.cameras[i];
    const CameraDrops drops = DropsOf(run);
    timings.push_back(run.timings);
    std::printf("  %s: %lu frames, dropped %lu (buffer full %lu, cleared %lu, never delivered "
                "%lu); delivering thread %.3f ms a frame = %.2f x a memcpy of it%s\n",
                run.name.c_str(), static_cast<unsigned long>(run.frames),
                static_cast<unsigned long>(drops.total()), static_cast<unsigned long>(drops.refused),
                static_cast<unsigned long>(drops.cleared), static_cast<unsigned long>(drops.skipped),
                cores[i]->CpuPerFrame() * 1e3,
                memcpySeconds > 0 ? cores[i]->CpuPerFrame() / memcpySeconds : 0.0,
                run.failed ? (" FAILED: " + run.failure).c_str() : "");
  }
  const MatchSummary summary = SummariseSets(
      MatchFrameSets(timings, setup.triggered ? MatchRule::Pulse : MatchRule::NearestStart),
      timings.size());
  if (setup.triggered) {
    const double largestDelayMs = 2.0 * static_cast<double>(cameraList.size() - 1);
    std::printf("sets: %zu complete, %zu not; largest spread in a set %.2f ms (delays span "
                "%.1f ms)\n",
                summary.complete, summary.incomplete,
                static_cast<double>(summary.largestSpreadUs) / 1e3, largestDelayMs);
    return whole && summary.incomplete == 0 ? 0 : 1;  // a triggered camera overruns nothing
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("ratio to the two-memcpy bound, median of %zu rounds: %.2f (%.2f to %.2f; goal >= "
              "0.9); no frame dropped by module or host: %s\n",
              ratios.size(), ratios[ratios.size() / 2], ratios.front(), ratios.back(),
              whole ? "yes" : "no");
  return whole ? 0 : 1;
}
