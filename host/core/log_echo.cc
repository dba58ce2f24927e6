#include "host/core/log_echo.h"

#include <cstdio>

namespace qv::host {

LogEcho::LogEcho(EventLog& source) : log(source), thread([this] { Follow(); }) {}

LogEcho::~LogEcho() {
  stop = true;
  thread.join();
}

void LogEcho::Follow() {
  uint64_t next = 0;
  for (;;) {
    const bool last = stop;  // one more pass after the stop request drains the log
    for (const HostEvent& event : log.WaitSince(next, std::chrono::milliseconds(100))) {
      next = event.index + 1;
      if (event.kind == EventKind::Log) std::fprintf(stderr, "[log] %s\n", event.value.c_str());
    }
    if (last) return;
  }
}

}  // namespace qv::host
