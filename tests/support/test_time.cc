#include "tests/support/test_time.h"

#include <mutex>
#include <thread>

namespace qv::test {

namespace {

std::mutex& RecordLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::chrono::nanoseconds>& Record() {
  static std::vector<std::chrono::nanoseconds> record;
  return record;
}

}  // namespace

std::vector<std::chrono::nanoseconds> SleepsAskedFor() {
  std::lock_guard<std::mutex> hold(RecordLock());
  return Record();
}

void ForgetSleeps() {
  std::lock_guard<std::mutex> hold(RecordLock());
  Record().clear();
}

}  // namespace qv::test

// Found by base/sleep.h's weak reference: linked into the executable (the
// support library's link options pull it in and export it, so a module the
// test loads finds it too).
extern "C" __attribute__((visibility("default"))) void QuorvexSleepForTests(long long nanoseconds) {
  const std::chrono::nanoseconds asked(nanoseconds);
  {
    std::lock_guard<std::mutex> hold(qv::test::RecordLock());
    qv::test::Record().push_back(asked);
  }
  std::this_thread::sleep_for(asked / qv::test::kSleepDivisor);
}
