// Events per second over a sliding window: the camera's frame rate, the
// rate at which frames leave the server for the viewers.
//
// Contract: Rate() is the number of events in the last `window` divided by
// the span they cover; 0 with fewer than two events in the window.
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <chrono>
#include <deque>

#include "base/mutex.h"

namespace qv::host::live {

class RateMeter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultWindow{2000};

  explicit RateMeter(Clock::duration window = kDefaultWindow) : window_(window) {}

  void Tick() EXCLUDES(mu_) {
    MutexLock lock(mu_);
    const Clock::time_point now = Clock::now();
    times_.push_back(now);
    Forget(now);
  }

  double Rate() EXCLUDES(mu_) {
    MutexLock lock(mu_);
    Forget(Clock::now());
    if (times_.size() < 2) return 0.0;
    const double span = std::chrono::duration<double>(times_.back() - times_.front()).count();
    return span > 0.0 ? (times_.size() - 1) / span : 0.0;
  }

 private:
  void Forget(Clock::time_point now) REQUIRES(mu_) {
    while (!times_.empty() && now - times_.front() > window_) times_.pop_front();
  }

  const Clock::duration window_;
  Mutex mu_;
  std::deque<Clock::time_point> times_ GUARDED_BY(mu_);
};

}  // namespace qv::host::live
