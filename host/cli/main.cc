// mmgr-host: lists the cameras of the Quorvex module, shows and sets their
// properties, snaps images and records sequences to TIFF. See
// docs/mmgr-host.md.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/ctype_cache.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "host/cli/options.h"

namespace {

using namespace qv::host;
using namespace qv::host::cli;

int Dispatch(const Options& options, ToolError* error) {
  switch (options.command) {
    case Command::Devices:
      return RunDevices(options, error);
    case Command::Props:
      return RunProps(options, error);
    case Command::Snap:
      return RunSnap(options, error);
    case Command::Sequence:
      return RunSequence(options, error);
    case Command::Watch:
      return RunWatch(options, error);
    case Command::Live:
      return RunLiveCommand(options, error);
    case Command::Bench:
      return RunBench(options, error);
    case Command::Version:
      return RunVersion(options, error);
    case Command::Help:
    case Command::None:
      break;
  }
  return kExitOk;
}

// With --json, stdout holds exactly one JSON document whatever failed: the
// command's own, or this one.
int Report(const ToolError& error, bool json) {
  PrintFailure(error, json);
  return error.code;
}

}  // namespace

int main(int argc, char** argv) {
  qv::FillCtypeNarrowCache();  // before the module's threads format anything
  const ParseResult parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok) {
    std::fprintf(stderr, "mmgr-host: %s\n%s", parsed.error.c_str(),
                 "run \"mmgr-host --help\" for the commands and options\n");
    if (parsed.json) PrintJson(ErrorJson({kExitUsage, parsed.error}));
    return kExitUsage;
  }
  if (parsed.options.command == Command::Help) {
    std::printf("%s", parsed.help.c_str());
    return kExitOk;
  }
  ToolError error;
  const int code = Dispatch(parsed.options, &error);
  if (code != kExitOk) return Report(error, parsed.options.json);
  return kExitOk;
}
