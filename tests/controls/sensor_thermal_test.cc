// Temperature, cooler, fan, heater, power, sensor modes, binning method and
// the read-only figures.
#include "tests/controls/controls_fixture.h"

namespace qv {

namespace {

// Adds nothing to ControlsTest; Start, State, Option, SetOption, Sdk, Read, Write, Snap and host
// all come from the shared fixture.
class Sensor : public ControlsTest {};

// A raw temperature of -55 reads as "-5.5000", so the SDK figure is in tenths of a degree. When
// the status turns to -1, the new raw value 300 is not shown and the read still gives the earlier
// -5.5.
TEST_F(Sensor, TemperatureInTenthsAndAFailedReadKeepsTheLastValue) {
  Start();
  State([](FakeSdkCamera::State& s) { return s.temperature = -55; });
  EXPECT_EQ(Read("Temperature"), "-5.5000");
  State([](FakeSdkCamera::State& s) {
    s.temperature = 300;
    return s.temperatureStatus = -1;
  });
  EXPECT_EQ(Read("Temperature"), "-5.5000");
}

// Switching the cooler on publishes a Fan change of "Fan=OFF" to the host; switching it off
// publishes none. A target of 12.35 reaches the SDK as 123 tenths, truncated rather than rounded
// to 124, and reads back as 12.3000.
TEST_F(Sensor, CoolerOnRepublishesTheFanAndTargetIsTruncatedTenths) {
  Start();
  EXPECT_EQ(Write("TEC", "ON"), 0);
  EXPECT_EQ(Option(sdk::Option::Tec), 1);
  EXPECT_EQ(host.ChangeTexts("Fan"), Lines{"Fan=OFF"});
  host.Clear();
  EXPECT_EQ(Write("TEC", "OFF"), 0);
  EXPECT_EQ(Option(sdk::Option::Tec), 0);
  EXPECT_EQ(host.ChangeTexts("Fan"), Lines{});

  EXPECT_EQ(Write("TECTarget", "12.35"), 0);
  EXPECT_EQ(Sdk().Writes().back(), "SetTecTarget(123)");
  EXPECT_EQ(Read("TECTarget"), "12.3000");
}

// The default figures give 30 of 120, which is 25 percent. 50 of 200 is again 25 percent. With a
// maximum of 0 the ratio is not taken, and the last percentage stays.
TEST_F(Sensor, CoolerPowerIsAPercentageAndUnreadableMaximumKeepsIt) {
  Start();
  EXPECT_EQ(Read("TECPower"), "25.0000");  // 30 of 120
  SetOption(sdk::Option::TecPower, 50);
  SetOption(sdk::Option::TecPowerMax, 200);
  EXPECT_EQ(Read("TECPower"), "25.0000");
  SetOption(sdk::Option::TecPower, 100);
  SetOption(sdk::Option::TecPowerMax, 0);
  EXPECT_EQ(Read("TECPower"), "25.0000");
}

// "OFF" goes to the SDK as speed 0 and republishes the cooler to the host as TEC=OFF.
TEST_F(Sensor, FanOffRepublishesTheCooler) {
  Start();
  EXPECT_EQ(Write("Fan", "2"), 0);
  EXPECT_EQ(Sdk().Writes(), Lines{"SetFanSpeed(2)"});
  EXPECT_EQ(Read("Fan"), "2");
  EXPECT_EQ(Write("Fan", "OFF"), 0);
  EXPECT_EQ(Sdk().Writes().back(), "SetFanSpeed(0)");
  EXPECT_EQ(host.ChangeTexts("TEC="), Lines{"TEC=OFF"});
}

// Heater levels map straight to the option value, and "OFF" maps to 0.
TEST_F(Sensor, HeaterLevels) {
  Start();
  EXPECT_EQ(Write("Heat", "3"), 0);
  EXPECT_EQ(Option(sdk::Option::Heater), 3);
  EXPECT_EQ(Read("Heat"), "3");
  EXPECT_EQ(Write("Heat", "OFF"), 0);
  EXPECT_EQ(Option(sdk::Option::Heater), 0);
}

// "DC" reaches the SDK as frequency 2. The write also republishes RealExposure, here at 10.0000.
TEST_F(Sensor, PowerFrequencyRepublishesTheRealExposure) {
  Start();
  EXPECT_EQ(Write("PowerFrequency", "DC"), 0);
  EXPECT_EQ(Sdk().Writes(), Lines{"SetPowerFrequency(2)"});
  EXPECT_EQ(host.ChangeTexts("RealExposure"), Lines{"RealExposure=10.0000"});
  EXPECT_EQ(Read("PowerFrequency"), "DC");
  EXPECT_EQ(Write("PowerFrequency", "50HZ"), 0);
  EXPECT_EQ(Read("PowerFrequency"), "50HZ");
}

// One on/off property: its name, the SDK option behind it, and the text shown for the non-zero
// position.
struct Switch {
  const char* property;
  unsigned option;
  const char* on;
};
class Switches : public ControlsTest, public ::testing::WithParamInterface<Switch> {};

// Writing the on text stores 1. On reading, any non-zero option value (7 here) shows the on text,
// and 0 shows the other position.
TEST_P(Switches, WriteThePositionAndShowNonZeroAsTheSecondEntry) {
  const Switch& s = GetParam();
  Start();
  EXPECT_EQ(Write(s.property, s.on), 0);
  EXPECT_EQ(Option(s.option), 1) << s.property;
  SetOption(s.option, 7);
  EXPECT_EQ(Read(s.property), s.on) << s.property;
  SetOption(s.option, 0);
  EXPECT_NE(Read(s.property), s.on) << s.property;
}

// For MechanicalShutter the non-zero position is "Close", not "ON".
INSTANTIATE_TEST_SUITE_P(
    Options, Switches,
    ::testing::Values(Switch{"LowNoise", sdk::Option::LowNoise, "ON"},
                      Switch{"GlobalResetMode", sdk::Option::GlobalReset, "ON"},
                      Switch{"AntiShutterEffect", sdk::Option::AntiShutterEffect, "ON"},
                      Switch{"LowPowerConsumption", sdk::Option::LowPower, "ON"},
                      Switch{"MechanicalShutter", sdk::Option::MechanicalShutter, "Close"}));

// ITR is position 1 and IWR is position 0. An SDK value of 5 has no entry, so the read keeps
// showing the last valid text.
TEST_F(Sensor, ReadoutModeShowsOnlyReadablePositions) {
  Start();
  EXPECT_EQ(Write("ReadoutMode", "ITR (Integrate Then Read)"), 0);
  EXPECT_EQ(Option(sdk::Option::ReadoutMode), 1);
  SetOption(sdk::Option::ReadoutMode, 5);  // past the list: nothing new shown
  EXPECT_EQ(Read("ReadoutMode"), "ITR (Integrate Then Read)");
  SetOption(sdk::Option::ReadoutMode, 0);
  EXPECT_EQ(Read("ReadoutMode"), "IWR (Integrate While Read)");
}

// Numeric options are stored as written. VoltageBias "12.7" reaches the SDK truncated to 12.
TEST_F(Sensor, NumbersPassUnchanged) {
  Start();
  EXPECT_EQ(Write("Correlated Double Sampling", "2"), 0);
  EXPECT_EQ(Option(sdk::Option::CorrelatedDoubleSampling), 2);
  EXPECT_EQ(Write("AntiBlooming", "4"), 0);
  EXPECT_EQ(Option(sdk::Option::AntiBlooming), 4);
  EXPECT_EQ(Write("VoltageBias", "12.7"), 0);
  EXPECT_EQ(Option(sdk::Option::VoltageBias), 12);
}

// Skip is binning mode 1 and Bin is mode 0. A mode of 3, which neither write produces, still reads
// as Skip.
TEST_F(Sensor, SkipModeAndItsCatchAll) {
  Start();
  EXPECT_EQ(Write("Mode", "Skip"), 0);
  EXPECT_EQ(Write("Mode", "Bin"), 0);
  EXPECT_EQ(Sdk().Writes(), (Lines{"SetBinningMode(1)", "SetBinningMode(0)"}));
  State([](FakeSdkCamera::State& s) { return s.binningMode = 3; });
  EXPECT_EQ(Read("Mode"), "Skip");
}

// One row per starting binning option. Each row gives the SDK write that the Average choice is
// expected to produce, if any.
struct MethodCase {
  int binning;       // the binning option before the write
  const char* sent;  // empty: nothing written
};
class BinningMethod : public ControlsTest, public ::testing::WithParamInterface<MethodCase> {};

// Average reaches option 23 only while a factor above 1 is set. When the option already carries
// the average bit, the write sends nothing as well. In every case the property then reads
// "Average".
TEST_P(BinningMethod, AverageMergesIntoAnActiveFactorOnly) {
  Start();
  SetOption(sdk::Option::Binning, GetParam().binning);
  EXPECT_EQ(Write("BinningMethod", "Average"), 0);
  Lines expected;
  if (*GetParam().sent != '\0') expected.push_back(GetParam().sent);
  EXPECT_EQ(Sdk().Writes(), expected);
  EXPECT_EQ(Read("BinningMethod"), "Average");
}

// The three rows are factor 2 (one write sent), factor 1 (nothing sent) and factor 4 with the
// average bit already set (nothing sent).
INSTANTIATE_TEST_SUITE_P(Option23, BinningMethod,
                         ::testing::Values(MethodCase{2, "PutOption(23,130)"}, MethodCase{1, ""},
                                           MethodCase{sdk::Binning::AverageBit | 4, ""}));

// With figures 25, 1000 and 300 the text is "25.0; 300". Once the second figure is 0, only "300"
// remains. SnapStat counts the snaps taken since Start: 0, then 2 after two Snap calls.
TEST_F(Sensor, FrameAndSnapStatistics) {
  Start();
  State([](FakeSdkCamera::State& s) {
    s.frameStats[0] = 25;
    s.frameStats[1] = 1000;
    return s.frameStats[2] = 300;
  });
  EXPECT_EQ(Read("FrameStat"), "25.0; 300");
  State([](FakeSdkCamera::State& s) { return s.frameStats[1] = 0; });
  EXPECT_EQ(Read("FrameStat"), "300");
  EXPECT_EQ(Read("SnapStat"), "0");
  Snap();
  Snap();
  EXPECT_EQ(Read("SnapStat"), "2");
  EXPECT_EQ(Read("PixelSize(um)"), "2.4000");
}

}  // namespace

}  // namespace qv
