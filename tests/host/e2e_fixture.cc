/*
 * Each run builds one shell line and hands it to std::system. The line sets HOME to the scratch
 * directory and QUORVEX_SIM_CONFIG to simConfig, then sends stdout and stderr into files there;
 * the result holds the exit code and both files' text. SetUp must come first: it checks that the
 * simulated SDK library exists and makes the scratch directory used by Path, Shell and TearDown.
 * The interrupting runs start mmgr-host in the background, send SIGINT after a delay or once a
 * logged SDK call appears, and then wait for it.
 */
#include "tests/host/e2e_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::host::e2e {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

nlohmann::json RunResult::Json() const {
  // Parsing without exceptions turns bad output into a discarded value plus a recorded test
  // failure, instead of a throw out of the test body.
  const nlohmann::json parsed = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "stdout is not JSON:\n" << out;
  return parsed;
}

std::vector<TiffPage> ReadTiffPages(const std::string& path) {
  std::vector<TiffPage> pages;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return pages;
  // The do-while reads the first directory before TIFFReadDirectory advances, and stops when no
  // next directory exists. A missing width or height stays 0, while samples and bits fall back to
  // libtiff's defaults.
  do {
    TiffPage page;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    char* description = nullptr;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // The description is copied into a std::string here, before the next directory is read.
    if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description)) page.description = description;
    page.width = width;
    page.height = height;
    page.samples = samples;
    page.bits = bits;
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

void MmgrHostTest::SetUp() {
  // A missing simulator is a broken build, not a reason to pass.
  ASSERT_TRUE(Exists(std::string(QUORVEX_ADAPTER_DIR) + "/libQuorvex.so"))
      << "the simulated SDK is not built in " << QUORVEX_ADAPTER_DIR;
  char name[] = "/tmp/mmgr_host_e2e_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  // scratch is set only once mkdtemp succeeds, so TearDown removes nothing after a failed SetUp.
  scratch = name;
}

void MmgrHostTest::TearDown() {
  if (!scratch.empty()) std::system(("rm -rf '" + scratch + "'").c_str());
}

RunResult MmgrHostTest::Shell(const std::string& command) const {
  const std::string out = Path("stdout.txt"), err = Path("stderr.txt");
  // The braces group the command, so the redirects catch the output of every part of it, including
  // background starts and waits.
  const std::string line = "export HOME='" + scratch + "'; export QUORVEX_SIM_CONFIG='" +
                           simConfig + "'; { " + command + "; } >'" + out + "' 2>'" + err + "'";
  const int status = std::system(line.c_str());
  RunResult result;
  // A shell that did not exit normally, such as one killed by a signal, reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

RunResult MmgrHostTest::Run(const std::string& args) const {
  return RunProgram(MMGR_HOST_PATH, args);
}

RunResult MmgrHostTest::RunProgram(const std::string& program, const std::string& args) const {
  return Shell("'" + program + "' --adapters " + QUORVEX_ADAPTER_DIR + " " + args);
}

RunResult MmgrHostTest::RunWithSdkLog(const std::string& args, const std::string& log) const {
  return Shell("QUORVEX_SIM_LOG='" + log + "' '" + MMGR_HOST_PATH + "' --adapters " +
               QUORVEX_ADAPTER_DIR + " " + args);
}

RunResult MmgrHostTest::RunAndInterrupt(const std::string& args, int afterMs) const {
  // The exit status of the shell is mmgr-host's, through wait.
  const std::string program =
      std::string(MMGR_HOST_PATH) + " --adapters " + QUORVEX_ADAPTER_DIR + " " + args;
  char delay[32];
  // For example, an afterMs of 250 becomes "0.250" seconds for sleep.
  std::snprintf(delay, sizeof delay, "%.3f", afterMs / 1000.0);
  return Shell(program + " & pid=$!; sleep " + delay + "; kill -INT $pid; wait $pid");
}

RunResult MmgrHostTest::RunInShell(const std::string& before, const std::string& args,
                                   const std::string& after) const {
  return Shell(before + "; '" + MMGR_HOST_PATH + "' --adapters " + QUORVEX_ADAPTER_DIR + " " +
               args + after);
}

RunResult MmgrHostTest::RunAndInterruptAfterCall(const std::string& args,
                                                 const std::string& call) const {
  const std::string log = Path("sdk.log");
  const std::string program = "QUORVEX_SIM_LOG='" + log + "' " + MMGR_HOST_PATH +
                              " --adapters " + QUORVEX_ADAPTER_DIR + " " + args;
  // Lines are "<camera id> <call>"; at most 60 s for the call to show.
  return Shell(program + " & pid=$!; for i in $(seq 1200); do grep -qF ' " + call + "' '" + log +
               "' 2>/dev/null && break; sleep 0.05; done; kill -INT $pid; wait $pid");
}

}  // namespace qv::host::e2e
