// The host's image buffer: a bounded FIFO of copied frames between the
// module's sequence thread (Push) and the host's consumer (Pop).
//
// Contract: Push copies the pixels and the metadata text and keeps no
// reference to them; it answers 0, or HostBufferFull (22) when the frame does
// not fit the limits (frames and/or bytes, 0 meaning "no limit"; only pixel
// bytes count). Clear empties the queue and counts the frames as dropped.
// The byte limit bounds all the pixel storage the buffer holds, queued
// frames and the spare storage it keeps for reuse together; only the frame a
// consumer has popped is the consumer's.
// Pop hands frames out in push order; it waits, with a timeout, for a frame
// or for the end of the acquisition. Storage of popped frames is recycled, so
// a steady stream allocates nothing per frame once the buffer is warm.
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/mutex.h"

namespace qv::host {

struct ImageFrame {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bytesPerPixel = 0;
  std::vector<unsigned char> pixels;
  std::string metadata;
  uint64_t index = 0;  // push order since the acquisition began, from 0
  // Frames lost to refused pushes since the acquisition began, before this
  // one (ImageBufferStats::refusedLost): with `index` it shows the frames
  // lost between two frames a consumer took.
  uint64_t refusedBefore = 0;
};

struct ImageBufferLimits {
  size_t maxFrames = 0;  // 0: no limit
  size_t maxBytes = 0;   // 0: no limit
};

// Counters since the acquisition began (BeginAcquisition) or construction.
struct ImageBufferStats {
  size_t queuedFrames = 0;
  size_t queuedBytes = 0;
  uint64_t accepted = 0;  // frames taken by Push
  uint64_t refused = 0;   // Push answers of 22
  // Refused pushes whose frame was lost. A refusal followed by Clear is a
  // camera emptying the queue to push that frame again (--overflow clear):
  // that frame is not lost, the ones emptied are (`dropped`).
  uint64_t refusedLost = 0;
  uint64_t dropped = 0;   // frames discarded by Clear
  size_t heldBytes = 0;   // pixel storage held: queued frames and spare storage
};

enum class PopResult { Frame, Ended, TimedOut };

class ImageBuffer {
 public:
  explicit ImageBuffer(ImageBufferLimits limits);

  int Push(const unsigned char* pixels, unsigned width, unsigned height, unsigned bytesPerPixel,
           const char* metadata) EXCLUDES(mu);
  void Clear() EXCLUDES(mu);

  // Moves the oldest frame into *frame (its previous storage is recycled).
  // Ended: the queue is empty and the acquisition has finished.
  PopResult Pop(ImageFrame* frame, std::chrono::milliseconds timeout) EXCLUDES(mu);

  // A new acquisition: empties the queue, zeroes the counters, clears "ended".
  void BeginAcquisition() EXCLUDES(mu);
  // The acquisition finished: waiting consumers wake; queued frames stay.
  void EndAcquisition() EXCLUDES(mu);
  bool AcquisitionEnded() const EXCLUDES(mu);

  ImageBufferStats Stats() const EXCLUDES(mu);
  ImageBufferLimits limits() const { return bufferLimits; }

 private:
  bool Fits(size_t bytes) const REQUIRES(mu);
  ImageFrame TakeSpare() REQUIRES(mu);
  void Recycle(ImageFrame&& frame) REQUIRES(mu);
  // Frees spare storage until `incoming` more bytes fit the byte limit.
  void TrimSpares(size_t incoming) REQUIRES(mu);
  void DropQueued() REQUIRES(mu);
  void Enqueue(ImageFrame&& frame) REQUIRES(mu);
  ImageFrame& Oldest() REQUIRES(mu) { return ring[head]; }
  void DequeueOldest() REQUIRES(mu);

  const ImageBufferLimits bufferLimits;
  mutable qv::Mutex mu;
  qv::CondVar changed;  // a frame arrived, or the acquisition ended
  // The queue is a ring over `ring` (grown, never shrunk), so a steady
  // stream does not allocate queue nodes; spare frames keep their pixel and
  // metadata storage for the next Push.
  std::vector<ImageFrame> ring GUARDED_BY(mu);
  size_t head GUARDED_BY(mu) = 0;   // index of the oldest queued frame
  size_t count GUARDED_BY(mu) = 0;  // queued frames
  std::vector<ImageFrame> spare GUARDED_BY(mu);
  size_t spareBytes GUARDED_BY(mu) = 0;  // pixel capacity of spare
  size_t queuedBytes GUARDED_BY(mu) = 0;
  uint64_t nextIndex GUARDED_BY(mu) = 0;
  uint64_t refused GUARDED_BY(mu) = 0;
  uint64_t refusedLost GUARDED_BY(mu) = 0;
  bool lastPushRefused GUARDED_BY(mu) = false;  // a Clear now is for pushing it again
  uint64_t dropped GUARDED_BY(mu) = 0;
  bool ended GUARDED_BY(mu) = false;
};

}  // namespace qv::host
