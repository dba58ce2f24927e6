#include "host/live/frame_store.h"

namespace qv::host::live {

std::shared_ptr<ImageFrame> FrameStore::Spare() {
  MutexLock lock(mu_);
  for (const std::shared_ptr<ImageFrame>& frame : pool_) {
    // A reader gets a frame only through latest_, so the count of any other
    // frame can only fall: 1 (the pool alone) stays 1.
    if (frame != latest_.image && frame.use_count() == 1) return frame;
  }
  pool_.push_back(std::make_shared<ImageFrame>());
  return pool_.back();
}

void FrameStore::Publish(std::shared_ptr<ImageFrame> frame, unsigned bitDepth) {
  {
    MutexLock lock(mu_);
    latest_.image = std::move(frame);
    latest_.serial += 1;
    latest_.bitDepth = bitDepth;
  }
  published_.NotifyAll();
}

LiveFrame FrameStore::Latest() const {
  MutexLock lock(mu_);
  return latest_;
}

LiveFrame FrameStore::WaitNewer(uint64_t after, std::chrono::milliseconds timeout) {
  MutexLock lock(mu_);
  published_.WaitUntil(mu_, std::chrono::steady_clock::now() + timeout,
                       [&]() REQUIRES(mu_) { return closed_ || latest_.serial > after; });
  return latest_;
}

void FrameStore::Close() {
  {
    MutexLock lock(mu_);
    closed_ = true;
  }
  published_.NotifyAll();
}

}  // namespace qv::host::live
