// mmgr-host recordings that end badly: the disk fills up, or the process is
// killed. Either way the file reads back with every page written.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/host/e2e_fixture.h"
#include "tests/host/tiff_facts.h"

namespace qv::host::e2e {
namespace {

// What tests/host/cut_tiff_facts.py reads from a TIFF file cut short.
nlohmann::json CutTiffFacts(const std::string& path) {
  return PythonFacts(CUT_TIFF_FACTS_SCRIPT, {path});
}

// A file-size limit of a few frames of the default camera; the shell ignores SIGXFSZ, so a write past it fails with EFBIG as
// a write to a full disk fails with ENOSPC.
constexpr const char* kFewFramesLimit = "trap '' XFSZ; ulimit -f 25000";

TEST_F(MmgrHostTest, AFullDiskStopsTheRecordingWithAFileOfEveryFrameWritten) {
  for (const char* name : {"full.ome.tif", "full.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = Path(name);
    const RunResult r = RunInShell(kFewFramesLimit, "sequence --count 1000 --out " + file, "");
    EXPECT_NE(r.exitCode, 0);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(r.err, said, std::regex("disk full after (\\d+) frames")))
        << r.err;
    const unsigned frames = static_cast<unsigned>(std::stoul(said[1].str()));
    EXPECT_GE(frames, 2u);
    const nlohmann::json facts = TiffFacts(file);
    ASSERT_FALSE(facts.contains("error")) << facts["error"];
    EXPECT_EQ(facts["pages"], frames);
    EXPECT_EQ(facts["shape"][0], frames);
    if (facts["is_ome"].get<bool>()) {
      EXPECT_EQ(facts["pixels"]["SizeT"], std::to_string(frames));
      EXPECT_EQ(facts["planes"].size(), frames);
    }
  }
}

// Killed while it writes: every page the writer finished reads back. The
// OME-XML still announces the planned SizeT, as the first page was written
// with it.
TEST_F(MmgrHostTest, AKilledRecordingReadsBackUpToItsLastWholePage) {
  const std::string file = Path("killed.ome.tif");
  const std::string pagesOnDisk = "25000000";  // a few frames
  const RunResult r = RunInShell(
      "true", "sequence --count 10000 --out " + file,
      " & pid=$!; for i in $(seq 1200); do [ $(stat -c %s '" + file +
          "' 2>/dev/null || echo 0) -ge " + pagesOnDisk +
          " ] && break; sleep 0.05; done; kill -KILL $pid; wait $pid");
  ASSERT_EQ(r.exitCode, 128 + 9) << r.err;
  const nlohmann::json facts = CutTiffFacts(file);
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  EXPECT_GE(facts["pages"].get<unsigned>(), 2u);
  EXPECT_EQ(facts["readable"], facts["pages"]) << "no page in the chain is cut";
  EXPECT_EQ(facts["shape"].size(), 2u);
  EXPECT_EQ(facts["sizeT"], 10000);
}

}  // namespace
}  // namespace qv::host::e2e
