// Every SDK operation the module calls failing in turn, and SDK state holding
// values no camera reports (presets the simulator stores unchecked): on every
// model, initialising, a snap, a short sequence, reading every property,
// shutting down and deleting must neither crash nor hang, and every answer is
// one of the device's result codes. A snap that succeeds delivers an image
// whose pixels agree with its declared geometry.
#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/stress/stress_support.h"

namespace qv::stress {
namespace {

constexpr const char* kModels[] = {"Quorvex M5 Cool", "Quorvex C8 ISP", "Quorvex G3 GigE",
                                   "Quorvex C4 HDR"};

constexpr int kFailure = static_cast<int>(0x80004005u);
constexpr int kPending = static_cast<int>(0x8000000au);
// A success word that writes none of the operation's outputs.
constexpr int kHollowSuccess = 1;

class SdkFaults : public ModuleTest {
 protected:
  // A snap, a 3-frame sequence and every property read on an initialised
  // device; what went wrong is added to `wrong`, one line each.
  void Use(MM::Camera* camera, const std::string& name, std::vector<std::string>& wrong) {
    auto code = [&](const std::string& what, int result) {
      if (!IsDeviceCode(result))
        wrong.push_back(name + ": " + what + " answered " + std::to_string(result));
      return result;
    };
    if (code("CaptureImage", Bounded("CaptureImage(" + name + ")", 12,
                                     [&] { return camera->CaptureImage(); })) == 0) {
      const unsigned w = camera->ImageWidth(), h = camera->ImageHeight(),
                     b = camera->ImageBytesPerPixel();
      const FrameProbe probe = ProbeFrame(camera->ImagePixels(), w, h, b);
      if (!probe.problem.empty()) wrong.push_back(name + ": the snapped image: " + probe.problem);
      if (camera->ImageBufferSize() != static_cast<long>(w) * h * b) {
        wrong.push_back(name + ": ImageBufferSize " + std::to_string(camera->ImageBufferSize()) +
                        " for " + std::to_string(w) + " x " + std::to_string(h) + " x " +
                        std::to_string(b));
      }
    }
    const size_t pushed = host.PushCount(camera);
    if (code("StartSequence", Bounded("StartSequence(" + name + ")", 10,
                                      [&] { return camera->StartSequence(3, 0, true); })) == 0) {
      WaitUntil([&] { return !camera->IsSequenceRunning(); }, 1);
      code("StopSequence",
           Bounded("StopSequence(" + name + ")", 10, [&] { return camera->StopSequence(); }));
      const std::vector<Push> pushes = host.Pushes(camera);
      for (size_t i = pushed; i < pushes.size(); ++i) {
        if (!pushes[i].frame.problem.empty()) {
          wrong.push_back(name + ": a pushed image: " + pushes[i].frame.problem);
          break;
        }
      }
    }
    for (unsigned i = 0; i < camera->PropertyCount(); ++i) {
      char property[HostStringLimit] = {}, value[HostStringLimit] = {};
      if (!camera->PropertyNameAt(i, property)) continue;
      code(std::string("ReadProperty(") + property + ")",
           Bounded(std::string("ReadProperty(") + property + ")", 10,
                   [&] { return camera->ReadProperty(property, value); }));
    }
  }

  // A device's whole life: Initialize, Use, Shutdown, delete.
  std::vector<std::string> Exercise(const std::string& name) {
    std::vector<std::string> wrong;
    auto* camera = static_cast<MM::Camera*>(Bounded("CreateDevice(" + name + ")", 10, [&] {
      return loader->exports().createDevice(name.c_str());
    }));
    if (camera == nullptr) return {name + ": CreateDevice gave no device"};
    camera->SetCallback(&host);
    const int initialised =
        Bounded("Initialize(" + name + ")", 10, [&] { return camera->Initialize(); });
    if (!IsDeviceCode(initialised))
      wrong.push_back(name + ": Initialize answered " + std::to_string(initialised));
    if (initialised == 0) {
      Use(camera, name, wrong);
      const int shut = Bounded("Shutdown(" + name + ")", 10, [&] { return camera->Shutdown(); });
      if (!IsDeviceCode(shut))
        wrong.push_back(name + ": Shutdown answered " + std::to_string(shut));
    }
    Bounded("DeleteDevice(" + name + ")", 10, [&] { loader->exports().deleteDevice(camera); });
    return wrong;
  }

