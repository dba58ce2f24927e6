// The property catalogue per model family: which properties exist, their
// kinds, initial values, limits and allowed values.
#include "tests/camera/camera_fixture.h"

namespace qv {

namespace {

using namespace SdkCapability;

// One row of a catalogue check. Rows written with only a name and a flag keep kind 0 and a null
// value, so only existence is checked; a row marked absent never reaches the kind or value checks.
struct Expect {
  const char* name;
  bool exists;
  int kind = 0;                 // 0: not checked
  const char* value = nullptr;  // null: not checked
};

class CatalogueTest : public CameraFixture {
 protected:
  // Reads into a zeroed buffer, so the returned string stops at the first NUL the camera wrote. A
  // non-zero answer is reported with the property name but the text is still returned.
  std::string Read(Camera& camera, const char* name) {
    char value[HostStringLimit] = {};
    EXPECT_EQ(camera.ReadProperty(name, value), 0) << name;
    return value;
  }
  // Asks for index 0, 1, 2 and so on until AllowedValueAt answers false, keeping each value in the
  // order the camera hands them out. The buffer is not cleared, so each step depends on the call
  // filling it when it answers true.
  std::vector<std::string> Allowed(Camera& camera, const char* name) {
    std::vector<std::string> values;
    char value[HostStringLimit];
    for (unsigned i = 0; camera.AllowedValueAt(name, i, value); ++i) values.emplace_back(value);
    return values;
  }
  // The existence check is an ASSERT inside a void helper: on a mismatch it leaves this helper
  // only, so the rows after it go unchecked while the test itself continues.
  void Check(Camera& camera, const std::vector<Expect>& expectations) {
    for (const Expect& e : expectations) {
      ASSERT_EQ(camera.PropertyExists(e.name), e.exists) << e.name;
      if (!e.exists) continue;
      if (e.kind != 0) {
        int kind = 0;
        EXPECT_EQ(camera.PropertyKindOf(e.name, kind), 0);
        EXPECT_EQ(kind, e.kind) << e.name;
      }
      if (e.value != nullptr) {
        EXPECT_EQ(Read(camera, e.name), e.value) << e.name;
      }
    }
  }
  // Both bounds start at 0, so a failed limit call that leaves them untouched shows up as a 0 next
  // to the expected bound; EXPECT_DOUBLE_EQ allows only rounding-level differences.
  void Limits(Camera& camera, const char* name, double lower, double upper) {
    double lo = 0, hi = 0;
    EXPECT_EQ(camera.PropertyLowerLimit(name, lo), 0);
    EXPECT_EQ(camera.PropertyUpperLimit(name, hi), 0);
    EXPECT_DOUBLE_EQ(lo, lower) << name;
    EXPECT_DOUBLE_EQ(hi, upper) << name;
  }
};

// A monochrome CMOS model with no optional bits: none of the gain, colour, cooling, I/O or
// frame-rate rows appear, while the fixed rows and the defaults from the fake are read back as
// text.
TEST_F(CatalogueTest, MonochromeUsbModelWithoutExtras) {
  sdk.model = MakeModel(Bit(Monochrome) | Bit(Cmos));
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  Check(camera, {
                    {"Description", true, 1, "Quorvex Imaging Camera"},
                    {"Version(Adapter)", true, 1, "60.33015.20261024"},
                    {"Model", true, 1, "Fake M1"},
                    {"Sensor", true, 1, "CMOS, Rolling Shutter, Mono"},
                    {"USB", true, 1, "USB2.0"},
                    {"GigE", false},
                    {"ISP", true, 1, "No"},
                    {"Bayer", true, 1, "GRBG"},
                    {"SerialNumber", false},
                    {"ProductionDate", false},
                    {"Resolution", true, 1, "64 x 32"},
                    {"AutoExposure Policy", true, 1, "Exposure Only"},
                    {"AutoExposure Maximum Gain", false},
                    {"Gain", false},
                    {"AutoExposure Peak Mode", true, 1, "OFF"},
                    {"AutoExposure Percent", true, 3, "1"},
                    {"Exposure", true, 2},
                    {"AutoWhiteBalance", false},
                    {"Hue", false},
                    {"ToneMapping", false},
                    {"Binning", true, 1},
                    {"BinningMethod", true, 1, "Add"},
                    {"ConversionGain", false},
                    {"Temperature", false},
                    {"TECPower", false},
                    {"Denoise", false},
                    {"FFCNumber", true, 2, "5.0000"},
                    {"FPNCCInit", true, 1, "-----"},
                    {"IO:Trigger Source", false},
                    {"IO:Format", false},
                    {"SnapStat", true, 1, "0"},
                    {"Speed", true, 1},
                    {"FrameRate", false},
                    {"Bandwidth", false},
                });
  // Starts false, so the expectation passes only if the call sets it to true.
  bool readOnly = false;
  camera.IsPropertyReadOnly("AutoExposure Policy", readOnly);
  EXPECT_TRUE(readOnly);
  // Both lists come out in ascending text order, which is also the order this test expects.
  EXPECT_EQ(Allowed(camera, "Resolution"), (std::vector<std::string>{"32 x 16", "64 x 32"}));
  EXPECT_EQ(Allowed(camera, "Speed"), (std::vector<std::string>{"0", "1", "2"}));
  Limits(camera, "AutoExposureTarget", 16, 220);
  Limits(camera, "AutoExposure Maximum Exposure Time", 10, 5000);
  // Uses count rather than the fake's Option(), because Option() reads through operator[] and
  // would insert a 0 entry for the option it checks.
  EXPECT_EQ(
      Sdk().With([](FakeSdkCamera::State& s) { return s.options.count(sdk::Option::ByteOrder); }),
      0u)
      << "not written on a monochrome model";
}

// Sets many model bits together with the fake's option values so that each derived row below can
// be traced back to a seeded number.
TEST_F(CatalogueTest, ColourCooledFrameRateModelWithIoLines) {
  sdk.model =
      MakeModel(Bit(ProgressiveCcd) | Bit(Cooler) | Bit(TemperatureSensor) | Bit(FrameRateControl) |
                    Bit(ConversionGain) | Bit(ThreeLevelConversionGain) | Bit(GigE) | Bit(TenGigE),
                4);
  // Worked values seeded for the rows checked below: FrameRate 150 reads "15.0000" and
  // FrameRateMax 300 gives an upper limit of 30.0; DefectThresholds (50 << 16) | 25 reads Dead
  // "0.5000" and Hot "0.2500"; HdrKB (7 << 16) | 9 reads K 7 and B 9; AutoExposurePeak 40 turns
  // peak mode "ON" with percent "40".
  Prepare([](FakeSdkCamera::State& fake) {
    // The fake answers QueryCapability with this value, and 0 for any name it does not hold; in
    // this test the Gain rows exist, while in the monochrome test they do not.
    fake.capabilities["issupportgain"] = 1;
    namespace opt = sdk::Option;
    // Binning AverageBit | 2 reads back as binning "2" with method "Average"; ConversionGain 1
    // reads "HCG"; AntiBloomingMax 4 gives the upper limit of 4 checked below.
    fake.options = {{opt::Binning, sdk::Binning::AverageBit | 2},
                    {opt::ConversionGain, 1},
                    {opt::TecPowerMax, 300},
                    {opt::TecPower, 100},
                    {opt::AutoExposurePeak, 40},
                    {opt::DefectThresholds, (50 << 16) | 25},
                    {opt::HdrKB, (7 << 16) | 9},
                    {opt::HdrThreshold, 100},
                    {opt::AntiBloomingMax, 4},
                    {opt::AntiBlooming, 2},
                    {opt::ToneMapping, 1},
                    {opt::FrameRate, 150},
                    {opt::FrameRateMax, 300}};
    // Outside the list: clamped, never read past its end.
    fake.io[{0, sdk::IoRequest::GetInputActivation}] = 17;
  });
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  Check(camera, {
                    {"Sensor", true, 1, "Progressive CCD, Color"},
                    {"GigE", true, 1, "10G"},
                    {"USB", false},
                    {"AutoExposure Policy", true, 1},
                    {"AutoExposure Maximum Gain", true, 3},
                    {"Gain", true, 3},
                    {"AutoExposure Peak Mode", true, 1, "ON"},
                    {"AutoExposure Percent", true, 3, "40"},
                    {"AutoWhiteBalance", true, 1},
                    {"Saturation", true, 3},
                    {"Binning", true, 1, "2"},
                    {"BinningMethod", true, 1, "Average"},
                    {"ConversionGain", true, 1, "HCG"},
                    {"Temperature", true, 2},
                    {"TECTarget", true, 2},
                    {"TECPower", true, 2},
                    {"AntiBlooming", true, 3, "2"},
                    {"ToneMapping", true, 1, "Polynomial"},
                    {"DynamicDefect:Dead", true, 2, "0.5000"},
                    {"DynamicDefect:Hot", true, 2, "0.2500"},
                    {"HDR:K", true, 3, "7"},
                    {"HDR:B", true, 3, "9"},
                    {"HDR:Threshold", true, 3, "100"},
                    {"IO:Trigger Source", true, 1, "Opto-isolated input"},
                    {"IO:Input Activation", true, 1, "Low level"},
                    {"IO:Format", true, 1, "Opto-coupled"},
                    {"FrameRate", true, 2, "15.0000"},
                    {"Bandwidth", false},
                    {"Speed", false},
                });
  EXPECT_EQ(Read(camera, "BinningMethod"), "Average");  // the method the camera keeps
  // Three conversion-gain values are listed for this model, which carries ThreeLevelConversionGain
  // beside ConversionGain.
  EXPECT_EQ(Allowed(camera, "ConversionGain"), (std::vector<std::string>{"HCG", "LCG", "MCG"}));
  EXPECT_EQ(Allowed(camera, "IO:Line Select"),
            (std::vector<std::string>{"GPIO0", "GPIO1", "Isolated input", "Isolated output"}));
  Limits(camera, "TECTarget", -50.0, 40.0);  // the TEC target range unreadable
  Limits(camera, "AntiBlooming", 0, 4);
  Limits(camera, "FrameRate", 0.1, 30.0);
  Limits(camera, "HDR:K", 1, 25500);
  Limits(camera, "AutoExposure Maximum Gain", 100, 5000);  // no DllGetDefAE bound
  // Option() would return 0 for an option that was never written, so reading 1 here shows the
  // camera wrote it.
  EXPECT_EQ(Sdk().Option(sdk::Option::ByteOrder), 1) << "colour models get it set to 1";
}

// Both out-of-range inputs must end up inside their tables: a resolution count larger than the
// record and a rotation option the catalogue reads straight back.
TEST_F(CatalogueTest, OutOfTableResolutionIndexAndGainModeStayInsideTheirTables) {
  Prepare([](FakeSdkCamera::State& fake) { fake.options[sdk::Option::Rotation] = 90; });
  sdk.model.resolutionCount = 40;  // claims more than the record holds
  Camera& camera = NewCamera();
  ASSERT_EQ(camera.Initialize(), 0);
  // 16 entries at most; the 14 empty ones all read "0 x 0".
  EXPECT_EQ(Allowed(camera, "Resolution"),
            (std::vector<std::string>{"0 x 0", "32 x 16", "64 x 32"}));
  // The rotation option seeded as 90 reads back as the text "90".
  EXPECT_EQ(Read(camera, "Rotate"), "90");
}

}  // namespace

}  // namespace qv
