#include "host/live/recorder.h"

#include <cstdio>

namespace qv::host::live {

bool Recorder::Begin(const std::string& path, uint64_t frames,
                     const cli::TiffWriterOptions& options, const cli::AcquisitionInfo& acquisition,
                     std::string* error) {
  MutexLock lock(mu_);
  if (progress_.active) {
    *error = "a recording is running already (" + progress_.file + ")";
    return false;
  }
  writer_ = cli::TiffWriter::Create(path, options, error);
  if (writer_ == nullptr) return false;
  writer_->SetAcquisition(acquisition);
  progress_ = RecordingProgress{true, path, frames, 0, ""};
  return true;
}

void Recorder::Offer(const ImageFrame& frame) {
  MutexLock lock(mu_);
  if (!progress_.active) return;
  const cli::ImageView view{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  std::string error;
  if (!writer_->WritePage(view, frame.metadata, &error)) {
    progress_.error = error;
    Finish();
    return;
  }
  progress_.written += 1;
  if (progress_.written >= progress_.target) Finish();
}

void Recorder::Cancel() {
  MutexLock lock(mu_);
  if (!progress_.active) return;
  progress_.error = "stopped after " + std::to_string(progress_.written) + " frames";
  Finish();
}

RecordingProgress Recorder::Progress() const {
  MutexLock lock(mu_);
  return progress_;
}

// A TIFF file without pages is no valid file: none is left behind.
void Recorder::Finish() {
  std::string error;
  if (!writer_->Close(&error) && progress_.error.empty()) progress_.error = error;
  const bool empty = writer_->pages() == 0;
  writer_.reset();
  if (empty) std::remove(progress_.file.c_str());
  progress_.active = false;
}

}  // namespace qv::host::live
