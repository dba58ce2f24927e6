/*
 * Caches what viewers get of frames. For looks up a kept view under mu; if none is kept, it
 * renders and encodes while still holding mu, so a concurrent asker for the same view waits and
 * then finds it kept. Keep orders the list newest first and drops the oldest beyond kKeptViews.
 * Shared searches the same list for a recent match, and HistogramOf keeps only the latest frame's
 * histogram under its own lock.
 */
#include "host/live/view_cache.h"

#include <algorithm>

#include "host/io/camera_stamp.h"

namespace qv::host::live {

std::shared_ptr<const FrameView> ViewCache::For(const LiveFrame& frame,
                                                const ViewRequest& request) {
  MutexLock lock(mu);
  if (auto view = Kept(frame.serial, request)) return view;
  auto view = std::make_shared<FrameView>();
  view->serial = frame.serial;
  view->pulled = frame.pulled;
  view->request = request;
  if (frame.valid()) {
    const ImageFrame& image = *frame.image;
    view->width = image.width;
    view->height = image.height;
    view->bytesPerPixel = image.bytesPerPixel;
    const ImageView whole{image.pixels.data(), image.width, image.height, image.bytesPerPixel};
    if (const auto stamp = ReadCameraStamp(whole)) view->cameraFrame = stamp->frameNumber;
    if (RenderView(image, frame.bitDepth, request, &view->shown, &view->error)) {
      encoder.Encode(view->shown, &view->jpeg, &view->error);
    }
    // Only geometry and levels stay with the view; the rendered pixels would otherwise be kept
    // alongside their JPEG.
    view->shown.pixels = {};  // the JPEG is what is kept
    // Counted for every valid frame taken, including ones whose rendering or encoding failed.
    encodedCount += 1;
  } else {
    view->error = "no frame yet";
  }
  Keep(view);
  return view;
}

std::shared_ptr<const FrameView> ViewCache::Shared(uint64_t after, uint64_t newest,
                                                   const ViewRequest& request) const {
  MutexLock lock(mu);
  for (const auto& view : kept) {  // newest first
    if (view->serial > newest || !(view->request == request)) continue;
    // The newest match at or below `newest` decides. With after=5 and newest=8, view 8 is
    // returned. If only view 6 matches, the lag 8-6=2 exceeds kSharedLag and the answer is null,
    // and view 5 is refused because it is not after 5.
    if (view->serial <= after || newest - view->serial > kSharedLag) return nullptr;
    return view;
  }
  return nullptr;
}

std::shared_ptr<const FrameHistogram> ViewCache::HistogramOf(const LiveFrame& frame) {
  MutexLock lock(histogramMu);
  // Only one histogram is kept, so asking for a different serial recomputes it. A frame without an
  // image gets an empty histogram.
  if (histogram == nullptr || histogramSerial != frame.serial) {
    histogram =
        frame.valid()
            ? std::make_shared<FrameHistogram>(ComputeHistogram(*frame.image, frame.bitDepth))
            : std::make_shared<FrameHistogram>();
    histogramSerial = frame.serial;
  }
  return histogram;
}

std::shared_ptr<const FrameView> ViewCache::Kept(uint64_t serial,
                                                 const ViewRequest& request) const {
  for (const auto& view : kept) {
    if (view->serial == serial && view->request == request) return view;
  }
  return nullptr;
}

void ViewCache::Keep(std::shared_ptr<const FrameView> view) {
  // Kept newest first; an older frame asked for late goes behind the newer ones.
  auto at = std::find_if(kept.begin(), kept.end(),
                         [&](const auto& other) { return other->serial < view->serial; });
  kept.insert(at, std::move(view));
  if (kept.size() > kKeptViews) kept.pop_back();
}

uint64_t ViewCache::encoded() const {
  MutexLock lock(mu);
  return encodedCount;
}

}  // namespace qv::host::live
