// Flat-field, dark-field and fixed-pattern-noise corrections, dynamic defect
// thresholds and the HDR combination parameters.
#include "tests/controls/controls_fixture.h"

namespace qv {

namespace {

// Adds a helper that sets a named value directly in the fake SDK camera's state, so a test can
// change what the camera will report without going through a property write.
class Corrections : public ControlsTest {
 protected:
  void SetNamed(const char* name, int value) {
    // The lambda captures by value and returns the assigned value, because State hands the
    // lambda's result back to its caller.
    State([=](FakeSdkCamera::State& s) { return s.named[name] = value; });
  }
};

// Pairs a raw status word with the text the property is expected to show for it.
struct StatusCase {
  int word;
  const char* shown;
};
class StatusWords : public Corrections, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusWords, ShowStateAndProgress) {
  Start();
  // All three correction families decode their status word the same way, so each case is checked
  // against each family in turn.
  for (const char* family : {"FFCStatus", "DFCStatus", "FPNCStatus"}) {
    SetNamed(family, GetParam().word);
    EXPECT_EQ(Read(family), GetParam().shown) << family;
  }
}

// Worked cases: 1|(3<<8)|(10<<16) shows "Eanble; 3/10", so the bits below 8 pick the state, bits 8
// to 15 the progress and bits 16 and up the total. A state of 7 shows "NA". With no total, as in
// 2|(5<<8), no progress suffix is added.
INSTANTIATE_TEST_SUITE_P(Words, StatusWords,
                         ::testing::Values(StatusCase{1 | (3 << 8) | (10 << 16), "Eanble; 3/10"},
                                           StatusCase{2 | (3 << 8) | (10 << 16), "Inited; 3/10"},
                                           StatusCase{2, "Inited"}, StatusCase{1, "Eanble"},
                                           StatusCase{7, "NA"},
                                           StatusCase{2 | (5 << 8), "Inited"}));

TEST_F(Corrections, UnreadableStatusKeepsTheText) {
  Start();
  SetNamed("FFCStatus", 2);
  EXPECT_EQ(Read("FFCStatus"), "Inited");
  // With the entry erased the status cannot be read, and the text shown before is expected to
  // stay.
  State([](FakeSdkCamera::State& s) { return s.named.erase("FFCStatus"); });
  EXPECT_EQ(Read("FFCStatus"), "Inited");
}

// ON and OFF are sent as 1 and 0 under the property's own name.
TEST_F(Corrections, EnableSwitchesByName) {
  Start();
  EXPECT_EQ(Write("FFCEnable", "ON"), 0);
  EXPECT_EQ(Write("FPNCEnable", "ON"), 0);
  EXPECT_EQ(Write("DFCEnable", "OFF"), 0);
  EXPECT_EQ(Sdk().Writes(), (Lines{"SetNamedValue(FFCEnable,1)", "SetNamedValue(FPNCEnable,1)",
                                   "SetNamedValue(DFCEnable,0)"}));
  EXPECT_EQ(Read("FFCEnable"), "ON");
}

TEST_F(Corrections, InitButtonsSendTheFrameCountUnderTheSdkName) {
  Start();
  EXPECT_EQ(Write("DFCNumber", "8"), 0);
  EXPECT_EQ(Write("DFCInit", "Click"), 0);
  EXPECT_EQ(Write("DFCInit", "Click"), 0);
  // No FPNC frame count is written first, yet 5 is sent, so this init carries a count the camera
  // already holds.
  EXPECT_EQ(Write("FPNCCInit", "Click"), 0);  // property "FPNCCInit", SDK name "FPNCInit"
  EXPECT_EQ(Write("FFCNumber", "12"), 0);
  EXPECT_EQ(Write("FFCInit", "Click"), 0);
  // The count writes themselves send nothing: only an init click reaches the SDK, with the latest
  // count. Each click is sent, so two clicks give two writes.
  EXPECT_EQ(Sdk().Writes(), (Lines{"SetNamedValue(DFCInit,8)", "SetNamedValue(DFCInit,8)",
                                   "SetNamedValue(FPNCInit,5)", "SetNamedValue(FFCInit,12)"}));
  // Init buttons always read back as dashes, whatever was clicked.
  EXPECT_EQ(Read("DFCInit"), "-----");
  EXPECT_EQ(Read("FPNCCInit"), "-----");
}

// Thresholds are shown with four decimals and stored as hundredths, with dead in the upper 16 bits
// and hot in the lower 16.
TEST_F(Corrections, DefectThresholdsReplaceOneHalf) {
  Start();
  EXPECT_EQ(Read("DynamicDefect:Hot"), "0.9000");
  EXPECT_EQ(Write("DynamicDefect:Dead", "0.5"), 0);
  // Dead 0.5 becomes 50 in the upper half, and the hot value of 0.9 already there stays as 90 in
  // the lower half.
  EXPECT_EQ(Option(sdk::Option::DefectThresholds), (50 << 16) | 90);
  EXPECT_EQ(Write("DynamicDefect:Hot", "0.25"), 0);
  EXPECT_EQ(Option(sdk::Option::DefectThresholds), (50 << 16) | 25);
  EXPECT_EQ(Read("DynamicDefect:Dead"), "0.5000");
}

// K sits in the upper 16 bits of the option and B in the lower 16, so writing one must keep the
// other.
TEST_F(Corrections, HdrKAndBShareOption87) {
  Start();
  SetOption(sdk::Option::HdrKB, (100 << 16) | 16);
  EXPECT_EQ(Write("HDR:K", "200"), 0);
  EXPECT_EQ(Option(sdk::Option::HdrKB), (200 << 16) | 16);
  EXPECT_EQ(Read("HDR:B"), "16");
  // 65535 is the largest value the 16-bit B half can hold, and K is expected to survive it
  // untouched.
  EXPECT_EQ(Write("HDR:B", "65535"), 0);
  EXPECT_EQ(Read("HDR:K"), "200");
  EXPECT_EQ(Read("HDR:B"), "65535");
  // The threshold has an option of its own and is sent unchanged.
  EXPECT_EQ(Write("HDR:Threshold", "4000"), 0);
  EXPECT_EQ(Option(sdk::Option::HdrThreshold), 4000);
}

// The status monitor republishes the three statuses about once a second, so
// a correction's progress reaches the host without a read.
TEST_F(Corrections, StatusMonitorPublishesProgress) {
  Start();
  SetNamed("DFCStatus", 2 | (4 << 8) | (8 << 16));
  // Polls every 100 ms for up to 4 s, stopping early once a DFCStatus notification has arrived.
  for (int i = 0; i < 40 && host.ChangeTexts("DFCStatus").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(host.ChangeTexts("DFCStatus").empty());
  // The latest notification carries the decoded text: state 2 with progress 4 of 8.
  EXPECT_EQ(host.ChangeTexts("DFCStatus").back(), "DFCStatus=Inited; 4/8");
}

}  // namespace

}  // namespace qv
