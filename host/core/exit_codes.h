// The exit codes of the host's tools (mmgr-host and its live view) and the
// error that carries one up to main.
#pragma once

#include <string>

namespace qv::host {

enum ExitCode {
  kExitOk = 0,
  kExitFailure = 1,   // a device operation or the output file failed
  kExitUsage = 2,     // the command line is wrong
  kExitModule = 3,    // module (or, for bench, frame_path_bench) not found or not loadable
  kExitNoCamera = 4,  // no camera offered, or the named device is unknown
  kExitProperty = 5,  // unknown property, refused value, read-only property
  kExitInterrupted = 130,  // Ctrl-C ended a snap (128 + SIGINT, as a shell reports it)
};

// A tool's failure: a one-line message naming the cause, and its code.
struct ToolError {
  int code = kExitFailure;
  std::string message;
  // With --json: the command's own document, already printed, carries the
  // error and the code, so main prints no second document.
  bool inJsonDocument = false;
};

}  // namespace qv::host
