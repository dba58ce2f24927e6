// The four push buttons ("FactorySettings" and the three correction "Init"
// buttons): only the acting text acts. A host restoring a saved configuration
// writes every writable property back, the buttons' idle texts included; that
// must neither reset the camera nor start a correction build.
#include "tests/controls/controls_fixture.h"

namespace qv {

namespace {

struct ButtonCase {
  const char* button;
  const char* text;
  Lines sdkWrites;  // what reaches the SDK, in order
};

std::ostream& operator<<(std::ostream& out, const ButtonCase& c) {
  return out << c.button << "=" << c.text;
}

// The frame counts the fixture sets before each write.
constexpr const char* kFfcFrames = "12";
constexpr const char* kDfcFrames = "8";
constexpr const char* kFpncFrames = "5";

// A factory restore brackets its option write with a stream restart.
const Lines kFactoryRestore{"StopStreaming(0)", "PutOption(31,0)", "PutOption(11,1)",
                            "StartStreaming()"};

class PushButtons : public ControlsTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(PushButtons, OnlyTheActingTextReachesTheSdk) {
  Start();
  ASSERT_EQ(Write("FFCNumber", kFfcFrames), 0);
  ASSERT_EQ(Write("DFCNumber", kDfcFrames), 0);
  ASSERT_EQ(Write("FPNCNumber", kFpncFrames), 0);
  Sdk().ClearLog();
  EXPECT_EQ(Write(GetParam().button, GetParam().text), 0);
  Lines writes = Sdk().Writes();
  // Only the restart and the changes themselves; the refresh reads and the
  // exposure limits that follow a restore are not what this table is about.
  Lines acting;
  for (const std::string& line : writes) {
    if (line.rfind("StopStreaming", 0) == 0 || line.rfind("StartStreaming", 0) == 0 ||
        line.rfind("PutOption(31", 0) == 0 || line.rfind("PutOption(11", 0) == 0 ||
        line.rfind("SetNamedValue", 0) == 0) {
      acting.push_back(line);
    }
  }
  EXPECT_EQ(acting, GetParam().sdkWrites);
  if (GetParam().sdkWrites.empty()) {
    EXPECT_EQ(writes, Lines{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    IdleAndActing, PushButtons,
    ::testing::Values(ButtonCase{"FactorySettings", "----", {}},
                      ButtonCase{"FactorySettings", "Load", kFactoryRestore},
                      ButtonCase{"FFCInit", "-----", {}},
                      ButtonCase{"FFCInit", "Click", {"SetNamedValue(FFCInit,12)"}},
                      ButtonCase{"DFCInit", "-----", {}},
                      ButtonCase{"DFCInit", "Click", {"SetNamedValue(DFCInit,8)"}},
                      ButtonCase{"FPNCCInit", "-----", {}},
                      // property "FPNCCInit", SDK name "FPNCInit"
                      ButtonCase{"FPNCCInit", "Click", {"SetNamedValue(FPNCInit,5)"}}));

// The idle text is not a restore, so a running sequence has nothing to refuse.
TEST_F(PushButtons, IdleFactorySettingsDuringASequenceIsNoRefusal) {
  Start();
  WhileSequenceRuns([&] {
    Sdk().ClearLog();
    EXPECT_EQ(Write("FactorySettings", "----"), 0);
    EXPECT_EQ(Write("FactorySettings", "Load"), 30);
    EXPECT_EQ(Sdk().Count("PutOption(31"), 0);
  });
}

}  // namespace

}  // namespace qv
