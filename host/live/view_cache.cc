#include "host/live/view_cache.h"

#include <algorithm>

namespace qv::host::live {

std::shared_ptr<const FrameView> ViewCache::For(const LiveFrame& frame) {
  MutexLock lock(mu);
  if (auto view = Kept(frame.serial)) return view;
  auto view = std::make_shared<FrameView>();
  view->serial = frame.serial;
  if (frame.valid()) {
    const ImageFrame& image = *frame.image;
    view->width = image.width;
    view->height = image.height;
    view->bytesPerPixel = image.bytesPerPixel;
    encoder.Encode(image, frame.bitDepth, &view->jpeg, &view->error);
    encodedCount += 1;
    view->histogram = ComputeHistogram(image, frame.bitDepth);
  } else {
    view->error = "no frame yet";
  }
  Keep(view);
  return view;
}

std::shared_ptr<const FrameView> ViewCache::Kept(uint64_t serial) const {
  for (const auto& view : kept) {
    if (view->serial == serial) return view;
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