  // Exercise on every model at once.
  void ExerciseAll() {
    std::vector<std::vector<std::string>> wrong(std::size(kModels));
    std::vector<std::thread> runs;
    for (size_t i = 0; i < std::size(kModels); ++i) {
      runs.emplace_back([&, i] { wrong[i] = Exercise(kModels[i]); });
    }
    for (std::thread& run : runs) BoundedJoin(run, "a model's run", 60);
    for (const auto& lines : wrong) {
      for (const std::string& line : lines) ADD_FAILURE() << line;
    }
  }
};

// ---- one operation failing --------------------------------------------------

struct Fault {
  const char* key;
  int status;
};

// The SDK operations the module calls (interface/sdk_camera.h, the secondary
// interfaces and the two entry points with a switch), failing; the getters
// that feed the frame geometry, format and limits also answering success
// without writing their outputs, and the selectors whose failure takes a
// path of its own.
const Fault kFaults[] = {
    {"QueryInterface", kFailure},
    {"SetResolutionIndex", kFailure},
    {"GetResolutionIndex", kFailure},
    {"GetAutoExposure", kFailure},
    {"SetAutoExposure", kFailure},
    {"GetAutoExposureTarget", kFailure},
    {"SetAutoExposureTarget", kFailure},
    {"WhiteBalanceOnce", kFailure},
    {"SetWhiteBalanceGain", kFailure},
    {"GetWhiteBalanceGain", kFailure},
    {"SetHue", kFailure},
    {"GetHue", kFailure},
    {"SetSaturation", kFailure},
    {"GetSaturation", kFailure},
    {"SetBrightness", kFailure},
    {"GetBrightness", kFailure},
    {"GetExposureTime", kFailure},
    {"SetExposureTime", kFailure},
    {"GetGain", kFailure},
    {"SetGain", kFailure},
    {"GetContrast", kFailure},
    {"SetContrast", kFailure},
    {"GetGamma", kFailure},
    {"SetGamma", kFailure},
    {"GetVerticalFlip", kFailure},
    {"SetVerticalFlip", kFailure},
    {"GetHorizontalFlip", kFailure},
    {"SetHorizontalFlip", kFailure},
    {"SetSpeed", kFailure},
    {"GetSpeed", kFailure},
    {"SetPowerFrequency", kFailure},
    {"GetPowerFrequency", kFailure},
    {"SetBinningMode", kFailure},
    {"GetBinningMode", kFailure},
    {"GetExposureRange", kFailure},
    {"GetGainRange", kFailure},
    {"SetAutoExposureLimits", kFailure},
    {"GetRealExposureTime", kFailure},
    {"GetTemperature", kFailure},
    {"SetSensorRegion", kFailure},
    {"GetSensorRegion", kFailure},
    {"GetFanSpeed", kFailure},
    {"SetFanSpeed", kFailure},
    {"GetResolutionRatio", kFailure},
    {"GetTecTarget", kFailure},
    {"SetTecTarget", kFailure},
    {"PutOption", kFailure},
    {"GetOption", kFailure},
    {"IoControl", kFailure},
    {"SetDeviceMode", kFailure},
    {"PrepareSnap", kFailure},
    {"SetNegative", kFailure},
    {"GetNegative", kFailure},
    {"GetAutoExposureLimits", kFailure},
    {"GetOutputSize", kFailure},
    {"GetRawFormat", kFailure},
    {"TriggerFrames", kFailure},
    {"SetNamedValue", kFailure},
    {"GetNamedValue", kFailure},
    {"GetNamedValueText", kFailure},
    {"ListNamedValues", kFailure},
    {"StartStreaming", kFailure},
    {"StopStreaming", kFailure},
    {"Close", kFailure},
    {"GetFrameStatistics", kFailure},
    {"GetModelRecord", kFailure},
    {"PullFrame", kFailure},
    {"PullFrame", kPending},
    {"QueryCapability", kFailure},
    {"GetParameter", kFailure},
    {"SetParameter", kFailure},
    {"GetSerialNumber", kFailure},
    {"GetFirmwareVersion", kFailure},
    {"GetHardwareVersion", kFailure},
    {"GetProductionDate", kFailure},
    {"GetFpgaVersion", kFailure},
    {"DllOpen", kFailure},
    {"DllGetDefAE", kFailure},
    // Success without outputs.
    {"GetOutputSize", kHollowSuccess},
    {"GetOption", kHollowSuccess},
    {"GetRawFormat", kHollowSuccess},
    {"GetResolutionIndex", kHollowSuccess},
    {"GetSensorRegion", kHollowSuccess},
    {"GetExposureTime", kHollowSuccess},
    {"GetExposureRange", kHollowSuccess},
    {"GetGainRange", kHollowSuccess},
    {"GetNamedValue", kHollowSuccess},
    {"ListNamedValues", kHollowSuccess},
    {"GetFrameStatistics", kHollowSuccess},
    // Selectors with a path of their own.
    {"GetOption:26", kFailure},
    {"GetOption:23", kFailure},
    {"PutOption:11", kFailure},
    {"PutOption:12", kFailure},
    {"IoControl:14", kFailure},
    {"GetNamedValue:GainMode", kFailure},
    {"ListNamedValues:PixelFormat", kFailure},
    {"GetNamedValueText:PixelFormat", kFailure},
    {"QueryCapability:issupportgain", kFailure},
    {"QueryCapability:maxCDS", kFailure},
};

class OneOperationFailing : public SdkFaults, public ::testing::WithParamInterface<Fault> {};

// The cases run several to a process (tests/stress/CMakeLists.txt): each
// starts and ends with no fault switched on.
TEST_P(OneOperationFailing, EveryModelStaysDefined) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  sim.ClearFaults();
  ASSERT_EQ(sim.SetFault(nullptr, GetParam().key, GetParam().status, -1), 0) << GetParam().key;
  ExerciseAll();
  sim.ClearFaults();
}

std::string FaultName(const ::testing::TestParamInfo<Fault>& info) {
  std::string name = info.param.key;
  std::replace(name.begin(), name.end(), ':', '_');
  if (info.param.status == kPending) name += "_Pending";
  if (info.param.status == kHollowSuccess) name += "_WithoutOutputs";
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sdk, OneOperationFailing, ::testing::ValuesIn(kFaults), FaultName);

// The table above stays complete: the normal run calls no operation it lacks.
TEST_F(SdkFaults, SweepCoversEveryOperationTheModuleCalls) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  sim.ClearCallLog();
  ExerciseAll();
  std::set<std::string> swept;
  for (const Fault& f : kFaults) {
    const std::string key = f.key;
    swept.insert(key.substr(0, key.find(':')));
  }
  // Entry points without a fault switch: they cannot fail.
  const std::set<std::string> noSwitch = {"DllMmgrName", "DllCompany",    "DllVersion",
                                          "DllAppName",  "DllEnumCamera", "DllGigeEnable",
                                          "DlllogV"};
  std::set<std::string> missing;
  for (const std::string& line : sim.CallLines(nullptr)) {
    const std::string op = line.substr(0, line.find('('));
    if (swept.count(op) == 0 && noSwitch.count(op) == 0) missing.insert(op);
  }
  for (const std::string& op : missing)
    ADD_FAILURE() << "the module calls " << op << ", which no case makes fail";
}

