// The per-frame work every recording run of mmgr-host does, whichever way its
// frames come (the camera's own sequence or a time-lapse's captures): the
// first frame's geometry, the statistics, the page, the counts, the progress
// bar and the time spent, so a full buffer can be explained.
//
// Contract: Record() writes the page when there is a file (the statistics
// ride along with the write, strip by strip, while each strip is still in the
// cache) and only adds the statistics when there is none; it returns false
// with *error when the page write fails, and the frame is then not counted.
// Finish() ends the progress bar with the final counts.
// Thread-safety: none; the host thread that records.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/image_summary.h"
#include "host/cli/progress.h"
#include "host/io/frame_file_writer.h"
#include "host/io/image_view.h"
#include "host/io/tiff_writer.h"

namespace qv::host::cli {

class PageRecorder {
 public:
  // `writer` may be null: statistics only. `count`: frames expected, for the bar.
  PageRecorder(FrameFileWriter* writer, long count);

  bool Record(const ImageView& image, unsigned bitDepth, const PageInfo& page, std::string* error);
  void Finish() { progress.Finish(frameCount, byteCount); }

  bool writing() const { return writer != nullptr; }
  uint64_t frames() const { return frameCount; }
  double bytes() const { return byteCount; }
  double busySeconds() const { return secondsBusy; }
  const ImageSummary& summary() const { return frameSummary; }

 private:
  FrameFileWriter* writer;
  ProgressBar progress;
  ImageSummary frameSummary;
  uint64_t frameCount = 0;
  double byteCount = 0.0;
  double secondsBusy = 0.0;
};

}  // namespace qv::host::cli
