// The module's sleeps in a test process (base/sleep.h): every test that
// links tests/support takes them over. A sleep asked for runs for a
// twentieth of its time, so the status monitor passes every 50 ms instead of
// every second and a shut-down waits for at most that, and the durations
// asked for are remembered, so a test can still check the period the
// product sleeps.
//
// Thread safety: any thread may sleep and read the record at once.
#pragma once

#include <chrono>
#include <vector>

namespace qv::test {

// How much shorter a sleep of the module runs in a test process.
constexpr int kSleepDivisor = 20;

// Every duration the module or a linked library asked SleepFor for, in
// order, since the process started or ForgetSleeps.
std::vector<std::chrono::nanoseconds> SleepsAskedFor();
void ForgetSleeps();

}  // namespace qv::test
