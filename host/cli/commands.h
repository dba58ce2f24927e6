// mmgr-host's subcommands. Each prints its result on stdout (a text table or
// summary, or one JSON document with --json) and returns an exit code; on
// failure it fills *error with a one-line message and returns its code.
#pragma once

#include "host/cli/options.h"
#include "host/core/exit_codes.h"

namespace qv::host::cli {

int RunDevices(const Options& options, ToolError* error);
int RunProps(const Options& options, ToolError* error);
int RunSnap(const Options& options, ToolError* error);
int RunSequence(const Options& options, ToolError* error);
int RunWatch(const Options& options, ToolError* error);
// The live view (host/live), until Ctrl-C.
int RunLiveCommand(const Options& options, ToolError* error);
// mmgr-host's version, the module's and interface's, the SDK's when known.
int RunVersion(const Options& options, ToolError* error);
// Replaces mmgr-host with frame_path_bench (beside mmgr-host, else installed
// in ../lib/mmgr), handing it options.benchArgs and, unless they name one,
// --adapters with ResolveAdapterDir(). Returns only on failure: kExitModule
// when the benchmark is not there.
int RunBench(const Options& options, ToolError* error);

}  // namespace qv::host::cli
