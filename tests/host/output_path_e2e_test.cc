// An --out that cannot or may not be written is refused in one line before
// the camera is opened, and nothing the user has is overwritten without
// --force.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

// A missing file reads as an empty string, which the check that the SDK log stayed empty relies
// on.
std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class OutputPathTest : public MmgrHostTest {
 protected:
  // Prepares the cases: a file and an OME-Zarr store the user owns, a directory named like a TIFF
  // file, and a directory made read-only by mode 0555.
  void SetUp() override {
    MmgrHostTest::SetUp();
    Write(Path("kept.tiff"), "mine");
    std::filesystem::create_directory(Path("kept.ome.zarr"));
    Write(Path("kept.ome.zarr/.zgroup"), "mine");
    std::filesystem::create_directory(Path("folder.tiff"));
    std::filesystem::create_directory(Path("locked"));
    chmod(Path("locked").c_str(), 0555);
  }
};

TEST_F(OutputPathTest, ABadPathIsRefusedInOneLineBeforeTheCameraOpens) {
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  };
  // The directory case is refused even with --force, and a file used as a parent directory is
  // named as not being a directory.
  const std::vector<Case> cases = {
      {"an existing file, snap", "snap --out " + Path("kept.tiff"),
       Path("kept.tiff") + " exists already; --force replaces it"},
      {"an existing file, sequence", "sequence --count 2 --out " + Path("kept.tiff"),
       Path("kept.tiff") + " exists already; --force replaces it"},
      {"an existing file, time-lapse", "sequence --count 2 --interval 5 --out " + Path("kept.tiff"),
       Path("kept.tiff") + " exists already; --force replaces it"},
      {"an existing store", "sequence --count 2 --out " + Path("kept.ome.zarr"),
       Path("kept.ome.zarr") + " exists already; --force replaces it"},
      {"a directory, even with --force", "snap --force --out " + Path("folder.tiff"),
       "cannot write " + Path("folder.tiff") + ": it is a directory"},
      {"a directory that is not there", "snap --out " + Path("nowhere/x.tiff"),
       "cannot write " + Path("nowhere/x.tiff") + ": the directory " + Path("nowhere") +
           " does not exist"},
      {"a file where the directory should be", "snap --out " + Path("kept.tiff/x.tiff"),
       "cannot write " + Path("kept.tiff/x.tiff") + ": " + Path("kept.tiff") +
           " is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = Path("sdk.log");
    // The log is removed first so that only this run's SDK activity can make it non-empty.
    std::filesystem::remove(log);
    const RunResult r = RunWithSdkLog(c.args, log);
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr must be the one prefixed line.
    EXPECT_EQ(r.err, "mmgr-host: " + c.message + "\n");
    EXPECT_TRUE(Contents(log).empty()) << "the camera was opened:\n" << Contents(log);
  }
  // After every refusal, the user's file and store still hold their original text.
  EXPECT_EQ(Contents(Path("kept.tiff")), "mine");
  EXPECT_EQ(Contents(Path("kept.ome.zarr/.zgroup")), "mine");
}

TEST_F(OutputPathTest, ADirectoryWithoutWritePermissionIsSaid) {
  // Skipped as root, for whom the missing write bits do not stop a write.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  const RunResult r = Run("snap --out " + Path("locked/x.tiff"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "mmgr-host: cannot write " + Path("locked/x.tiff") +
                       ": no permission to write in " + Path("locked") + "\n");
}

TEST_F(OutputPathTest, ForceReplacesAFileOrAStore) {
  const RunResult snap = Run("snap --force --out " + Path("kept.tiff"));
  ASSERT_EQ(snap.exitCode, 0) << snap.err;
  // One page shows the old text was replaced by a fresh TIFF.
  EXPECT_EQ(ReadTiffPages(Path("kept.tiff")).size(), 1u);

  const std::string store = Path("run.ome.zarr");
  // The first run makes a two-frame store. The second, with --force, must leave three frames in
  // the array's shape, not two.
  ASSERT_EQ(Run("sequence --count 2 --out " + store).exitCode, 0);
  const RunResult again = Run("sequence --count 3 --force --out " + store);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  const nlohmann::json array = nlohmann::json::parse(Contents(store + "/0/.zarray"));
  EXPECT_EQ(array["shape"][0], 3) << "the second run's frames, not the first's";
}

}  // namespace
}  // namespace qv::host::e2e
