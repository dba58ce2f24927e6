// `mmgr-host props --save FILE` and `mmgr-host --config FILE`: a camera's
// settings into a file and back onto a freshly opened camera.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::map<std::string, nlohmann::json> PropertiesByName(const nlohmann::json& props) {
  std::map<std::string, nlohmann::json> byName;
  for (const auto& p : props["properties"]) byName[p["name"]] = p;
  return byName;
}

// The values an automatic mode the file turns on sets by itself: the white
// balance gains under continuous white balance (automatic exposure is off in
// every case below). What the mode chooses depends on when it last ran.
bool ChosenByTheCamera(const nlohmann::json& saved, const std::string& name) {
  const bool gain = name == "WhiteBalanceRGain" || name == "WhiteBalanceGGain" ||
                    name == "WhiteBalanceBGain";
  return gain && saved.value("AutoWhiteBalance", "") == "Continuous";
}

// Values that depend on one another: the pixel type and binning bound the
// exposure and the region, and the I/O properties describe the line that
// "IO:Line Select" picks (the file lists "IO:GPIO Mode" before it).
struct RoundTripCase {
  const char* device;
  std::string sets;
};

// The same settings with the properties listed backwards, as a hand-written
// file may list them: "IO:Line Select" after the I/O properties of the line.
std::string Reversed(const std::string& text) {
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(text);
  nlohmann::ordered_json properties = nlohmann::ordered_json::object();
  const auto& saved = document["properties"];
  std::vector<std::pair<std::string, nlohmann::ordered_json>> items;
  for (const auto& [name, value] : saved.items()) items.emplace_back(name, value);
  for (auto item = items.rbegin(); item != items.rend(); ++item) {
    properties[item->first] = item->second;
  }
  nlohmann::ordered_json reversed = document;
  reversed["properties"] = properties;
  return reversed.dump(2);
}

TEST_F(MmgrHostTest, SavedSettingsApplyToAFreshCameraAndReadAsSaved) {
  const RoundTripCase cases[] = {
      {"'Quorvex M5 Cool'",
       "--set AutoExposure=OFF --set Exposure=123.5 --set PixelType=RAW12 --set Binning=2 "
       "--set FlipHorizontal=ON --set Gain=250 --set Gamma=150 --set Contrast=-20 "
       "--set FFCNumber=9 --set TECTarget=-5 --set 'IO:Line Select=GPIO0' "
       "--set 'IO:GPIO Mode=Output' --set 'IO:Output Mode=Strobe' --set 'IO:Strobe Duration=1234'"},
      {"'Quorvex C8 ISP'",
       "--set AutoExposure=OFF --set Exposure=33.25 --set Binning=3 --set Rotate=90 "
       "--set Hue=40 --set Saturation=200 --set WhiteBalanceRGain=20 --set Negative=ON "
       "--set AutoWhiteBalance=Continuous --set AutoWhiteBalanceInterval=5000"},
      {"'Quorvex G3 GigE'",
       "--set 'Resolution=1024 x 768' --set PixelType=RAW12 --set Bandwidth=40 "
       "--set FrameRate=20 --set VoltageBias=900 --set AutoExposure=OFF --set Exposure=7.5"},
      {"'Quorvex C4 HDR'",
       "--set 'Resolution=1344 x 760' --set 'GainMode=High Dynamic Range (HDR)' "
       "--set ConversionGain=HCG --set HDR:K=300 --set HDR:Threshold=1000 --set Speed=1 "
       "--set AutoExposure=OFF"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.device);
    const std::string file = Path("settings.json");
    const RunResult saved =
        Run(std::string("--device ") + c.device + " " + c.sets + " props --json --save " + file);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_GT(saved.Json()["settings"].get<int>(), 20);
    const std::string text = ReadText(file);
    const nlohmann::json document = nlohmann::json::parse(text);
    EXPECT_EQ(document["device"], nlohmann::json::parse(saved.out)["device"]);
    std::ofstream(Path("reversed.json")) << Reversed(text);

    for (const char* applied : {"settings.json", "reversed.json"}) {
      SCOPED_TRACE(applied);
      const RunResult r =
          Run(std::string("--device ") + c.device + " --config " + Path(applied) + " props --json");
      ASSERT_EQ(r.exitCode, 0) << r.err;
      auto now = PropertiesByName(r.Json());
      for (const auto& [name, value] : document["properties"].items()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(now.count(name));
        if (ChosenByTheCamera(document["properties"], name)) continue;
        EXPECT_EQ(now[name]["value"], value);
      }
    }
  }
}

