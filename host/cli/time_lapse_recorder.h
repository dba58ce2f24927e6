// `mmgr-host sequence --interval MS` (MS > 0): a time-lapse. The host paces
// it (host/core/time_lapse.h): at each time point it captures one image
// (CaptureImage), so the exposure begins at the time point and the camera
// idles in between; the frames go into the file (or the statistics) as they
// come. Each page carries the capture's JSON text, stamped (frame_stamp.h)
// with its number, exposure and, as its time and DeltaT, the real seconds
// from the start to the moment its capture began.
//
// Contract: Record() returns false with *error when a capture or a page write
// fails (the frames before it stay written). Ctrl-C ends the run between two
// captures; the frames so far are kept and interrupted() says so. Each late
// time point is reported on stderr as it happens and listed in late().
// Thread-safety: the host thread that drives the camera.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/camera_context.h"
#include "host/cli/page_recorder.h"
#include "host/core/time_lapse.h"
#include "host/io/tiff_writer.h"

namespace qv::host::cli {

class TimeLapseRecorder {
 public:
  // `writer` may be null: statistics only. The schedule starts now.
  TimeLapseRecorder(CameraContext& context, const Options& options, FrameFileWriter* writer);

  bool Record(std::string* error);

  const PageRecorder& recorded() const { return pages; }
  bool interrupted() const { return wasInterrupted; }
  const std::vector<LateTimePoint>& late() const { return pacing.late(); }

 private:
  bool CaptureAndWrite(std::string* error);
  void ReportIfLate(size_t lateBefore) const;

  CameraContext& context;
  PageRecorder pages;
  const long count;
  TimeLapse pacing;
  const std::string startTime;  // ISO 8601 UTC, for every page's stamp
  bool wasInterrupted = false;
};

}  // namespace qv::host::cli