// ---- values no camera reports -----------------------------------------------

struct Garbage {
  const char* name;
  const char* model;
  const char* camera;  // JSON fields of the camera besides its model
  const char* global;  // JSON fields of the configuration besides "cameras"
};

const Garbage kGarbage[] = {
    {"PixelFormatPastTheTable", "Quorvex M5 Cool", R"("options": {"26": 99})", ""},
    {"NegativePixelFormat", "Quorvex C8 ISP", R"("options": {"26": -1})", ""},
    {"GainModePastTheList", "Quorvex C4 HDR", R"("namedValues": {"GainMode": 9})", ""},
    {"NegativeGainMode", "Quorvex C4 HDR", R"("namedValues": {"GainMode": -2})", ""},
    {"BinningWordZero", "Quorvex M5 Cool", R"("options": {"23": 0})", ""},
    {"BinningWordAllBits", "Quorvex M5 Cool", R"("options": {"23": "0x7fffffff"})", ""},
    {"RotationNotAQuarterTurn", "Quorvex C8 ISP", R"("options": {"24": 45})", ""},
    {"OutputFormatWord", "Quorvex M5 Cool", R"("options": {"12": 99})", ""},
    {"TecRangeInverted", "Quorvex M5 Cool", R"("options": {"109": "0x7fff8000"})", ""},
    {"TecPowerPastFull", "Quorvex M5 Cool", R"("options": {"32": -5, "33": 100000})", ""},
    {"LaneWords", "Quorvex M5 Cool", R"("options": {"126": -1})", ""},
    {"FrameRateZero", "Quorvex G3 GigE", R"("options": {"44": 0, "45": 0})", ""},
    {"NegativeFrameRateAndBandwidth", "Quorvex G3 GigE", R"("options": {"45": -10, "46": -1})", ""},
    {"HdrWords", "Quorvex C4 HDR", R"("options": {"87": -1, "88": 99999})", ""},
    {"SharpeningAndWhiteBalanceWords", "Quorvex C8 ISP",
     R"("options": {"30": -1, "108": -5}, "parameters": {"AwbInterval": 0, "AwbOff": 7})", ""},
    {"CapabilityAnswers", "Quorvex M5 Cool",
     R"("capabilities": {"maxCDS": -5, "issupportgain": 7, "defAntiBlooming": 99})", ""},
    {"BandwidthCapability", "Quorvex G3 GigE", R"("capabilities": {"supportbandwidth": -1})", ""},
    {"ThousandIoLines", "Quorvex M5 Cool", R"("modelOverrides": {"ioLineCount": 1000})", ""},
    {"SpeedLimitFarAboveAnyCamera", "Quorvex M5 Cool", R"("modelOverrides": {"maxSpeed": 70000})",
     ""},
    {"FanLimitAllBits", "Quorvex M5 Cool", R"("modelOverrides": {"maxFanSpeed": -1})", ""},
    {"TinyResolution", "Quorvex C8 ISP", R"("modelOverrides": {"resolutions": [[16, 16]]})", ""},
    {"ZeroResolution", "Quorvex M5 Cool",
     R"("modelOverrides": {"resolutions": [[0, 0], [640, 480]]})", ""},
    {"NegativePixelSize", "Quorvex M5 Cool", R"("modelOverrides": {"pixelSize": -3.5})", ""},
    {"EnumerationCountPastTheLimit", "Quorvex M5 Cool", "", R"("count": 200)"},
    {"NegativeEnumerationCount", "Quorvex M5 Cool", "", R"("count": -1)"},
    {"DefaultAutoExposureFailing", "Quorvex M5 Cool", "", R"("defAE": {"result": -1, "value": 0})"},
};

