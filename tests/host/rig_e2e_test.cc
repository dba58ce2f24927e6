// `mmgr-host sequence --device A --device B`: several cameras in one run,
// free-running or on the simulated rig's trigger bus, one file per camera,
// the frames matched into sets, and one camera failing while the others go
// on or stop as asked.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

// Two M5 cameras with short frames that still carry the whole time stamp;
// the right one's clock a quarter second behind and 35 ppm fast, so frames
// match only when each camera's clock offset is removed.
std::string RigConfig(const std::string& rightExtra = "") {
  const std::string frame = R"("modelOverrides": {"resolutions": [[768, 16]]})";
  return R"({"noise": false, "timeStamp": true, "cameras": [)"
         R"({"id": "left", "displayName": "Left", )" +
         frame + R"(}, {"id": "right", "displayName": "Right", )" + frame +
         R"(, "clock": {"offsetUs": -250000, "driftPpm": 35})" + rightExtra + "}]}";
}

// How far apart the measured clock offsets of two cameras may be: they come
// from frames' arrival times, which a loaded machine delays unevenly.
constexpr double kOffsetSlackMs = 3.0;

constexpr const char* kTwoCameras = "sequence --json --device Left --device Right --set Exposure=2";

class RigCliTest : public MmgrHostTest {
 protected:
  void SetUp() override {
    MmgrHostTest::SetUp();
    simConfig = RigConfig();
  }
};

