// mmgr-host's --region through the real module and the simulated SDK: the
// table of regions shared with the live view's and the Python package's
// tests (tests/support/region_cases.json), so all three tools report the
// same applied region in the same words.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

// Reads and parses the shared case table each time it is called; the table also names the device
// to open.
nlohmann::json RegionTable() {
  std::ifstream file(REGION_CASES);
  return nlohmann::json::parse(file);
}

std::vector<nlohmann::json> RegionCases() {
  const nlohmann::json cases = RegionTable()["cases"];
  return {cases.begin(), cases.end()};
}

// Turns the asked numbers into the comma list --region takes, so [8,16,640,480] becomes
// 8,16,640,480.
std::string Joined(const nlohmann::json& numbers) {
  std::string text;
  for (const auto& n : numbers) {
    text += (text.empty() ? "" : ",") + std::to_string(n.get<unsigned>());
  }
  return text;
}

// Shapes four numbers as the region object the JSON summary reports.
nlohmann::json RegionObject(const nlohmann::json& numbers) {
  return {{"x", numbers[0]}, {"y", numbers[1]}, {"width", numbers[2]}, {"height", numbers[3]}};
}

class Regions : public MmgrHostTest, public ::testing::WithParamInterface<nlohmann::json> {};

TEST_P(Regions, AreAppliedAsTheCameraRuleSaysAndDifferencesAreNamed) {
  const nlohmann::json& c = GetParam();
  const std::string file = Path("region.tiff");
  // Binning defaults to 1 when the case does not give one.
  const RunResult r =
      Run("snap --json --out " + file + " --device '" + RegionTable()["device"].get<std::string>() +
          "' --set Binning=" + std::to_string(c.value("binning", 1)) + " --region " +
          Joined(c["asked"]));
  // A refused region exits with 5 and gives the same text on stderr and as the JSON error.
  if (c.contains("refusal")) {
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, "mmgr-host: " + c["refusal"].get<std::string>() + "\n");
    EXPECT_EQ(r.Json()["error"], c["refusal"]);
    return;
  }
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["region"], RegionObject(c["applied"]));
  EXPECT_EQ(j["regionNote"], c["note"]);
  EXPECT_EQ(j["width"], c["image"][0]);
  EXPECT_EQ(j["height"], c["image"][1]);
  const std::string note = c["note"];
  // stderr holds the note as one prefixed line, or nothing when the note is empty.
  EXPECT_EQ(r.err, note.empty() ? "" : "mmgr-host: " + note + "\n");
}

// Keeps only the letters and digits of the case's description, so it can serve as a parameterized
// test name.
std::string CaseName(const ::testing::TestParamInfo<nlohmann::json>& info) {
  std::string name;
  for (const char ch : info.param["what"].get<std::string>()) {
    if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Regions, ::testing::ValuesIn(RegionCases()), CaseName);

// The summaries name the applied region also when none was asked.
TEST_F(MmgrHostTest, SnapAndSequenceSummariesNameTheRegionApplied) {
  const std::string file = Path("summary.tiff");
  const struct {
    std::string args;
    const char* line;
  } cases[] = {
      {"snap --out " + file, "\nregion: 0,0,2448,2048 of the 2448 x 2048 sensor\n"},
      {"snap --force --out " + file + " --region 2447,2047,1,1",
       "\nregion: 2416,2016,32,32 of the 2448 x 2048 sensor\n"},
      {"sequence --count 1 --region 100,200,640,480",
       "\nregion: 100,200,640,480 of the 2448 x 2048 sensor\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = Run(c.args);
    ASSERT_EQ(r.exitCode, 0) << c.args << "\n" << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
}  // namespace qv::host::e2e
