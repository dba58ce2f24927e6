// One watchdog thread per process that turns a hang into a failed test: a
// call made under an armed limit that does not return in time prints
// "<what> did not return within N s" and aborts the process, so CTest reports
// a failure instead of waiting for its own timeout. It also aborts a process
// whose resident memory grows past kMemoryLimitMb (a runaway allocation
// fails its test in seconds instead of exhausting the machine).
//
// Thread safety: Arm, and a Guard's end, from any thread. The thread starts
// with the first Instance() call and is never joined (start it before a test
// counts its threads).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/wait.h"

namespace qv::test {

constexpr long kMemoryLimitMb = kThreadSanitizer ? 4096 : kAddressSanitizer ? 3072 : 1536;

class Watchdog {
 public:
  static Watchdog& Instance();

  // An armed limit; it is lifted when the guard ends.
  class Guard {
   public:
    Guard(Guard&& other) noexcept : armedId(other.armedId) { other.armedId = 0; }
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class Watchdog;
    explicit Guard(uint64_t id) : armedId(id) {}
    uint64_t armedId;
  };

  // `seconds` of the plain build, scaled for the sanitizers.
  Guard Arm(std::string what, double seconds);

 private:
  Watchdog();
  void Loop();
  void Disarm(uint64_t id);

  std::mutex mutex;
  std::condition_variable changed;
  struct Entry {
    std::string what;
    Clock::time_point deadline;
    double seconds;
  };
  std::map<uint64_t, Entry> armed;
  uint64_t nextId = 1;
};

// Runs f() under the watchdog.
template <class F>
auto Bounded(const std::string& what, double seconds, F&& f) -> decltype(f()) {
  Watchdog::Guard guard = Watchdog::Instance().Arm(what, seconds);
  return f();
}

// Joins a test thread that was asked to finish; aborts through the watchdog
// when it does not.
void BoundedJoin(std::thread& thread, const std::string& what, double seconds);

}  // namespace qv::test
