// Time-lapse pacing: `count` time points on a steady schedule, time point k
// at start + k * interval. The camera's own sequence does not pace by an
// interval, so the host does: it waits for each time point and the caller
// captures one frame there (mmgr-host's `sequence --interval`, the Python
// module's sequence() and record() with interval_ms).
//
// Contract:
// - Time points are computed from the start, never by adding up waits, so a
//   late frame does not shift the ones after it.
// - A time point is kept when its capture begins within LateSlack(interval)
//   of it. Otherwise it is late: it is still captured, at once, and recorded
//   in late() with how late it was. No time point is skipped; after a slow
//   capture the schedule catches up.
// - WaitForNext asks `stopRequested` at least every kStopPollSlice while it
//   waits, and answers Interrupted as soon as it says true.
// Thread-safety: one thread. The clock is a seam so the schedule can be
// tested without waiting; the product uses the steady clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::host {

class PacingClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~PacingClock() = default;
  virtual TimePoint Now() = 0;
  virtual void SleepUntil(TimePoint when) = 0;
};

// std::chrono::steady_clock and std::this_thread::sleep_until (not the
// module's sleep seam: a time-lapse must keep real time in tests as well).
PacingClock& SteadyPacingClock();

// How late a capture may begin and still count as on time: a twentieth of
// the interval, at least 50 ms (a busy machine wakes a sleeper that late).
std::chrono::nanoseconds LateSlack(std::chrono::nanoseconds interval);

// How long a wait may go without asking whether to stop.
constexpr std::chrono::milliseconds kStopPollSlice{50};

struct LateTimePoint {
  long index = 0;
  double lateSeconds = 0.0;  // from the time point to the start of its capture
};

class TimeLapse {
 public:
  enum class Step { Due, Interrupted, Done };

  // The schedule starts now: time point 0 is due at once.
  TimeLapse(long count, double intervalMs, PacingClock& clock = SteadyPacingClock());

  // Waits for the next time point. Due: capture now; index() and
  // startedSeconds() describe it. Done: every time point was handed out.
  Step WaitForNext(const std::function<bool()>& stopRequested);

  long index() const { return current; }
  // Seconds from the start to the moment WaitForNext answered Due: the
  // frame's real time.
  double startedSeconds() const { return started; }
  const std::vector<LateTimePoint>& late() const { return latePoints; }

 private:
  PacingClock& clock;
  const long count;
  const std::chrono::nanoseconds interval;
  const PacingClock::TimePoint start;
  long next = 0;
  long current = -1;
  double started = 0.0;
  std::vector<LateTimePoint> latePoints;
};

// "time point 3 (0 to 4) is 0.120 s late": one late time point, as it is
// reported when it happens.
std::string LateTimePointText(const LateTimePoint& point, long count);

// "2 of 5 time points were late (the latest by 0.35 s; time points 3, 4): a
// frame took longer than the 200 ms interval"; "" when none was.
std::string LateText(const std::vector<LateTimePoint>& late, long count, double intervalMs);

}  // namespace qv::host
