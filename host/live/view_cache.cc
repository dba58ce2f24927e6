#include "host/live/view_cache.h"

namespace qv::host::live {

std::shared_ptr<const FrameView> ViewCache::For(const LiveFrame& frame) {
  MutexLock lock(mu);
  if (newest != nullptr && newest->serial == frame.serial) return newest;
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
  // An older frame asked for late does not replace a newer one.
  if (newest == nullptr || newest->serial < view->serial) newest = view;
  return view;
}

uint64_t ViewCache::encoded() const {
  MutexLock lock(mu);
  return encodedCount;
}

}  // namespace qv::host::live
