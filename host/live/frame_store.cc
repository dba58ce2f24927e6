#include "host/live/frame_store.h"

namespace qv::host::live {

std::shared_ptr<ImageFrame> FrameStore::Spare() {
  MutexLock lock(mu);
  for (const std::shared_ptr<ImageFrame>& frame : pool) {
    // A reader gets a frame only through latest, so the count of any other
    // frame can only fall: 1 (the pool alone) stays 1.
    if (frame != latest.image && frame.use_count() == 1) return frame;
  }
  pool.push_back(std::make_shared<ImageFrame>());
  return pool.back();
}

void FrameStore::Publish(std::shared_ptr<ImageFrame> frame, unsigned bitDepth) {
  {
    MutexLock lock(mu);
    latest.image = std::move(frame);
    latest.serial += 1;
    latest.bitDepth = bitDepth;
  }
  published.NotifyAll();
}

LiveFrame FrameStore::Latest() const {
  MutexLock lock(mu);
  return latest;
}

LiveFrame FrameStore::WaitNewer(uint64_t after, std::chrono::milliseconds timeout) {
  MutexLock lock(mu);
  published.WaitUntil(mu, std::chrono::steady_clock::now() + timeout,
                      [&]() REQUIRES(mu) { return closed || latest.serial > after; });
  return latest;
}

void FrameStore::Close() {
  {
    MutexLock lock(mu);
    closed = true;
  }
  published.NotifyAll();
}

}  // namespace qv::host::live
