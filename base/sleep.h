// Sleeps of the module's own threads behind one seam: the status monitor's
// one-second period and the wait for GigE cameras to show up.
//
// Contract. SleepFor sleeps the whole duration on the real clock, resumed
// after a signal interrupts it; that is all a product process ever sees.
// A test process may take the sleeps over by defining the C function
// QuorvexSleepForTests (tests/support/test_time.cc) and exporting it from its
// executable: every copy of this code in the process (the module it loads,
// the simulated SDK, libraries linked in directly) then calls that function
// instead of sleeping. The hook is a weak reference, so a host that defines
// nothing of the kind links and runs unchanged, and the module exports no
// symbol for it.
//
// Thread safety: SleepFor may be called from any thread at once; the hook
// must allow that too.
#pragma once

#include <chrono>

extern "C" {
// Defined only by test processes. Receives the duration asked for.
__attribute__((weak, visibility("default"))) void QuorvexSleepForTests(long long nanoseconds);
}

namespace qv {

void SleepFor(std::chrono::nanoseconds duration);

}  // namespace qv
