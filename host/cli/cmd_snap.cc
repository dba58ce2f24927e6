#include <boost/format.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/image_summary.h"
#include "host/cli/json_output.h"
#include "host/cli/output_file.h"
#include "host/cli/region_summary.h"
#include "host/core/interrupt.h"
#include "host/io/camera_description.h"
#include "host/io/frame_stamp.h"
#include "host/io/tiff_writer.h"

namespace qv::host::cli {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(20);
// After Ctrl-C, how long a capture may still take to end by itself, so the
// camera is shut down as on every other path.
constexpr auto kInterruptGrace = std::chrono::seconds(1);

// CaptureImage, on a thread of its own so Ctrl-C is heard during a long
// exposure (the device cannot cut one short). Its code, or false after Ctrl-C.
bool CaptureUnlessInterrupted(MM::Camera& camera, const Options& options, int* code,
                              ToolError* error) {
  InterruptGuard interrupt;
  std::packaged_task<int()> task([&camera] { return camera.CaptureImage(); });
  std::future<int> captured = task.get_future();
  std::thread capture(std::move(task));
  while (captured.wait_for(kPollPeriod) != std::future_status::ready) {
    if (InterruptGuard::Requested()) break;
  }
  if (!InterruptGuard::Requested()) {
    capture.join();
    *code = captured.get();
    return true;
  }
  *error = {kExitInterrupted, "the snap was interrupted (Ctrl-C): no file was written"};
  if (captured.wait_for(kInterruptGrace) != std::future_status::ready) {
    // The exposure goes on for as long as it was set; the user asked to leave
    // now. The process ends with the capture still waiting in the device.
    PrintFailure(*error, options.json);
    std::_Exit(error->code);
  }
  capture.join();
  return false;
}

}  // namespace

int RunSnap(const Options& options, ToolError* error) {
  if (!CheckOutputBeforeStart(options, error)) return error->code;
  const auto context = CameraContext::Open(options, error);
  if (context == nullptr) return error->code;
  MM::Camera& camera = context->camera();
  int code = 0;
  // A snap is an acquisition of one frame: frame 0, taken at its start.
  FrameStamp stamp;
  stamp.elapsedSeconds = 0.0;
  stamp.startTime = UtcNow();
  if (!CaptureUnlessInterrupted(camera, options, &code, error)) return error->code;
  if (code != 0) {
    *error = {kExitFailure, (boost::format("the capture failed: %s (code %d)") %
                             context->session().ErrorText(code) % code)
                                .str()};
    return error->code;
  }
  const ImageView image{camera.ImagePixels(), camera.ImageWidth(), camera.ImageHeight(),
                        camera.ImageBytesPerPixel()};
  ImageSummary summary;
  summary.width = image.width;
  summary.height = image.height;
  summary.bytesPerPixel = image.bytesPerPixel;
  summary.bitDepth = camera.ImageBitDepth();
  summary.stats.Add(image);

  std::string why;
  stamp.exposureMs = camera.GetExposure();
  ReadCameraFacts(image, &stamp);
  const Region region = context->CurrentRegion();
  stamp.geometry = GeometryOf(image, static_cast<unsigned>(camera.BinFactor()), region.x, region.y);
  const PageInfo page = StampedPage(CaptureText(camera, context->deviceName()), stamp);
  const std::string& description = page.text;
  auto writer =
      OpenOutput(*context, options, ExpectedFileBytes(1, static_cast<double>(image.bytes())), &why);
  if (writer == nullptr || !writer->WritePage(image, page, &why) || !writer->Close(&why)) {
    *error = {kExitFailure, why};
    return error->code;
  }

  if (options.json) {
    nlohmann::json out = {
        {"device", context->deviceName()}, {"file", options.out}, {"metadata", description}};
    AddSummaryJson(summary, &out);
    AddRegionJson(*context, &out);
    PrintJson(out);
  } else {
    std::printf("snap: %s\n%s\nwritten: %s\n", SummaryText(summary).c_str(),
                RegionSummaryText(*context).c_str(), options.out.c_str());
  }
  return kExitOk;
}

}  // namespace qv::host::cli
