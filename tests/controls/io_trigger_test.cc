// The "IO:" family: request codes, line addressing through "IO:Line Select",
// the line-select refresh and the GPIO direction rules.
#include "tests/controls/controls_fixture.h"

namespace qv {

namespace {

class Io : public ControlsTest {
 protected:
  // The fake keeps I/O values per (line, request) pair, and these two helpers read and set one
  // entry.
  int IoValue(unsigned line, unsigned request) {
    return State([=](FakeSdkCamera::State& s) { return s.io[{line, request}]; });
  }
  void SetIo(unsigned line, unsigned request, int value) {
    State([=](FakeSdkCamera::State& s) { return s.io[{line, request}] = value; });
  }
  // The I/O reads of the log, "GetIo(line,request)".
  Lines IoReads() {
    Lines reads;
    // Scans the whole SDK log rather than Writes(), because the GetIo entries are reads.
    for (const std::string& line : Sdk().Log()) {
      if (line.rfind("GetIo(", 0) == 0) reads.push_back(line);
    }
    return reads;
  }
};

// select is the line text written first. sent is the single IoControl(line,request,value) the
// property write should produce.
struct IoWrite {
  const char* select;  // "IO:Line Select" text first
  const char* property;
  const char* value;
  const char* sent;
};
class IoWrites : public Io, public ::testing::WithParamInterface<IoWrite> {};

TEST_P(IoWrites, ReachTheirLineWithTheirRequest) {
  const IoWrite& w = GetParam();
  Start();
  ASSERT_EQ(Write("IO:Line Select", w.select), 0);
  // The log is cleared after the line select, so the one remaining write belongs to the property.
  Sdk().ClearLog();
  EXPECT_EQ(Write(w.property, w.value), 0);
  EXPECT_EQ(Sdk().Writes(), Lines{w.sent}) << w.property;
}

// The selected text picks the line number: GPIO0 is 2, GPIO1 is 3 and Isolated output is 1. Values
// are list positions or plain numbers, for example "Falling edge" sends 1, "Strobe" 2 and
// "Software Trigger" 5.
INSTANTIATE_TEST_SUITE_P(
    Requests, IoWrites,
    ::testing::Values(IoWrite{"GPIO0", "IO:Input Activation", "Falling edge", "IoControl(2,10,1)"},
                      IoWrite{"GPIO1", "IO:Output Inverter", "No", "IoControl(3,8,1)"},
                      IoWrite{"Isolated output", "IO:Output Mode", "Strobe", "IoControl(1,32,2)"},
                      IoWrite{"GPIO0", "IO:Counter Source", "GPIO1", "IoControl(2,20,2)"},
                      IoWrite{"GPIO0", "IO:PWM Source", "GPIO0", "IoControl(2,30,1)"},
                      IoWrite{"GPIO0", "IO:Debouncer Time", "250", "IoControl(2,12,250)"},
                      IoWrite{"GPIO0", "IO:Trigger Delay", "1000", "IoControl(2,16,1000)"},
                      // Line-0 settings, whatever line is selected.
                      IoWrite{"GPIO1", "IO:Strobe Delay Mode", "delay", "IoControl(0,34,1)"},
                      IoWrite{"GPIO1", "IO:Strobe Delay Time", "77", "IoControl(0,36,77)"},
                      IoWrite{"GPIO1", "IO:Strobe Duration", "88", "IoControl(0,38,88)"},
                      IoWrite{"GPIO1", "IO:User Value", "100", "IoControl(0,40,100)"},
                      IoWrite{"GPIO1", "IO:Counter Value", "9", "IoControl(0,22,9)"},
                      IoWrite{"GPIO1", "IO:Counter Reset", "Reset", "IoControl(0,24,0)"},
                      IoWrite{"GPIO1", "IO:Trigger Source", "Software Trigger",
                              "IoControl(0,14,5)"}));

// Writing the source records it as the sequence's trigger source but leaves the TriggerMode option
// as it was.
TEST_F(Io, TriggerSourceSetsTheIndexButNotTheMode) {
  Start();
  const int mode = Option(sdk::Option::TriggerMode);
  EXPECT_EQ(Write("IO:Trigger Source", "GPIO1"), 0);
  EXPECT_EQ(camera->SequenceTriggerSource(), sdk::TriggerSource::Gpio1);
  EXPECT_EQ(Option(sdk::Option::TriggerMode), mode);
  // The trigger source is a line-0 request, so what the SDK reports there is what the property
  // shows.
  SetIo(0, sdk::IoRequest::GetTriggerSource, sdk::TriggerSource::Pwm);
  EXPECT_EQ(Read("IO:Trigger Source"), "PWM");
  // A sequence takes the source the property shows now.
  ASSERT_EQ(camera->StartContinuousSequence(0), 0);
  EXPECT_EQ(camera->SequenceTriggerSource(), sdk::TriggerSource::Pwm);
  EXPECT_EQ(camera->StopSequence(), 0);
}

TEST_F(Io, LineSelectRefreshesTheElevenPropertiesFromTheNewLineSilently) {
  Start();
  SetIo(1, sdk::IoRequest::GetInputActivation, 3);
  SetIo(1, sdk::IoRequest::GetOutputMode, 5);
  SetIo(1, sdk::IoRequest::GetDebouncerTime, 123);
  Sdk().ClearLog();
  host.Clear();
  EXPECT_EQ(Write("IO:Line Select", "Isolated output"), 0);
  // Each per-line property re-reads line 1, in the listed order; the
  // line-0 strobe settings and the user value read line 0.
  EXPECT_EQ(IoReads(), (Lines{"GetIo(1,1)", "GetIo(1,3)", "GetIo(1,9)", "GetIo(1,11)",
                              "GetIo(1,15)", "GetIo(1,7)", "GetIo(1,31)", "GetIo(0,33)",
                              "GetIo(0,35)", "GetIo(0,37)", "GetIo(0,39)"}));
  EXPECT_EQ(host.ChangeTexts("IO:"), Lines{});
  // The raw 3 reads as "Low level", 5 as "Timer Output", and 123 is shown as it is.
  EXPECT_EQ(Read("IO:Input Activation"), "Low level");
  EXPECT_EQ(Read("IO:Output Mode"), "Timer Output");
  EXPECT_EQ(Read("IO:Debouncer Time"), "123");
}

TEST_F(Io, ListReadsShowNothingNewForFailedOrOutOfListAnswers) {
  Start();
  SetIo(0, sdk::IoRequest::GetOutputInverter, 0);
  // A raw 0 reads as "Yes", which matches "No" being sent as 1.
  EXPECT_EQ(Read("IO:Output Inverter"), "Yes");
  SetIo(0, sdk::IoRequest::GetOutputInverter, 9);  // past the list
  EXPECT_EQ(Read("IO:Output Inverter"), "Yes");
  SetIo(0, sdk::IoRequest::GetOutputMode, 2);
  State([](FakeSdkCamera::State& s) {
    return s.failingIoReads.insert(sdk::IoRequest::GetOutputMode).second;
  });
  // The stored 2 is never shown: with that read failing, the earlier text stays.
  EXPECT_EQ(Read("IO:Output Mode"), "Frame Trigger Wait");
  SetIo(0, sdk::IoRequest::GetStrobeDelayTime, 42);
  State([](FakeSdkCamera::State& s) {
    return s.failingIoReads.insert(sdk::IoRequest::GetStrobeDelayTime).second;
  });
  // A failing numeric read also keeps the earlier value, 0, rather than the stored 42.
  EXPECT_EQ(Read("IO:Strobe Delay Time"), "0");
}

struct GpioCase {
  // directions holds the capability bits of the line, and shown is the text expected while the
  // current direction is 0.
  int directions;  // sdk::IoDirection bits
  const char* shown;
  bool switchable;
};
class GpioModes : public Io, public ::testing::WithParamInterface<GpioCase> {};

TEST_P(GpioModes, OnlyLinesWithBothDirectionsSwitch) {
  const GpioCase& c = GetParam();
  Start();
  Write("IO:Line Select", "GPIO0");
  SetIo(2, sdk::IoRequest::GetDirections, c.directions);
  SetIo(2, sdk::IoRequest::GetDirection, 0);
  EXPECT_EQ(Read("IO:GPIO Mode"), c.shown);
  Sdk().ClearLog();
  EXPECT_EQ(Write("IO:GPIO Mode", "Output"), 0);
  EXPECT_EQ(Sdk().Writes(), c.switchable ? Lines{"IoControl(2,4,1)"} : Lines{});
}

// A line with only one direction always shows that direction, Output included, even while the
// direction value is 0. Writing to such a line still answers 0 but sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Directions, GpioModes,
    ::testing::Values(GpioCase{sdk::IoDirection::Input, "Input", false},
                      GpioCase{sdk::IoDirection::Output, "Output", false},
                      GpioCase{sdk::IoDirection::Input | sdk::IoDirection::Output, "Input", true}));

TEST_F(Io, GpioDirectionReadsBackAfterASwitch) {
  Start();
  Write("IO:Line Select", "GPIO1");
  Write("IO:GPIO Mode", "Output");
  EXPECT_EQ(IoValue(3, sdk::IoRequest::GetDirection), 1);
  EXPECT_EQ(Read("IO:GPIO Mode"), "Output");
}

TEST_F(Io, CounterResetAlwaysReadsReset) {
  Start();
  // Counter Reset is an action, so it reads "Reset" both before and after a write.
  EXPECT_EQ(Read("IO:Counter Reset"), "Reset");
  EXPECT_EQ(Write("IO:Counter Reset", "Reset"), 0);
  EXPECT_EQ(Read("IO:Counter Reset"), "Reset");
}

TEST_F(Io, ModelsWithoutLinesHaveNoIoProperties) {
  sdk.model.ioLineCount = 0;
  Start();
  for (unsigned i = 0; i < camera->PropertyCount(); ++i) {
    // The name buffer is zero-filled so that a name which is not written still reads as an empty
    // string.
    char name[HostStringLimit] = {};
    camera->PropertyNameAt(i, name);
    // The check passes only if no property name starts with "IO:".
    EXPECT_NE(std::string(name).rfind("IO:", 0), 0u) << name;
  }
}

TEST_F(Io, ThreeLineModelsOfferNoSecondGpio) {
  sdk.model.ioLineCount = 3;
  Start();
  EXPECT_EQ(Write("IO:Line Select", "GPIO1"), 3);
  EXPECT_EQ(Write("IO:Line Select", "GPIO0"), 0);
}

}  // namespace

}  // namespace qv
