// Echoes a device's log messages on stderr ("[log] TEXT"), for the tools'
// --verbose.
//
// Contract: every log event recorded while the echo lives is printed once,
// in order; the destructor prints what is still unread before it returns.
// Thread-safety: the echo reads the event log on a thread of its own.
#pragma once

#include <atomic>
#include <thread>

#include "host/core/event_log.h"

namespace qv::host {

// Prints the device's log messages on stderr while it lives.
class LogEcho {
 public:
  explicit LogEcho(EventLog& source);
  ~LogEcho();

 private:
  void Follow();
  EventLog& log;
  std::atomic<bool> stop{false};
  std::thread thread;
};

}  // namespace qv::host
