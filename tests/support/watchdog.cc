/*
 * Runs one detached thread per process that aborts on a passed deadline or on too much resident
 * memory. Arm records an entry under the mutex, and the Guard it returns erases that entry when it
 * ends. Either call notifies the loop so it can recompute its wait. The loop checks memory, finds
 * the earliest deadline, aborts if that deadline has passed, and otherwise sleeps until that
 * deadline or 100 ms, whichever comes first.
 */
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qv::test {

Watchdog& Watchdog::Instance() {
  // Lives until the process ends; its thread is never joined.
  static Watchdog* const instance = new Watchdog();
  return *instance;
}

Watchdog::Watchdog() {
  // The loop keeps using `this` for the whole process, which relies on the instance never being
  // deleted.
  std::thread([this] { Loop(); }).detach();
}

Watchdog::Guard::~Guard() {
  // A moved-from guard holds 0, and ids start at 1, so it disarms nothing.
  if (armedId != 0) Watchdog::Instance().Disarm(armedId);
}

Watchdog::Guard Watchdog::Arm(std::string what, double seconds) {
  std::lock_guard<std::mutex> hold(mutex);
  const uint64_t id = nextId++;
  // The stored seconds are only for the message; for example, 5 s under the thread sanitizer
  // prints 20.0 s.
  armed[id] = Entry{std::move(what), Clock::now() + Limit(seconds), seconds * kSlowdown};
  // Wakes the loop, since the new deadline may come before its current wait ends.
  changed.notify_all();
  return Guard(id);
}

void Watchdog::Disarm(uint64_t id) {
  std::lock_guard<std::mutex> hold(mutex);
  armed.erase(id);
  changed.notify_all();
}

namespace {

long ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  // For example, with 4096-byte pages, 300000 resident pages × 4 / 1024 gives 1171 MB; a failed
  // read gives 0 and never trips the limit.
  return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

const char* CurrentTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? test->name() : "?";
}

}  // namespace

void Watchdog::Loop() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    const long resident = ResidentMb();
    if (resident > kMemoryLimitMb) {
      std::fprintf(stderr,
                   "\nWATCHDOG: the process holds %ld MB, more than %ld MB (test %s); aborting so "
                   "the runaway allocation fails the test\n",
                   resident, kMemoryLimitMb, CurrentTestName());
      std::fflush(stderr);
      std::abort();
    }
    const Clock::time_point nextLook = Clock::now() + std::chrono::milliseconds(100);
    if (armed.empty()) {
      changed.wait_until(lock, nextLook);
      continue;
    }
    auto first = armed.begin();
    // The map is ordered by id, not by deadline, so finding the earliest deadline needs a full
    // scan.
    for (auto it = armed.begin(); it != armed.end(); ++it) {
      if (it->second.deadline < first->second.deadline) first = it;
    }
    if (Clock::now() >= first->second.deadline) {
      std::fprintf(stderr,
                   "\nWATCHDOG: %s did not return within %.1f s (test %s); aborting so the hang "
                   "fails the test\n",
                   first->second.what.c_str(), first->second.seconds, CurrentTestName());
      std::fflush(stderr);
      std::abort();
    }
    // Capping the wait at nextLook keeps memory checked every 100 ms even when the earliest
    // deadline is far away.
    changed.wait_until(lock, std::min(first->second.deadline, nextLook));
  }
}

void BoundedJoin(std::thread& thread, const std::string& what, double seconds) {
  if (!thread.joinable()) return;
  Watchdog::Guard guard = Watchdog::Instance().Arm("joining " + what, seconds);
  thread.join();
}

}  // namespace qv::test
