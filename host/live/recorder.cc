#include "host/live/recorder.h"

#include <cstdio>

namespace qv::host::live {

bool Recorder::Begin(const std::string& path, uint64_t frames,
                     const cli::TiffWriterOptions& options, const cli::AcquisitionInfo& acquisition,
                     std::string* error) {
  MutexLock lock(mu);
  if (progress.active) {
    *error = "a recording is running already (" + progress.file + ")";
    return false;
  }
  writer = cli::TiffWriter::Create(path, options, error);
  if (writer == nullptr) return false;
  writer->SetAcquisition(acquisition);
  progress = RecordingProgress{true, path, frames, 0, ""};
  return true;
}

void Recorder::Offer(const ImageFrame& frame) {
  MutexLock lock(mu);
  if (!progress.active) return;
  const cli::ImageView view{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  std::string error;
  if (!writer->WritePage(view, frame.metadata, &error)) {
    progress.error = error;
    Finish();
    return;
  }
  progress.written += 1;
  if (progress.written >= progress.target) Finish();
}

void Recorder::Cancel() {
  MutexLock lock(mu);
  if (!progress.active) return;
  progress.error = "stopped after " + std::to_string(progress.written) + " frames";
  Finish();
}

RecordingProgress Recorder::Progress() const {
  MutexLock lock(mu);
  return progress;
}

// A TIFF file without pages is no valid file: none is left behind.
void Recorder::Finish() {
  std::string error;
  if (!writer->Close(&error) && progress.error.empty()) progress.error = error;
  const bool empty = writer->pages() == 0;
  writer.reset();
  if (empty) std::remove(progress.file.c_str());
  progress.active = false;
}

}  // namespace qv::host::live
