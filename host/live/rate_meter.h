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

  explicit RateMeter(Clock::duration span = kDefaultWindow) : window(span) {}

  void Tick() EXCLUDES(mu) {
    MutexLock lock(mu);
    const Clock::time_point now = Clock::now();
    times.push_back(now);
    Forget(now);
  }

  double Rate() EXCLUDES(mu) {
    MutexLock lock(mu);
    Forget(Clock::now());
    if (times.size() < 2) return 0.0;
    const double span = std::chrono::duration<double>(times.back() - times.front()).count();
    return span > 0.0 ? (times.size() - 1) / span : 0.0;
  }

 private:
  void Forget(Clock::time_point now) REQUIRES(mu) {
    while (!times.empty() && now - times.front() > window) times.pop_front();
  }

  const Clock::duration window;
  Mutex mu;
  std::deque<Clock::time_point> times GUARDED_BY(mu);
};

}  // namespace qv::host::live
