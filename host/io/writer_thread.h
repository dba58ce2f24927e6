// The file writer on a thread of its own, so the thread that takes frames
// from the image buffer only hands them over and the file is written while
// the next frames arrive.
//
// A frame is handed over by its storage: Hand() swaps the frame's pixels and
// text out for storage the writer has finished with (none is copied), so the
// image buffer gets storage back for its next frame and a steady recording
// allocates nothing once warm. The queue holds up to capacity() frames (as
// many as fit kWriterQueueBytes, 2 to kWriterQueueFrames); a full queue
// makes Hand() wait: the frames then pile up in the image buffer, so a
// caller that sees State().behind knows the buffer has started to fill and
// can say so before it overflows.
//
// Frames are written in the order they were handed over, one at a time, by
// the job given at construction. The first job that fails ends the writing:
// Hand() and Finish() answer false with its error; frames still queued are
// not written.
// Thread-safety: Hand(), Finish() from one thread (the one taking frames);
// State() from any thread. The job runs on the writer thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/core/image_buffer.h"
#include "host/io/tiff_writer.h"

namespace qv::host {

// The pixel storage the queue may hold, and its frame bounds.
constexpr size_t kWriterQueueBytes = 256 << 20;
constexpr size_t kWriterQueueFrames = 64;
constexpr size_t kWriterQueueMinFrames = 2;

// How the writer is doing, at one moment.
struct WriterState {
  size_t backlogFrames = 0;  // handed over, not yet written (the one being written included)
  size_t capacity = 0;       // the queue's bound; 0 before the first frame
  bool behind = false;       // the queue is full: frames now wait in the image buffer
  bool everBehind = false;   // it was full at some point
  uint64_t written = 0;      // frames written
  double mbPerSecond = 0.0;  // pixel MB written per second of writing (0 before the first)
};

class WriterThread {
 public:
  // Writes one frame; false with *error ends the writing.
  using Job = std::function<bool(const ImageFrame& frame, const PageInfo& page, std::string* error)>;

  explicit WriterThread(Job job);
  ~WriterThread();  // finishes (waits for the queued frames)
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // Takes the frame (its storage; *frame keeps recycled storage or none).
  // Waits while the queue is full. False with the writer's error once a job
  // failed; the frame is then not taken.
  bool Hand(ImageFrame* frame, PageInfo page, std::string* error) EXCLUDES(mu);
  // Waits until every frame handed over is written and ends the thread.
  // True when every job succeeded; else false with the first error.
  bool Finish(std::string* error) EXCLUDES(mu);

  WriterState State() const EXCLUDES(mu);

 private:
  struct Item {
    ImageFrame frame;
    PageInfo page;
  };
  void Run() EXCLUDES(mu);
  bool Full() const REQUIRES(mu) { return capacityFrames != 0 && queue.size() >= capacityFrames; }

  const Job write;
  mutable qv::Mutex mu;
  qv::CondVar changed;  // an item queued or written, a failure, the end
  std::deque<Item> queue GUARDED_BY(mu);
  std::vector<ImageFrame> spare GUARDED_BY(mu);  // storage written, for the next Hand
  size_t capacityFrames GUARDED_BY(mu) = 0;
  bool writing GUARDED_BY(mu) = false;  // the writer holds an item
  bool ending GUARDED_BY(mu) = false;
  bool wasBehind GUARDED_BY(mu) = false;
  bool failed GUARDED_BY(mu) = false;
  std::string failure GUARDED_BY(mu);
  uint64_t written GUARDED_BY(mu) = 0;
  double bytesWritten GUARDED_BY(mu) = 0.0;
  double secondsWriting GUARDED_BY(mu) = 0.0;
  std::thread thread;  // last: starts when everything above is ready
};

// The queue bound for frames of this many bytes.
size_t WriterQueueFrames(size_t frameBytes);

}  // namespace qv::host
