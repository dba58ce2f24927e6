// What the viewers get of a frame: the JPEG of a view of it (a part, at a
// size, with a display mapping; view_render.h), made at most once per frame
// and view and shared by every viewer who asks for the same, and the
// frame's histogram, made only when someone asks for it. Nobody watching
// costs nothing: nothing is made ahead of a request.
//
// Contract: For(frame, request) returns the products of that frame and
// view; when another thread is making them, it waits for that one instead
// of encoding again. The products of the few newest frame-and-view pairs are
// kept (kKeptViews), so a viewer that took a frame just before the next one
// arrived still shares its encoding rather than making it again.
// Shared(after, newest, request) lets viewers who ask at different moments
// share one encoding: it answers the kept view of a frame newer than
// `after` that at most kSharedLag frames have followed, so several viewers
// cost about one encoding per frame the fastest of them shows, and each
// gets a frame at most kSharedLag camera frames older than the newest.
// Thread-safety: any thread. The histogram has a lock of its own: making
// it never holds up an encoding, nor an encoding the histogram.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "host/live/frame_histogram.h"
#include "host/live/frame_store.h"
#include "host/live/jpeg_encoder.h"
#include "host/live/view_render.h"

namespace qv::host::live {

struct FrameView {
  uint64_t serial = 0;
  std::chrono::system_clock::time_point pulled;  // when the camera handed the frame over
  unsigned width = 0;  // of the whole frame
  unsigned height = 0;
  unsigned bytesPerPixel = 0;
  ViewRequest request;                  // as asked
  RenderedView shown;                   // its part, size and levels as applied (pixels dropped)
  std::optional<uint32_t> cameraFrame;  // the camera's own count, when the frame carries it
  std::string jpeg;                     // empty when encoding failed
  std::string error;                    // why it failed
};

class ViewCache {
 public:
  std::shared_ptr<const FrameView> For(const LiveFrame& frame,
                                       const ViewRequest& request = ViewRequest()) EXCLUDES(mu);
  // The newest kept view of `request` with serial in (after, newest] and
  // newest - serial <= kSharedLag; null when there is none.
  std::shared_ptr<const FrameView> Shared(uint64_t after, uint64_t newest,
                                          const ViewRequest& request) const EXCLUDES(mu);
  std::shared_ptr<const FrameHistogram> HistogramOf(const LiveFrame& frame) EXCLUDES(histogramMu);
  // Frames encoded so far (the status shows it: one per frame and view viewed).
  uint64_t encoded() const EXCLUDES(mu);

 private:
  // More than the viewers that can be between taking a frame and asking
  // for its products at once, in any use the live view has.
  static constexpr size_t kKeptViews = 16;
  // One camera frame: a viewer waits no longer for its frame than the
  // camera's frame period, and four viewers of a fast camera share most
  // encodings.
  static constexpr uint64_t kSharedLag = 1;

  std::shared_ptr<const FrameView> Kept(uint64_t serial, const ViewRequest& request) const
      REQUIRES(mu);
  void Keep(std::shared_ptr<const FrameView> view) REQUIRES(mu);

  mutable Mutex mu;  // held while encoding: a second viewer of the same view waits for the first
  JpegEncoder encoder GUARDED_BY(mu);
  // Newest first, at most kKeptViews.
  std::vector<std::shared_ptr<const FrameView>> kept GUARDED_BY(mu);
  uint64_t encodedCount GUARDED_BY(mu) = 0;
  Mutex histogramMu;  // held while a histogram is made: a second asker waits for it
  uint64_t histogramSerial GUARDED_BY(histogramMu) = 0;
  std::shared_ptr<const FrameHistogram> histogram GUARDED_BY(histogramMu);
};

}  // namespace qv::host::live
