// `mmgr-host sequence --interval MS`: a time-lapse paced by mmgr-host, timed
// on the real clock. The bounds hold on a busy 2-core machine: a frame is
// never early, and may be late by a scheduler's delay, not by a frame's worth
// of drift per time point.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/host/e2e_fixture.h"
#include "tests/host/tiff_facts.h"

namespace qv::host::e2e {
namespace {

constexpr double kIntervalSeconds = 0.2;
constexpr int kFrames = 5;
// How much later than its time point a frame may begin on a loaded machine
// (a CI run has other tests on both cores). The schedule's arithmetic is
// checked exactly on a driven clock by TimeLapseTest.
constexpr double kWakeUpSlack = 1.0;

TEST_F(MmgrHostTest, TimeLapseTakesAFrameAtEachTimePoint) {
  const std::string file = Path("lapse.ome.tif");
  // Binned frames keep a capture short on a loaded machine.
  const RunResult r = Run("sequence --json --count 5 --interval 200 --set Binning=4 --out " + file);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["frames"], kFrames);
  EXPECT_EQ(j["intervalMs"], 200.0);
  const double last = (kFrames - 1) * kIntervalSeconds;
  EXPECT_GE(j["seconds"].get<double>(), last);
  EXPECT_LT(j["seconds"].get<double>(), last + 2 * kWakeUpSlack);

  const nlohmann::json facts = TiffFacts(file);
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  ASSERT_EQ(facts["planes"].size(), static_cast<size_t>(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    SCOPED_TRACE("time point " + std::to_string(k));
    const double t = std::stod(facts["planes"][k]["DeltaT"].get<std::string>());
    EXPECT_GE(t, k * kIntervalSeconds);
    EXPECT_LE(t, k * kIntervalSeconds + kWakeUpSlack);
  }
  // A snapped frame describes itself (the module sends no text with it).
  EXPECT_NE(facts["frameTexts"][4].get<std::string>().find("\"Exposure-ms\""), std::string::npos);
}

// Captures longer than the interval cannot keep the time points: each one
// after the first is late, and mmgr-host says so as it happens and at the end.
TEST_F(MmgrHostTest, LateTimePointsAreReported) {
  const RunResult r = Run("sequence --count 3 --interval 1 --set Exposure=500");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("mmgr-host: time point 1 (0 to 2) is "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("mmgr-host: time point 2 (0 to 2) is "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("late: 2 of 3 time points were late"), std::string::npos) << r.out;

  const RunResult json = Run("sequence --json --count 3 --interval 1 --set Exposure=500");
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const nlohmann::json late = json.Json()["late"];
  ASSERT_EQ(late.size(), 2u) << late;
  EXPECT_EQ(late[0]["index"], 1);
  EXPECT_GT(late[0]["lateSeconds"].get<double>(), 0.05);
}

// Ctrl-C once the first frame is pulled: the run waits a minute for the
// second time point, and must end at once with the first frame written.
TEST_F(MmgrHostTest, CtrlCEndsATimeLapseWithTheFramesSoFar) {
  const std::string file = Path("lapse.tiff");
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = RunAndInterruptAfterCall(
      "sequence --json --count 10 --interval 60000 --out " + file, "PullFrame(");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(seconds, 30.0);
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["interrupted"], true);
  EXPECT_EQ(j["frames"], 1);
  EXPECT_EQ(ReadTiffPages(file).size(), 1u);
}

}  // namespace
}  // namespace qv::host::e2e
