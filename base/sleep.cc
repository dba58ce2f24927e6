/*
 * Routes each SleepFor to the test hook when the process defines one, and otherwise to nanosleep
 * on the real clock.
 */
#include "base/sleep.h"

#include <cerrno>
#include <ctime>

namespace qv {

namespace {

void SleepOnTheRealClock(std::chrono::nanoseconds duration) {
  if (duration.count() <= 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec remaining{static_cast<time_t>(seconds.count()),
                     static_cast<long>((duration - seconds).count())};
  // nanosleep writes the unslept time back into remaining, so after a signal the loop sleeps only
  // what is left; any other error ends the sleep early.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace

void SleepFor(std::chrono::nanoseconds duration) {
  if (QuorvexSleepForTests != nullptr) {
    QuorvexSleepForTests(duration.count());
    return;
  }
  SleepOnTheRealClock(duration);
}

}  // namespace qv