class GarbageValues : public SdkFaults, public ::testing::WithParamInterface<Garbage> {};

TEST_P(GarbageValues, TheModelStaysDefined) {
  const Garbage& g = GetParam();
  std::ostringstream config;
  config << R"({"cameras": [{"model": ")" << g.model << R"(", "id": "st-garbage")"
         << (*g.camera != '\0' ? ", " : "") << g.camera << "}]" << (*g.global != '\0' ? ", " : "")
         << g.global << "}";
  ASSERT_NO_FATAL_FAILURE(Load(config.str()));
  // Overridden resolutions keep their model's name; the device is the first offered.
  for (const std::string& line : Exercise(offered.front()))
    ADD_FAILURE() << config.str() << ": " << line;
}

INSTANTIATE_TEST_SUITE_P(Sdk, GarbageValues, ::testing::ValuesIn(kGarbage),
                         [](const ::testing::TestParamInfo<Garbage>& info) {
                           return std::string(info.param.name);
                         });

// The same values appearing in a camera already in use (options only: the
// simulator range-checks named values written at run time).
TEST_F(SdkFaults, ValuesChangingUnderAnInitialisedCameraStayDefined) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  const std::string name = "Quorvex C4 HDR";
  const char* id = "st-c4";
  MM::Camera* camera = Create(name);
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  struct Poke {
    const char* what;
    std::function<int()> apply;
  };
  const Poke pokes[] = {
      {"option 26 = 99", [&] { return sim.SetOption(id, 26, 99); }},
      {"option 26 = -1", [&] { return sim.SetOption(id, 26, -1); }},
      {"option 108 = -5", [&] { return sim.SetOption(id, 108, -5); }},
      {"option 24 = 45", [&] { return sim.SetOption(id, 24, 45); }},
      {"option 12 = 99", [&] { return sim.SetOption(id, 12, 99); }},
      {"option 87 = -1", [&] { return sim.SetOption(id, 87, -1); }},
      {"option 23 = 0", [&] { return sim.SetOption(id, 23, 0); }},
  };
  for (const Poke& poke : pokes) {
    ASSERT_EQ(poke.apply(), 0) << poke.what;
    std::vector<std::string> wrong;
    Use(camera, name, wrong);
    for (const std::string& line : wrong) ADD_FAILURE() << "after " << poke.what << ": " << line;
  }
}

