// The checks mmgr-host makes before it writes to the camera, and the texts
// that explain a sequence that delivered fewer frames than asked.
#include <gtest/gtest.h>

#include "host/cli/sequence_report.h"
#include "host/core/value_check.h"

namespace qv::host::cli {
namespace {

// Property kinds as numbers, the first field of each PropertyRules below.
constexpr int kString = 1, kFloat = 2, kInteger = 3;

TEST(ValueCheck, RefusesWhatTheDeviceWouldRefuseOrMisread) {
  const PropertyRules binning{kString, {"1", "2", "4"}, false, 0, 0};
  // As these cases read them, the fields are the kind, the allowed texts, whether limits apply,
  // and the lowest and highest value. The limits are inclusive, so 0.02 and 2000 pass.
  const PropertyRules exposure{kFloat, {}, true, 0.02, 2000};
  const PropertyRules gain{kInteger, {}, true, 100, 1600};
  const PropertyRules label{kString, {}, false, 0, 0};
  // An integer with an allowed list: the list decides, so "2" is refused although it is a whole
  // number.
  const PropertyRules flag{kInteger, {"0", "1"}, false, 0, 0};
  struct Case {
    const PropertyRules& rules;
    const char* value;
    const char* problem;  // "" = accepted; else a part of the reason
  } cases[] = {
      {binning, "2", ""},
      {binning, "3", "allowed values: 1, 2, 4"},
      {binning, " 2", "not an allowed value"},
      {exposure, "0.02", ""},
      {exposure, "2000", ""},
      {exposure, "2000.5", "outside the limits: 0.02 to 2000"},
      {exposure, "abc", "not a number"},  // the device would store 0
      {exposure, "12abc", "not a number"},
      {exposure, "0x10", "not a decimal number"},  // C's strtod reads 16
      {exposure, " 10", "not a decimal number"},
      {exposure, "inf", "not a decimal number"},
      {exposure, "1e400", "not a number"},  // past a double
      {exposure, "1e", "not a number"},
      {exposure, ".", "not a number"},
      {exposure, "-", "not a number"},
      {exposure, "", "not a number"},
      {exposure, "1.5e1", ""},
      {exposure, ".5", ""},
      {exposure, "+12.", ""},
      {gain, "100", ""},
      {gain, "0x100", "not a decimal number"},  // strtol with base 0 would read 256
      {gain, "+200", ""},
      {gain, "1e3", "not a whole number"},
      {gain, "2.5", "not a whole number"},  // the device would store 2
      {gain, "99", "limits: 100 to 1600"},
      {label, "anything at all", ""},
      {flag, "1", ""},
      {flag, "2", "allowed values: 0, 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string problem = ValueProblem(c.rules, c.value);
    // An empty expectation demands no problem at all; otherwise the reason need only contain the
    // expected words.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

TEST(SequenceReport, ExplainsRefusedAndDroppedFrames) {
  SequenceOutcome full;
  // Worked numbers: 31 frames of 1e6 bytes written in 1.96 busy seconds give 15.8 MB/s. The
  // camera's 16.0 matches 31 accepted plus 1 refused frame of the same size, 32e6 bytes in 2
  // seconds.
  full.requested = 100, full.frames = 31, full.accepted = 31, full.refused = 1;
  full.writing = true, full.seconds = 2.0, full.bytes = 31e6, full.busySeconds = 1.96;
  const std::string shortfall = ShortfallText(full);
  EXPECT_NE(shortfall.find("full after 31 frames, 1 frame was refused"), std::string::npos)
      << shortfall;
  EXPECT_NE(shortfall.find("writing the file kept up with 15.8 MB/s, the camera delivered 16.0"),
            std::string::npos)
      << shortfall;

  SequenceOutcome cleared = full;
  // 60 delivered plus 40 dropped make the 100 requested, so no shortfall is told. Busy for 0.2 of
  // the 2.0 seconds is the 10% in the loss text.
  cleared.frames = 60, cleared.dropped = 40, cleared.refused = 3, cleared.writing = false;
  cleared.busySeconds = 0.2;
  EXPECT_EQ(ShortfallText(cleared), "") << "every frame is delivered or counted as dropped";
  const std::string loss = LossText(cleared);
  EXPECT_NE(loss.find("dropped: 40 frames"), std::string::npos) << loss;
  EXPECT_NE(loss.find("the frame statistics was busy 10%"), std::string::npos) << loss;

  SequenceOutcome stopped = full;
  // A stopped sequence is not a shortfall, and with no refused frame the text gives only the
  // counts.
  stopped.interrupted = true;
  EXPECT_EQ(ShortfallText(stopped), "");
  SequenceOutcome ended = full;
  ended.refused = 0;
  EXPECT_EQ(ShortfallText(ended), "the sequence ended after 31 of 100 frames");
}

}  // namespace
}  // namespace qv::host::cli
