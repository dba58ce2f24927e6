/*
 * Records frames one at a time for a run: it fixes the summary's geometry from the first frame,
 * hands each page to the writer or feeds the statistics directly, then advances the counters, the
 * byte total and the progress bar.
 */
#include "host/cli/page_recorder.h"

#include <chrono>

#include "host/cli/output_file.h"

namespace qv::host::cli {

PageRecorder::PageRecorder(FrameFileWriter* output, long count)
    : writer(output), progress(count, StderrIsTerminal()) {}

bool PageRecorder::Record(const ImageView& image, unsigned bitDepth, const PageInfo& page,
                          std::string* error) {
  const auto began = std::chrono::steady_clock::now();
  // Only the first frame sets the width, height, bytes per pixel and bit depth; later frames never
  // change them.
  if (frameCount == 0) {
    frameSummary.width = image.width;
    frameSummary.height = image.height;
    frameSummary.bytesPerPixel = image.bytesPerPixel;
    frameSummary.bitDepth = bitDepth;
  }
  if (writer != nullptr) {
    ImageStats& stats = frameSummary.stats;
    const auto addRows = [&stats](const ImageView& rows) { stats.Add(rows); };
    if (!writer->WritePage(image, page, error, addRows)) return false;
  } else {
    frameSummary.stats.Add(image);
  }
  ++frameCount;
  byteCount += static_cast<double>(image.bytes());
  progress.Update(frameCount, byteCount);
  // Busy time runs from `began`, so it includes the write, the statistics and the progress update.
  secondsBusy += SecondsSince(began, std::chrono::steady_clock::now());
  return true;
}

}  // namespace qv::host::cli