// A file that turns an automatic mode on holds the values the mode had chosen
// when it was saved; applied again, the mode chooses anew. That is no setting
// that failed: the file applies (exit 0) and the modes are on. (Before, one
// run in a few ended with exit 5, by when the mode's next step came.)
TEST_F(MmgrHostTest, ValuesAnAutomaticModeChoosesAreNotRefusals) {
  const std::string file = Path("automatic.json");
  std::ofstream(file) << R"({"device": "Quorvex C8 ISP", "properties": {
      "AutoWhiteBalance": "Continuous", "AutoWhiteBalanceInterval": "100",
      "WhiteBalanceRGain": "1", "WhiteBalanceGGain": "1", "WhiteBalanceBGain": "1",
      "AutoExposure": "ON", "Exposure": "0.5", "Gain": "100"}})";
  const RunResult r = Run("--device 'Quorvex C8 ISP' --config " + file + " props --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto now = PropertiesByName(r.Json());
  EXPECT_EQ(now["AutoWhiteBalance"]["value"], "Continuous");
  EXPECT_EQ(now["AutoExposure"]["value"], "ON");
}

TEST_F(MmgrHostTest, SavedSettingsHoldNoReadOnlyPropertyNorPushButton) {
  const std::string file = Path("settings.json");
  ASSERT_EQ(Run("props --save " + file).exitCode, 0);
  const nlohmann::json properties = nlohmann::json::parse(ReadText(file))["properties"];
  for (const char* name : {"Model", "Temperature", "RealExposure", "FactorySettings", "FFCInit",
                           "DFCInit", "FPNCCInit", "IO:Counter Reset"}) {
    EXPECT_FALSE(properties.contains(name)) << name;
  }
  for (const char* name : {"Exposure", "Binning", "PixelType", "FFCNumber"}) {
    EXPECT_TRUE(properties.contains(name)) << name;
  }
}

// The SDK calls a factory reset (option 31), a correction build (the Init
// named values) or a counter reset (I/O request 24) would make.
bool ActedLikeAPushButton(const std::string& sdkLog) {
  std::istringstream lines(sdkLog);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" PutOption(31,") != std::string::npos) return true;
    if (line.find(" SetNamedValue(") != std::string::npos &&
        line.find("Init") != std::string::npos) {
      return true;
    }
    if (line.find(" IoControl(0,24,") != std::string::npos) return true;
  }
  return false;
}

TEST_F(MmgrHostTest, ApplyingASavedFileResetsNothingAndBuildsNoCorrection) {
  const std::string file = Path("settings.json");
  ASSERT_EQ(Run("--set FFCNumber=3 --set Gamma=150 props --save " + file).exitCode, 0);
  const std::string log = Path("sdk.log");
  const RunResult r = RunWithSdkLog("--config " + file + " props", log);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string sdkLog = ReadText(log);
  ASSERT_NE(sdkLog.find("PutOption("), std::string::npos) << "the SDK log was not written";
  EXPECT_FALSE(ActedLikeAPushButton(sdkLog)) << sdkLog;
}

// A hand-written file may name a push button pressed, values out of range,
// properties the camera does not have: each is named with its reason, the
// rest is applied, and the run stops with exit code 5 before the command.
TEST_F(MmgrHostTest, SettingsThatCannotBeAppliedAreNamedWithTheirReason) {
  const std::string file = Path("bad.json");
  std::ofstream(file) << R"({"device": "Quorvex M5 Cool", "properties": {
      "FactorySettings": "Load", "Binning": "9", "NoSuchThing": "1", "Model": "X",
      "Gamma": "150"}})";
  const std::string log = Path("sdk.log");
  const RunResult r = RunWithSdkLog("--config " + file + " props --json", log);
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_FALSE(ActedLikeAPushButton(ReadText(log)));
  for (const char* line :
       {"cannot set \"FactorySettings\" to \"Load\": a push button, not a setting",
        "cannot set \"Binning\" to \"9\": not an allowed value",
        "cannot set \"NoSuchThing\" to \"1\": unknown property",
        "cannot set \"Model\" to \"X\": read-only"}) {
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_EQ(r.err.find("\"Gamma\""), std::string::npos) << r.err;
  EXPECT_EQ(r.Json()["exitCode"], 5);
  EXPECT_NE(r.Json()["error"].get<std::string>().find("4 of 5 settings could not be applied"),
            std::string::npos);

  const RunResult missing = Run("--config " + Path("none.json") + " props");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

// Every camera command applies the file before it does anything; the live
// view opens its camera its own way and must not skip it.
TEST_F(MmgrHostTest, EveryCameraCommandAppliesTheConfig) {
  const std::string file = Path("bad.json");
  std::ofstream(file) << R"({"properties": {"Binning": "9"}})";
  for (const std::string command :
       {"props", "snap --out x.tiff", "sequence --count 1", "watch --seconds 0", "live --port 0"}) {
    SCOPED_TRACE(command);
    const RunResult r = Run("--config " + file + " " + command);
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("cannot set \"Binning\" to \"9\""), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qv::host::e2e
