// Runs the built mmgr-host against the built module and simulated SDK from a
// scratch directory (HOME points there too; the camera itself takes its
// settings directory from the user database), and reads the TIFF files it
// writes.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::host::e2e {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  nlohmann::json Json() const;  // stdout parsed; a failed parse fails the test
};

struct TiffPage {
  unsigned width = 0, height = 0, samples = 0, bits = 0;
  std::string description;
};

// Every page of a TIFF file; empty when libtiff cannot open it.
std::vector<TiffPage> ReadTiffPages(const std::string& path);

class MmgrHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `args` is a shell word list, e.g. "snap --out 'a b.tiff'"; --adapters is added.
  RunResult Run(const std::string& args) const;
  // As Run, with the mmgr-host program at `program` (e.g. a copy of it).
  RunResult RunProgram(const std::string& program, const std::string& args) const;
  // As Run, with the simulated SDK's calls logged into `log`, one line each:
  // "<camera id> <call>", e.g. "1 PutOption(42,1)".
  RunResult RunWithSdkLog(const std::string& args, const std::string& log) const;
  // Runs it in the background, sends SIGINT after `afterMs`, waits.
  RunResult RunAndInterrupt(const std::string& args, int afterMs) const;
  // Runs it in the background, sends SIGINT once the simulated SDK logged a
  // call starting with `call` (e.g. "TriggerFrames("), waits.
  RunResult RunAndInterruptAfterCall(const std::string& args, const std::string& call) const;
  // As Run, inside a shell line: `before` runs first in the same shell
  // (e.g. "ulimit -f 100"), `after` follows the command (e.g. " & pid=$!; ...").
  RunResult RunInShell(const std::string& before, const std::string& args,
                       const std::string& after) const;
  std::string Path(const std::string& name) const { return scratch + "/" + name; }

  std::string scratch;
  // QUORVEX_SIM_CONFIG of the runs; the noiseless picture by default (the
  // tests compare exact pixel values).
  std::string simConfig = R"({"noise": false})";

 private:
  RunResult Shell(const std::string& command) const;
};

}  // namespace qv::host::e2e
