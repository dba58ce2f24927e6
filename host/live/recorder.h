// "Record N frames": N frames of the live stream, the first one the first
// frame that arrived after Begin, into one multi-page TIFF or OME-TIFF file
// on the server.
//
// Contract: the frame pump offers every frame it takes from the image
// buffer. Offer only queues the frame (shared, not copied); a writer thread
// of the recorder's own writes the pages in arrival order, so neither a
// slow disk nor a viewer slows the pump down. Frames are lost only when
// they cannot be had: the image buffer dropped them before the pump took
// them (a jump in the frames' delivery numbers), or the recording's queue
// is full: it holds as many pixel bytes as mmgr-host's image buffer would by
// default (DefaultImageBufferBytes, read at Begin). Each loss is a gap in the progress
// as soon as it happens: the pages written before it, the frames lost and
// why; `lost` adds them up. The recording ends when N pages are written.
// Every page is stamped (FrameStamp): its number counts the camera's
// frames from the recording's first one (a gap shows as a jump), its time
// is the frame's arrival since Begin, its exposure the one it was taken
// with, the start the acquisition's time; the camera's own number and time
// where the frame carries them, and the geometry. A gap in the camera's own
// count that the host did not make is a gap too (the camera dropped them).
// Begin refuses while a recording runs, refuses a path that names a file
// already (it never replaces one), and refuses a file it cannot create
// (the reason in *error). A write failure ends the recording with its reason
// in the progress. Cancel (shutdown) ends a running recording at once; its
// file keeps the pages written so far.
// Thread-safety: every operation from any thread. Offer and Progress never
// wait for a page write (writeMu is the writer's, mu the queue's and the
// progress'); where both are taken, writeMu comes first.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/core/frame_gaps.h"
#include "host/core/image_buffer.h"
#include "host/io/frame_stamp.h"
#include "host/io/tiff_writer.h"
#include "host/live/frame_store.h"

namespace qv::host::live {

// Why frames are missing from a recording, by cause (host/core/frame_gaps.h).
constexpr const char* kCameraDroppedFrames =
    "the camera dropped frames: its own frame count skipped them";
constexpr const char* kDroppedBeforeRecorder =
    "the image buffer was full: the camera's frames came faster than the server took them";
constexpr const char* kWriterBehind = "the file could not keep up: the recording's queue was full";

struct RecordingGap {
  uint64_t afterPage = 0;  // pages written before the missing frames
  uint64_t frames = 0;
  std::string reason;
  GapCause cause = GapCause::HostBufferFull;
};

struct RecordingProgress {
  bool active = false;
  std::string file;  // the current or last recording
  uint64_t target = 0;
  uint64_t written = 0;
  uint64_t lost = 0;  // the gaps' frames together
  std::vector<RecordingGap> gaps;
  std::string error;  // why the last recording ended early; empty otherwise
};

class Recorder {
 public:
  Recorder();
  ~Recorder();  // ends the writer thread; call Cancel first to keep a file valid
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // `acquisition.acquired` is the start every page names.
  bool Begin(const std::string& path, uint64_t frames, const TiffWriterOptions& options,
             const AcquisitionInfo& acquisition, std::string* error) EXCLUDES(writeMu, mu);
  void Offer(std::shared_ptr<const ImageFrame> frame, const FrameFacts& facts) EXCLUDES(mu);
  void Cancel() EXCLUDES(writeMu, mu);
  RecordingProgress Progress() const EXCLUDES(mu);

 private:
  using Clock = std::chrono::steady_clock;
  struct Queued {
    std::shared_ptr<const ImageFrame> frame;
    FrameStamp stamp;
    uint64_t recording = 0;  // whose page it is
  };

  // The camera's number of the frame with this delivery index; notes a gap.
  uint64_t NumberOf(uint64_t index) REQUIRES(mu);
  void NoteGap(uint64_t frames, GapCause cause) REQUIRES(mu);
  // The frame's stamp: its numbers, times and geometry; notes the gaps before it.
  FrameStamp StampOf(const ImageFrame& frame, const FrameFacts& facts) REQUIRES(mu);
  void WriteLoop() EXCLUDES(writeMu, mu);
  void WriteNext(Queued item) EXCLUDES(mu) REQUIRES(writeMu);
  void Finish() REQUIRES(writeMu, mu);

  Mutex writeMu;  // held across a page write
  std::unique_ptr<TiffWriter> writer GUARDED_BY(writeMu);

  mutable Mutex mu;
  CondVar queuedChanged;
  RecordingProgress progress GUARDED_BY(mu);
  std::deque<Queued> queue GUARDED_BY(mu);
  size_t queueBytes GUARDED_BY(mu) = 0;
  size_t queueLimit GUARDED_BY(mu) = 0;
  uint64_t recording GUARDED_BY(mu) = 0;  // counts Begin calls
  uint64_t taken GUARDED_BY(mu) = 0;      // pages written or queued
  Clock::time_point began GUARDED_BY(mu);
  std::string startTime GUARDED_BY(mu);
  bool numbered GUARDED_BY(mu) = false;  // a frame of this recording was numbered
  FrameGaps gaps GUARDED_BY(mu);         // of this recording
  uint64_t lastIndex GUARDED_BY(mu) = 0;
  uint64_t lastNumber GUARDED_BY(mu) = 0;
  bool stopping GUARDED_BY(mu) = false;
  std::thread writerThread;
};

}  // namespace qv::host::live