// Triggered from one pulse generator, each camera takes every pulse: every
// set is complete, its frames start together once the clocks' offset is
// taken out (within what a loaded machine's uneven delivery leaves in the
// measured offsets), and each camera's file holds its frames.
TEST_F(RigCliTest, TriggeredCamerasGiveCompleteSetsAndOneFileEach) {
  const RunResult r =
      Run(std::string(kTwoCameras) + " --count 12 --trigger-rate 20 --out " + Path("run.tiff"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const nlohmann::json j = r.Json();
  ASSERT_EQ(j["cameras"].size(), 2u);
  // A frame a starved machine did not pull in time costs its pulse's set
  // (the camera takes a later pulse instead); nothing else may.
  int notPulled = 0;
  for (const nlohmann::json& camera : j["cameras"]) {
    SCOPED_TRACE(camera.dump());
    EXPECT_EQ(camera["frames"], 12);
    EXPECT_EQ(camera["dropped"]["bufferFull"], 0);
    notPulled += camera["dropped"]["neverDelivered"].get<int>();
    EXPECT_FALSE(camera["failed"].get<bool>());
    EXPECT_EQ(ReadTiffPages(camera["file"].get<std::string>()).size(), 12u);
  }
  EXPECT_EQ(j["cameras"][0]["file"], Path("run-Left.tiff"));
  EXPECT_EQ(j["cameras"][1]["file"], Path("run-Right.tiff"));
  EXPECT_EQ(j["sets"]["matchedBy"], "trigger pulse");
  EXPECT_GE(j["sets"]["complete"].get<int>() + notPulled, 12) << j["sets"];
  EXPECT_LE(j["sets"]["incomplete"].get<int>(), 2 * notPulled) << j["sets"];
  EXPECT_LT(j["sets"]["largestSpreadMs"].get<double>(), kOffsetSlackMs);
}

// Free-running cameras are matched by their nearest start of exposure: every
// frame lands in one set, and the sets hold both cameras wherever their runs
// overlap (the second camera starts a little after the first, so a few
// frames at either end may stand alone).
TEST_F(RigCliTest, FreeRunningCamerasAreMatchedByNearestStart) {
  const RunResult r = Run(std::string(kTwoCameras) + " --set Exposure=20 --count 20");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["sets"]["matchedBy"], "nearest start of exposure");
  const int complete = j["sets"]["complete"];
  const int incomplete = j["sets"]["incomplete"];
  EXPECT_EQ(2 * complete + incomplete, 40) << j["sets"];
  EXPECT_GE(complete, 10) << j["sets"];
}

// The right camera cannot deliver (every pull fails, as when it is
// unplugged): the report names it and when; with "continue" the left one
// records all its frames, with "stop" it is stopped; the run fails either way.
TEST_F(RigCliTest, ACameraFailingStopsOrSparesTheOthersAsAsked) {
  simConfig = RigConfig(R"(, "faults": {"PullFrame": -1})");
  struct Case {
    const char* policy;
    long count;
    bool leftStopped;
  };
  for (const Case& c : {Case{"continue", 10, false}, Case{"stop", 2000, true}}) {
    SCOPED_TRACE(c.policy);
    const RunResult r = Run(std::string(kTwoCameras) + " --count " + std::to_string(c.count) +
                            " --on-camera-error " + c.policy + " --force --out " + Path("f.tiff"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const nlohmann::json j = r.Json();
    const std::string error = j["error"];
    EXPECT_EQ(error.rfind("camera \"Right\" failed at ", 0), 0u) << error;
    const nlohmann::json& left = j["cameras"][0];
    const nlohmann::json& right = j["cameras"][1];
    EXPECT_TRUE(right["failed"].get<bool>());
    EXPECT_TRUE(right.contains("failedAtSeconds"));
    EXPECT_FALSE(left["failed"].get<bool>());
    EXPECT_EQ(left["stopped"].get<bool>(), c.leftStopped);
    const long leftFrames = left["frames"];
    if (c.leftStopped) {
      EXPECT_LT(leftFrames, c.count);
    } else {
      EXPECT_EQ(leftFrames, c.count);
    }
    // Every frame received is in the file; a camera stopped before its first
    // frame leaves no file behind.
    if (leftFrames == 0) {
      EXPECT_TRUE(left["file"].is_null()) << left;
    } else {
      EXPECT_EQ(ReadTiffPages(left["file"].get<std::string>()).size(),
                static_cast<size_t>(leftFrames));
    }
  }
}

// A time-lapse over two cameras: one set per time point, both cameras
// captured at each, the time points' real times recorded.
TEST_F(RigCliTest, TimeLapseTakesOneSetPerTimePoint) {
  const RunResult r = Run(std::string(kTwoCameras) + " --count 3 --every 0.2");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["sets"]["complete"], 3);
  EXPECT_EQ(j["sets"]["matchedBy"], "time point");
  ASSERT_EQ(j["timePoints"].size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(j["timePoints"][k]["seconds"].get<double>(), 0.2 * k) << j["timePoints"];
  }
  for (const nlohmann::json& camera : j["cameras"]) EXPECT_EQ(camera["frames"], 3);
}

// Binned frames are narrower than the whole time stamp: they carry only their
// count, cannot be matched, and the report says why every set is incomplete.
TEST_F(RigCliTest, FramesTooNarrowForTheirTimeAreSaidToStandAlone) {
  const RunResult r = Run(std::string(kTwoCameras) + " --set Binning=2 --count 4");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const nlohmann::json sets = r.Json()["sets"];
  EXPECT_EQ(sets["untimed"], 8) << sets;
  EXPECT_EQ(sets["complete"], 0) << sets;

  const RunResult text = Run("sequence --device Left --device Right --set Binning=2 --count 4");
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("unmatched: 8 frames carried no start of exposure in their stamp"),
            std::string::npos)
      << text.out;
}

// Options of a run over several cameras are refused for one, and the same
// camera cannot be named twice.
TEST_F(RigCliTest, RigOptionsNeedSeveralCameras) {
  const struct {
    const char* args;
    int code;
    const char* error;
  } cases[] = {
      {"sequence --trigger-rate 20", 2, "--trigger-rate is for a sequence of two or more"},
      {"sequence --on-camera-error continue", 2, "--on-camera-error is for a sequence of two"},
      {"sequence --device Left --device Left", 2, "--device \"Left\" is given twice"},
      {"sequence --device Left --device Right --trigger-rate 5 --every 1", 2,
       "--trigger-rate and a time-lapse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.code);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qv::host::e2e
