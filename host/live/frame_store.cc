#include "host/live/frame_store.h"

namespace qv::host::live {

namespace {

// Free frames kept for reuse beyond the one handed out.
constexpr size_t kKeptFreeFrames = 2;

}  // namespace

std::shared_ptr<ImageFrame> FrameStore::Spare() {
  MutexLock lock(mu);
  // A reader gets a frame only through latest or from the pump before it is
  // published, so the count of any other frame can only fall: 1 (the pool
  // alone) stays 1.
  const auto isFree = [&](const std::shared_ptr<ImageFrame>& frame)
                          REQUIRES(mu) { return frame != latest.image && frame.use_count() == 1; };
  std::shared_ptr<ImageFrame> chosen;
  size_t kept = 0;
  for (size_t i = 0; i < pool.size();) {
    if (!isFree(pool[i])) {
      ++i;
    } else if (chosen == nullptr) {
      chosen = pool[i++];
    } else if (kept < kKeptFreeFrames) {
      ++kept;
      ++i;
    } else {
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (chosen != nullptr) return chosen;
  pool.push_back(std::make_shared<ImageFrame>());
  return pool.back();
}

void FrameStore::Publish(std::shared_ptr<ImageFrame> frame, const FrameFacts& facts) {
  {
    MutexLock lock(mu);
    latest.image = std::move(frame);
    latest.serial += 1;
    latest.bitDepth = facts.bitDepth;
    latest.exposureMs = facts.exposureMs;
    latest.binning = facts.binning;
    latest.regionX = facts.regionX;
    latest.regionY = facts.regionY;
    latest.pulled = std::chrono::system_clock::now() -
                    std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::steady_clock::now() - facts.arrived);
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
