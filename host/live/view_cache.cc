#include "host/live/view_cache.h"

namespace qv::host::live {

std::shared_ptr<const FrameView> ViewCache::For(const LiveFrame& frame) {
  MutexLock lock(mu_);
  if (newest_ != nullptr && newest_->serial == frame.serial) return newest_;
  auto view = std::make_shared<FrameView>();
  view->serial = frame.serial;
  if (frame.valid()) {
    const ImageFrame& image = *frame.image;
    view->width = image.width;
    view->height = image.height;
    view->bytesPerPixel = image.bytesPerPixel;
    encoder_.Encode(image, frame.bitDepth, &view->jpeg, &view->error);
    encoded_ += 1;
    view->histogram = ComputeHistogram(image, frame.bitDepth);
  } else {
    view->error = "no frame yet";
  }
  // An older frame asked for late does not replace a newer one.
  if (newest_ == nullptr || newest_->serial < view->serial) newest_ = view;
  return view;
}

uint64_t ViewCache::encoded() const {
  MutexLock lock(mu_);
  return encoded_;
}

}  // namespace qv::host::live
