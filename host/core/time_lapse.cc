/*
 * Implements the steady pacing clock and the TimeLapse schedule. WaitForNext works out each due
 * time from the fixed start as next * interval. It sleeps toward that time in slices no longer
 * than kStopPollSlice, asking the stop callback before each one. It then records when the time
 * point really began and, if that was more than LateSlack past due, adds a late entry. The two
 * text helpers turn one late entry, or the whole list, into the messages users see.
 */
#include "host/core/time_lapse.h"

#include <algorithm>
#include <boost/format.hpp>
#include <thread>

namespace qv::host {
namespace {

class SteadyClock : public PacingClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  void SleepUntil(TimePoint when) override { std::this_thread::sleep_until(when); }
};

double Seconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

// Time points listed in a late report; a long run names the first ones.
constexpr size_t kLateIndicesShown = 10;

}  // namespace

// A function-local static, so every caller gets the same clock object, built on first use.
PacingClock& SteadyPacingClock() {
  static SteadyClock clock;
  return clock;
}

// For example, a 200 ms interval gives 10 ms, so the 50 ms floor applies; a 2 s interval gives 100
// ms.
std::chrono::nanoseconds LateSlack(std::chrono::nanoseconds interval) {
  return std::max<std::chrono::nanoseconds>(interval / 20, std::chrono::milliseconds(50));
}

TimeLapse::TimeLapse(long frames, double intervalMs, PacingClock& pacingClock)
    : clock(pacingClock),
      count(frames),
      interval(std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::duration<double, std::milli>(intervalMs))),
      start(clock.Now()) {}

TimeLapse::Step TimeLapse::WaitForNext(const std::function<bool()>& stopRequested) {
  if (next >= count) return Step::Done;
  // The due time comes from the start, not from the previous capture, so a late time point does
  // not move the ones after it.
  const PacingClock::TimePoint due = start + next * interval;
  for (;;) {
    // An Interrupted answer leaves `next` unchanged, so the time point it was waiting for is never
    // handed out.
    if (stopRequested()) return Step::Interrupted;
    const PacingClock::TimePoint now = clock.Now();
    if (now >= due) break;
    // Capping the sleep at one slice means stopRequested is asked again within 50 ms. Taking the
    // min with `due` keeps the last slice from sleeping past the time point.
    clock.SleepUntil(std::min(due, now + kStopPollSlice));
  }
  const PacingClock::TimePoint now = clock.Now();
  current = next++;
  started = Seconds(now - start);
  // For example, with a 1 s interval the slack is 50 ms; a capture beginning 120 ms after its due
  // time is listed with lateSeconds 0.120.
  if (now - due > LateSlack(interval)) latePoints.push_back({current, Seconds(now - due)});
  return Step::Due;
}

std::string LateTimePointText(const LateTimePoint& point, long count) {
  return (boost::format("time point %d (0 to %d) is %.3f s late") % point.index % (count - 1) %
          point.lateSeconds)
      .str();
}

std::string LateText(const std::vector<LateTimePoint>& late, long count, double intervalMs) {
  if (late.empty()) return "";
  double latest = 0.0;
  std::string indices;
  // `latest` covers every entry, but only the first kLateIndicesShown indices are written out; the
  // rest are summed up as "...".
  for (size_t i = 0; i < late.size(); ++i) {
    latest = std::max(latest, late[i].lateSeconds);
    if (i < kLateIndicesShown) indices += (i == 0 ? "" : ", ") + std::to_string(late[i].index);
  }
  if (late.size() > kLateIndicesShown) indices += ", ...";
  return (boost::format("%u of %d time points %s late (the latest by %.2f s; time point%s %s): a "
                        "frame took longer than the %g ms interval, or the machine was busy") %
          late.size() % count % (late.size() == 1 ? "was" : "were") % latest %
          (late.size() == 1 ? "" : "s") % indices % intervalMs)
      .str();
}

}  // namespace qv::host
