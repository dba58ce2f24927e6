// mmgr-host bench: replaces mmgr-host with frame_path_bench (execv). The
// benchmark stays a program of its own: it counts allocations through the
// operator new it exports to the module it loads.
#include <sys/stat.h>
#include <unistd.h>

#include <boost/format.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"

// Relative to mmgr-host's directory: where frame_path_bench is installed
// (cmake/Install.cmake defines it from the install layout).
#ifndef QUORVEX_INSTALLED_BENCH_DIR
#define QUORVEX_INSTALLED_BENCH_DIR "../lib/mmgr"
#endif

namespace qv::host::cli {
namespace {

constexpr const char* kBenchProgram = "frame_path_bench";

bool IsProgram(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Beside mmgr-host (a build tree's bin/), then the installed place.
std::vector<std::string> BenchCandidates(const std::string& programDir) {
  return {programDir + "/" + kBenchProgram,
          programDir + "/" + QUORVEX_INSTALLED_BENCH_DIR + "/" + kBenchProgram};
}

bool NamesAdapters(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--adapters") return true;
  }
  return false;
}

// argv of the benchmark: its path, --adapters DIR unless the user gave one
// to the benchmark, then the user's words unchanged.
std::vector<std::string> BenchArgv(const std::string& program, const Options& options) {
  std::vector<std::string> words = {program};
  if (!NamesAdapters(options.benchArgs)) {
    words.push_back("--adapters");
    words.push_back(ResolveAdapterDir(options));
  }
  words.insert(words.end(), options.benchArgs.begin(), options.benchArgs.end());
  return words;
}

}  // namespace

int RunBench(const Options& options, ToolError* error) {
  const std::vector<std::string> candidates = BenchCandidates(RunningProgramDir());
  for (const std::string& program : candidates) {
    if (!IsProgram(program)) continue;
    const std::vector<std::string> words = BenchArgv(program, options);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    execv(program.c_str(), argv.data());
    *error = {kExitFailure,
              (boost::format("cannot run %s: %s") % program % std::strerror(errno)).str()};
    return error->code;
  }
  *error = {kExitModule, (boost::format("%s not found (looked for %s and %s); the benchmark is "
                                        "built from the source tree, in plain (not sanitizer) "
                                        "builds") %
                          kBenchProgram % candidates[0] % candidates[1])
                             .str()};
  return error->code;
}

}  // namespace qv::host::cli
