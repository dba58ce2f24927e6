// The newest frame of the live view, shared by every reader: the viewers'
// JPEG requests, the pixel probe, the snap.
//
// Contract: the frame pump takes a spare frame (Spare), swaps a popped
// frame's storage into it and publishes it (Publish); published frames are never
// written again, readers hold them through shared pointers as long as they
// like. Only the newest frame is kept: a frame nobody fetched before the
// next one arrived is simply replaced (frames are dropped for the viewers,
// never queued). Storage of frames no reader holds any more is reused, so a
// steady stream allocates nothing once warm; of the free frames a few are
// kept, so the store shrinks again after a reader (the recorder) held many. Every published frame gets a
// serial number, increasing by one, that never restarts (the image buffer's
// own index restarts with each acquisition).
// Readers are whoever holds a published frame: the pump may hand a frame to
// others (the recorder) before it publishes it.
// Thread-safety: Spare and Publish from the one pump thread; the readers
// from any thread.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "host/core/image_buffer.h"

namespace qv::host::live {

// What the pump knows of a frame beyond the frame itself.
struct FrameFacts {
  std::chrono::steady_clock::time_point arrived;  // in the host's image buffer
  double exposureMs = NAN;                        // the exposure it was taken with
  unsigned bitDepth = 8;                          // significant bits of a component
  unsigned binning = 1;                           // of the running sequence
  unsigned regionX = 0, regionY = 0;              // its region's offset on the sensor
};

struct LiveFrame {
  std::shared_ptr<const ImageFrame> image;  // null before the first frame
  uint64_t serial = 0;                      // 0 before the first frame
  unsigned bitDepth = 8;                    // significant bits of a component
  double exposureMs = NAN;
  unsigned binning = 1;               // of the sequence it came from
  unsigned regionX = 0, regionY = 0;  // its region's offset on the sensor
  // When the camera handed it over, on the wall clock, so that a viewer on
  // this machine can tell how long it took to reach the screen.
  std::chrono::system_clock::time_point pulled;
  bool valid() const { return image != nullptr; }
};

class FrameStore {
 public:
  // A frame the pump may overwrite: one no reader holds, else a new one.
  std::shared_ptr<ImageFrame> Spare() EXCLUDES(mu);
  void Publish(std::shared_ptr<ImageFrame> frame, const FrameFacts& facts) EXCLUDES(mu);

  LiveFrame Latest() const EXCLUDES(mu);
  // The newest frame once its serial is above `after`; the frame as it is
  // (possibly not newer, possibly invalid) when the timeout passes or the
  // store is closed.
  LiveFrame WaitNewer(uint64_t after, std::chrono::milliseconds timeout) EXCLUDES(mu);
  // Wakes every waiter for good (shutdown).
  void Close() EXCLUDES(mu);

 private:
  mutable Mutex mu;
  CondVar published;
  LiveFrame latest GUARDED_BY(mu);
  // Every frame the store handed out; one with no holder but this list (and
  // not the latest) is free for reuse.
  std::vector<std::shared_ptr<ImageFrame>> pool GUARDED_BY(mu);
  bool closed GUARDED_BY(mu) = false;
};

}  // namespace qv::host::live
