// What the viewers get of a frame (its JPEG and its histogram), made at most
// once per frame and shared by every viewer, so any number of viewers costs
// the camera nothing and the server one encode per frame they fetch.
//
// Contract: For(frame) returns the products of that frame; when another
// thread is making them, it waits for that one instead of encoding again.
// The products of the few newest frames are kept (kKeptViews), so a viewer
// that took a frame just before the next one arrived still shares its
// encoding rather than making it again. Thread-safety: any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "host/live/frame_histogram.h"
#include "host/live/frame_store.h"
#include "host/live/jpeg_encoder.h"

namespace qv::host::live {

struct FrameView {
  uint64_t serial = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned bytesPerPixel = 0;
  std::string jpeg;   // empty when encoding failed
  std::string error;  // why it failed
  FrameHistogram histogram;
};

class ViewCache {
 public:
  std::shared_ptr<const FrameView> For(const LiveFrame& frame) EXCLUDES(mu);
  // Frames encoded so far (the status shows it: one per frame viewed).
  uint64_t encoded() const EXCLUDES(mu);

 private:
  // More than the viewers that can be between taking a frame and asking
  // for its products at once, in any use the live view has.
  static constexpr size_t kKeptViews = 8;

  std::shared_ptr<const FrameView> Kept(uint64_t serial) const REQUIRES(mu);
  void Keep(std::shared_ptr<const FrameView> view) REQUIRES(mu);

  mutable Mutex mu;  // held while encoding: a second viewer of the same frame waits for the first
  JpegEncoder encoder GUARDED_BY(mu);
  // Newest first, at most kKeptViews.
  std::vector<std::shared_ptr<const FrameView>> kept GUARDED_BY(mu);
  uint64_t encodedCount GUARDED_BY(mu) = 0;
};

}  // namespace qv::host::live
