/*
 * Polls a condition every 2 ms until a deadline stretched by kSlowdown, with one last check once
 * the deadline has passed.
 */
#include "tests/support/wait.h"

#include <thread>

namespace qv::test {

Clock::duration Limit(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(seconds * kSlowdown));
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const Clock::time_point deadline = Clock::now() + Limit(seconds);
  for (;;) {
    if (done()) return true;
    // The last check still counts a condition that became true during the final sleep.
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qv::test
