#include "host/cli/time_lapse_recorder.h"

#include <boost/format.hpp>
#include <chrono>
#include <cstdio>

#include "host/cli/camera_description.h"
#include "host/cli/frame_stamp.h"
#include "host/cli/interrupt.h"
#include "host/cli/output_file.h"

namespace qv::host::cli {

TimeLapseRecorder::TimeLapseRecorder(CameraContext& cameraContext, const Options& options,
                                     FrameFileWriter* output)
    : context(cameraContext),
      writer(output),
      count(options.count),
      progress(options.count, StderrIsTerminal()),
      pacing(options.count, options.intervalMs),
      startTime(UtcNow()) {}

bool TimeLapseRecorder::Record(std::string* error) {
  for (;;) {
    const size_t lateBefore = pacing.late().size();
    const TimeLapse::Step step = pacing.WaitForNext([] { return InterruptGuard::Requested(); });
    if (step == TimeLapse::Step::Done) break;
    if (step == TimeLapse::Step::Interrupted) {
      wasInterrupted = true;
      break;
    }
    ReportIfLate(lateBefore);
    if (!CaptureAndWrite(error)) return false;
  }
  progress.Finish(frameCount, byteCount);
  return true;
}

bool TimeLapseRecorder::CaptureAndWrite(std::string* error) {
  MM::Camera& camera = context.camera();
  const int code = camera.CaptureImage();
  if (code != 0) {
    *error = (boost::format("the capture at time point %d failed: %s (code %d)") % pacing.index() %
              context.session().ErrorText(code) % code)
                 .str();
    return false;
  }
  const auto began = std::chrono::steady_clock::now();
  const ImageView image{camera.ImagePixels(), camera.ImageWidth(), camera.ImageHeight(),
                        camera.ImageBytesPerPixel()};
  if (frameCount == 0) {
    frameSummary.width = image.width;
    frameSummary.height = image.height;
    frameSummary.bytesPerPixel = image.bytesPerPixel;
    frameSummary.bitDepth = camera.ImageBitDepth();
  }
  if (writer != nullptr) {
    FrameStamp stamp;
    stamp.number = frameCount;
    stamp.elapsedSeconds = pacing.startedSeconds();
    stamp.exposureMs = camera.GetExposure();
    stamp.startTime = startTime;
    const PageInfo page = StampedPage(CaptureText(camera, context.deviceName()), stamp);
    ImageStats& stats = frameSummary.stats;
    const auto addRows = [&stats](const ImageView& rows) { stats.Add(rows); };
    if (!writer->WritePage(image, page, error, addRows)) return false;
  } else {
    frameSummary.stats.Add(image);
  }
  ++frameCount;
  byteCount += static_cast<double>(image.bytes());
  progress.Update(frameCount, byteCount);
  secondsBusy += SecondsSince(began, std::chrono::steady_clock::now());
  return true;
}

// A late time point is said when it happens, so a long time-lapse does not
// keep it for the end.
void TimeLapseRecorder::ReportIfLate(size_t lateBefore) const {
  if (pacing.late().size() == lateBefore) return;
  std::fprintf(stderr, "mmgr-host: %s\n", LateTimePointText(pacing.late().back(), count).c_str());
}

}  // namespace qv::host::cli
