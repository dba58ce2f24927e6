/*
 * Runs a single-camera time-lapse. TimeLapse paces the time points, each time point triggers one
 * capture, and PageRecorder writes or summarizes the frame. When writing, each page carries a
 * stamp with the frame number, the time since the start, the exposure, the run's start time and
 * the region's geometry. A late time point is printed as soon as pacing records it, and an
 * interrupt ends the loop like a normal finish.
 */
#include "host/cli/time_lapse_recorder.h"

#include <boost/format.hpp>
#include <cstdio>

#include "host/cli/output_file.h"
#include "host/core/interrupt.h"
#include "host/io/camera_description.h"
#include "host/io/frame_stamp.h"

namespace qv::host::cli {

// startTime is taken once, at construction, so every page's stamp shares the same run start.
TimeLapseRecorder::TimeLapseRecorder(CameraContext& cameraContext, const Options& options,
                                     FrameFileWriter* output)
    : context(cameraContext),
      pages(output, options.count),
      count(options.count),
      pacing(options.count, options.intervalMs),
      startTime(UtcNow()) {}

bool TimeLapseRecorder::Record(std::string* error) {
  for (;;) {
    // The size of the late list before the wait shows whether this wait added a late time point.
    const size_t lateBefore = pacing.late().size();
    // The callback lets the wait end early once an interrupt is requested.
    const TimeLapse::Step step = pacing.WaitForNext([] { return InterruptGuard::Requested(); });
    if (step == TimeLapse::Step::Done) break;
    if (step == TimeLapse::Step::Interrupted) {
      // An interrupt ends the run without an error; wasInterrupted records that it was cut short.
      wasInterrupted = true;
      break;
    }
    ReportIfLate(lateBefore);
    // A failed capture or write ends the run at once and passes its error up.
    if (!CaptureAndWrite(error)) return false;
  }
  pages.Finish();
  return true;
}

bool TimeLapseRecorder::CaptureAndWrite(std::string* error) {
  MM::Camera& camera = context.camera();
  // Any nonzero code is a failure, reported with the time point's index and the session's text for
  // the code.
  const int code = camera.CaptureImage();
  if (code != 0) {
    *error = (boost::format("the capture at time point %d failed: %s (code %d)") % pacing.index() %
              context.session().ErrorText(code) % code)
                 .str();
    return false;
  }
  const ImageView image{camera.ImagePixels(), camera.ImageWidth(), camera.ImageHeight(),
                        camera.ImageBytesPerPixel()};
  PageInfo page;
  // Without a file, the page info stays at its default, since only the writer reads it.
  if (pages.writing()) {
    FrameStamp stamp;
    // frames() is read before Record counts this frame, so it is this frame's zero-based number.
    stamp.number = pages.frames();
    stamp.elapsedSeconds = pacing.startedSeconds();
    stamp.exposureMs = camera.GetExposure();
    stamp.startTime = startTime;
    ReadCameraFacts(image, &stamp);
    const Region region = context.CurrentRegion();
    // The geometry combines the image size with the binning factor and the region's origin.
    stamp.geometry =
        GeometryOf(image, static_cast<unsigned>(camera.BinFactor()), region.x, region.y);
    page = StampedPage(CaptureText(camera, context.deviceName()), stamp);
  }
  return pages.Record(image, camera.ImageBitDepth(), page, error);
}

// A late time point is said when it happens, so a long time-lapse does not
// keep it for the end.
void TimeLapseRecorder::ReportIfLate(size_t lateBefore) const {
  // Only a late point added by this wait is printed, and it is the newest one.
  if (pacing.late().size() == lateBefore) return;
  std::fprintf(stderr, "mmgr-host: %s\n", LateTimePointText(pacing.late().back(), count).c_str());
}

}  // namespace qv::host::cli
