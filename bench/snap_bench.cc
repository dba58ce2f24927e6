/*
 * Measures one snap made straight on the simulator's SDK camera against the host's CaptureImage,
 * alternating the two on the same open camera. It also splits the direct time into exposure, one
 * frame copy and the remainder. RunSnaps opens the session over a HostCoreImpl and looks up the
 * SDK camera the context holds for the same kind. It drops the first pair as warm-up and stores
 * medians of the remaining snaps. CopySeconds supplies the copy term.
 */
#include "bench/snap_bench.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/camera_session.h"
#include "bench/cpu_clock.h"
#include "bench/stats.h"
#include "host/core/host_core_impl.h"

namespace qv::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPullWaitMs = 5000;  // far beyond any exposure the runs use
constexpr int kBitsPerByte = 8;
constexpr size_t kValueLength = 1024;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool SdkSnap(SdkCamera* sdk, std::vector<unsigned char>* buffer, int bitsPerPixel) {
  sdk->PrepareSnap();
  sdk->TriggerFrames(1);
  // A negative return from the pull counts as a failed snap; zero or more succeeds.
  return sdk->PullFrame(kPullWaitMs, buffer->data(), bitsPerPixel, -1, nullptr) >= 0;
}

}  // namespace

double CopySeconds(size_t bytes, int rounds) {
  std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
  // One untimed copy warms both buffers before any round is timed. With rounds of zero or less,
  // the median of no times is 0.
  std::memcpy(to.data(), from.data(), bytes);
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    from[i % bytes] = static_cast<unsigned char>(i);
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  volatile unsigned char sink = to[bytes / 2];
  (void)sink;
  return Median(times);
}

bool RunSnaps(const BenchContext& context, const CameraKind& kind, FrameSize size,
              double exposureMs, int snaps, SnapResult* result, std::string* error) {
  host::HostCoreImpl core;
  auto session = OpenCamera(context.module(), kind.device, &core,
                            {{"PixelType", kind.pixelType},
                             {"Resolution", ResolutionText(size)},
                             {"Exposure", std::to_string(exposureMs)}},
                            error);
  if (!session) return false;
  MM::Camera* camera = session->camera();
  SdkCamera* sdk = context.SdkCameraOf(kind.id);
  if (sdk == nullptr) {
    *error = std::string(kind.id) + ": the simulator has no such open camera";
    return false;
  }
  const size_t bytes = size_t{size.width} * size.height * kind.bytesPerPixel;
  std::vector<unsigned char> buffer(bytes, 0);
  // For example, 2 bytes per pixel gives 16 bits.
  const int bits = static_cast<int>(kind.bytesPerPixel) * kBitsPerByte;

  std::vector<double> sdkMs, moduleMs, differenceMs, sdkCpuMs, moduleCpuMs;
  // Alternate the two kinds so both see the same load; a direct snap's
  // frame-ready event leaves the module a pending frame signal, which the
  // module snap that follows finds and ignores (its pull is pending, it waits).
  for (int i = 0; i < snaps + 1; ++i) {
    const double c0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    if (!SdkSnap(sdk, &buffer, bits)) {
      *error = session->name() + ": direct SDK snap failed";
      return false;
    }
    const auto t1 = Clock::now();
    const double c1 = ThreadCpuSeconds();
    if (camera->CaptureImage() != 0) {
      *error = session->name() + ": CaptureImage failed";
      return false;
    }
    const auto t2 = Clock::now();
    const double c2 = ThreadCpuSeconds();
    if (i == 0) continue;  // warm-up: the simulator builds its picture
    sdkMs.push_back(Ms(t1 - t0));
    moduleMs.push_back(Ms(t2 - t1));
    // Pairing within one iteration lets a slow moment that hits both snaps cancel out. The median
    // of these differences is not the difference of the two medians.
    differenceMs.push_back(Ms(t2 - t1) - Ms(t1 - t0));
    sdkCpuMs.push_back((c1 - c0) * 1e3);
    moduleCpuMs.push_back((c2 - c1) * 1e3);
  }
  char value[kValueLength] = {};
  // The property arrives as text in a zeroed buffer; atof yields 0 when it is not a number.
  session->device()->ReadProperty("RealExposure", value);
  result->exposureMs = exposureMs;
  result->realExposureMs = std::atof(value);
  result->sdkMs = Median(sdkMs);
  result->moduleMs = Median(moduleMs);
  result->copyMs = CopySeconds(bytes, 9) * 1e3;
  // For example, sdkMs 15.2, realExposureMs 10.0 and copyMs 0.3 leave 4.9 ms of readout and
  // wake-up.
  result->readoutMs = result->sdkMs - result->realExposureMs - result->copyMs;
  result->overheadMs = Median(differenceMs);
  result->sdkCpuMs = Median(sdkCpuMs);
  result->moduleCpuMs = Median(moduleCpuMs);
  return true;
}

}  // namespace qv::bench
