/*
 * Installs a handler for SIGINT and SIGTERM that only sets a lock-free atomic flag, which
 * Requested reads, and restores the saved handlers when the guard is destroyed.
 */
#include "host/core/interrupt.h"

#include <atomic>

namespace qv::host {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void OnSignal(int) { interrupted.store(true); }

}  // namespace

InterruptGuard::InterruptGuard() {
  // Reset by each new guard, so a signal caught under an earlier guard does not stop the next
  // command.
  interrupted = false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

bool InterruptGuard::Requested() { return interrupted.load(); }

}  // namespace qv::host
