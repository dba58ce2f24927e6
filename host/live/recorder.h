// "Record N frames": the next N frames of the live stream, as they leave the
// image buffer, into one multi-page TIFF file on the server.
//
// Contract: Begin refuses while a recording runs, and refuses a file it
// cannot create (the reason in *error). Offer writes a frame while a
// recording runs and closes the file after the N-th. A write failure ends
// the recording with its reason in the progress. Cancel closes a running
// recording early (shutdown); its file keeps the frames written so far.
// Thread-safety: Offer from the frame pump, the rest from any thread; the
// file is written under the recorder's lock, so a progress read may wait
// for one page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "host/cli/tiff_writer.h"
#include "host/image_buffer.h"

namespace qv::host::live {

struct RecordingProgress {
  bool active = false;
  std::string file;  // the current or last recording
  uint64_t target = 0;
  uint64_t written = 0;
  std::string error;  // why the last recording ended early; empty otherwise
};

class Recorder {
 public:
  bool Begin(const std::string& path, uint64_t frames, const cli::TiffWriterOptions& options,
             const cli::AcquisitionInfo& acquisition, std::string* error) EXCLUDES(mu);
  void Offer(const ImageFrame& frame) EXCLUDES(mu);
  void Cancel() EXCLUDES(mu);
  RecordingProgress Progress() const EXCLUDES(mu);

 private:
  void Finish() REQUIRES(mu);

  mutable Mutex mu;
  std::unique_ptr<cli::TiffWriter> writer GUARDED_BY(mu);
  RecordingProgress progress GUARDED_BY(mu);
};

}  // namespace qv::host::live