// ---- regions the sensor cannot show ----------------------------------------

// A region with no pixel on the 640 x 480 sensor is refused and changes
// nothing; one that reaches past an edge is refused or clipped onto the
// sensor, and then the snapped image has the region the camera reports.
TEST_F(SdkFaults, RegionsOffTheSensorAreRefusedOrClipped) {
  ASSERT_NO_FATAL_FAILURE(Load(kSmallCameras));
  MM::Camera* camera = Create("Quorvex C8 ISP");
  ASSERT_NE(camera, nullptr);
  ASSERT_EQ(Initialize(camera), 0);
  struct Case {
    unsigned x, y, width, height;
    bool somewhereOnTheSensor;
  };
  const Case cases[] = {
      {700, 0, 64, 64, false},                 // right of the sensor
      {0, 500, 64, 64, false},                 // below it
      {0xFFFFFFFEu, 0, 64, 64, false},         // a negative offset
      {0, 0xFFFFFFC0u, 64, 64, false},         // a negative offset, other axis
      {0, 0, 800, 100, true},                  // wider than the sensor
      {600, 400, 100, 100, true},              // past its corner
      {0, 0, 0xFFFFFFFEu, 0xFFFFFFFEu, true},  // negative sizes
      {64, 64, 0xFFFFFFC0u, 64, true},         // offset plus width wraps to a small number
  };
  for (const Case& c : cases) {
    std::ostringstream what;
    what << "SetRegion(" << c.x << ", " << c.y << ", " << c.width << ", " << c.height << ")";
    ASSERT_EQ(Bounded("ClearRegion", 10, [&] { return camera->ClearRegion(); }), 0);
    const int result =
        Bounded(what.str(), 10, [&] { return camera->SetRegion(c.x, c.y, c.width, c.height); });
    EXPECT_TRUE(IsDeviceCode(result)) << what.str() << " answered " << result;
    ASSERT_EQ(Bounded("CaptureImage", 10, [&] { return camera->CaptureImage(); }), 0)
        << "after " << what.str();
    unsigned x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(camera->GetRegion(x, y, w, h), 0);
    if (!c.somewhereOnTheSensor) {
      EXPECT_NE(result, 0) << what.str() << " was accepted, but no pixel of it is on the sensor";
    }
    if (result != 0 || !c.somewhereOnTheSensor) {
      EXPECT_EQ(sim.State("st-c8", "roiWidth"), 0) << what.str() << " changed the region";
      EXPECT_EQ(camera->ImageWidth(), 640u) << "after " << what.str();
      EXPECT_EQ(camera->ImageHeight(), 480u) << "after " << what.str();
    } else {
      EXPECT_LE(uint64_t{x} + w, 640u) << what.str();
      EXPECT_LE(uint64_t{y} + h, 480u) << what.str();
      EXPECT_EQ(camera->ImageWidth(), w)
          << what.str() << " gives images other than the region reported";
      EXPECT_EQ(camera->ImageHeight(), h)
          << what.str() << " gives images other than the region reported";
    }
  }
}

}  // namespace
}  // namespace qv::stress
