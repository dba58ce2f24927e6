// mmgr-host through the real module and the simulated SDK.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/host/e2e_fixture.h"
#include "tests/host/tiff_facts.h"

namespace qv::host::e2e {
namespace {

const char* kColour = "'Quorvex C8 ISP'";
// A few full frames of the default camera (2448 x 2048, 8 bit) on disk: a
// Ctrl-C then comes in the middle of a recording, not before it.
constexpr long kSomePagesBytes = 3L * 2448 * 2048;

TEST_F(MmgrHostTest, DevicesListsTheSimulatedCameras) {
  const RunResult r = Run("devices --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["moduleVersion"], 10);
  EXPECT_EQ(j["interfaceVersion"], 73);
  ASSERT_FALSE(j["devices"].empty());
  for (const auto& device : j["devices"]) {
    EXPECT_EQ(device["type"], 2);
    EXPECT_FALSE(device["name"].get<std::string>().empty());
  }
  const RunResult text = Run("devices");
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("Quorvex C8 ISP"), std::string::npos);
}

TEST_F(MmgrHostTest, PropsShowsEveryPropertyAfterTheSetsWereApplied) {
  const RunResult r = Run("props --json --set Binning=2 --set TransposeXY=1");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  std::map<std::string, nlohmann::json> byName;
  for (const auto& p : j["properties"]) byName[p["name"]] = p;
  EXPECT_GT(byName.size(), 50u);
  ASSERT_TRUE(byName.count("Binning"));
  EXPECT_EQ(byName["Binning"]["value"], "2");
  EXPECT_EQ(byName["TransposeXY"]["value"], "1");
  EXPECT_EQ(byName["TransposeXY"]["kind"], "Integer");
  EXPECT_EQ(byName["TransposeXY"]["allowed"], nlohmann::json({"0", "1"}));
  EXPECT_EQ(byName["Exposure"]["kind"], "Float");
  EXPECT_TRUE(byName["Exposure"]["limits"].is_object());
  EXPECT_EQ(byName["Model"]["readOnly"], true);
}

struct SnapCase {
  const char* what;
  std::string args;
  unsigned bytesPerPixel, samples, bits;
  unsigned width = 0, height = 0;  // 0: the camera's full size, not checked
};

TEST_F(MmgrHostTest, SnapWritesOneTiffPageMatchingTheSummary) {
  const SnapCase cases[] = {
      {"monochrome 8-bit", "", 1, 1, 8},
      {"colour", std::string("--device ") + kColour, 4, 4, 8},
      {"16-bit pixel type", "--set PixelType=RAW16", 2, 1, 16},
      {"region", "--region 100,200,640,480", 1, 1, 8, 640, 480},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path("snap.tiff");  // each case replaces the last
    const RunResult r = Run("snap --json --force --out " + file + " " + c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = r.Json();
    EXPECT_EQ(j["bytesPerPixel"], c.bytesPerPixel);
    if (c.width != 0) {
      EXPECT_EQ(j["width"], c.width);
      EXPECT_EQ(j["height"], c.height);
    }
    EXPECT_LE(j["min"].get<unsigned>(), j["max"].get<unsigned>());
    const std::vector<TiffPage> pages = ReadTiffPages(file);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].width, j["width"].get<unsigned>());
    EXPECT_EQ(pages[0].height, j["height"].get<unsigned>());
    EXPECT_EQ(pages[0].samples, c.samples);
    EXPECT_EQ(pages[0].bits, c.bits);
    EXPECT_NE(pages[0].description.find("\"Camera\""), std::string::npos);
  }
}

TEST_F(MmgrHostTest, BinningHalvesTheSnappedImage) {
  const RunResult full = Run("snap --json --out " + Path("a.tiff"));
  const RunResult binned = Run("snap --json --out " + Path("b.tiff") + " --set Binning=2");
  ASSERT_EQ(full.exitCode, 0) << full.err;
  ASSERT_EQ(binned.exitCode, 0) << binned.err;
  EXPECT_EQ(binned.Json()["width"].get<unsigned>(), full.Json()["width"].get<unsigned>() / 2);
  EXPECT_EQ(ReadTiffPages(Path("b.tiff")).at(0).width, binned.Json()["width"].get<unsigned>());
}

TEST_F(MmgrHostTest, SequenceWritesOnePagePerFrameWithItsMetadata) {
  const std::string file = Path("run.tiff");
  const RunResult r = Run("sequence --json --count 7 --out " + file + " --device " + kColour);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["frames"], 7);
  EXPECT_EQ(j["requested"], 7);
  EXPECT_EQ(j["interrupted"], false);
  EXPECT_EQ(j["dropped"], 0);
  const std::vector<TiffPage> pages = ReadTiffPages(file);
  ASSERT_EQ(pages.size(), 7u);
  for (const TiffPage& page : pages) {
    EXPECT_EQ(page.width, j["width"].get<unsigned>());
    EXPECT_EQ(page.samples, 4u);
    EXPECT_NE(page.description.find("Quorvex C8 ISP"), std::string::npos) << page.description;
  }
}

// The entries of a page text: a JSON object's members, or the tags of a
// serialised per-image store ("<count>" LF, then "s" LF name LF label LF
// read-only LF value LF per tag), all as texts.
std::map<std::string, std::string> PageEntries(const std::string& text) {
  std::map<std::string, std::string> entries;
  const nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_object()) {
    for (const auto& [name, value] : object.items()) {
      entries[name] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return entries;
  }
  std::istringstream in(text);
  std::string count, kind, name, label, readOnly, value;
  std::getline(in, count);
  while (std::getline(in, kind) && std::getline(in, name) && std::getline(in, label) &&
         std::getline(in, readOnly) && std::getline(in, value)) {
    entries[name] = value;
  }
  EXPECT_EQ(std::to_string(entries.size()), count) << text;
  return entries;
}

// Every page of a plain TIFF file says which frame it is, when it arrived and
// with what exposure, beside the camera's own text.
TEST_F(MmgrHostTest, PlainPagesCarryTheirFrameNumberTimeAndExposure) {
  const struct {
    const char* what;
    const char* args;
    size_t pages;
  } cases[] = {{"snap", "snap --set Exposure=12.5 --out", 1},
               {"sequence", "sequence --count 5 --set Exposure=12.5 --out", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path(std::string(c.what) + ".tiff");
    const RunResult r = Run(std::string(c.args) + " " + file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<TiffPage> pages = ReadTiffPages(file);
    ASSERT_EQ(pages.size(), c.pages);
    double last = -1;
    std::string start;
    for (size_t i = 0; i < pages.size(); ++i) {
      std::map<std::string, std::string> entries = PageEntries(pages[i].description);
      EXPECT_EQ(entries["Camera"], "Quorvex M5 Cool") << pages[i].description;
      EXPECT_EQ(entries["FrameNumber"], std::to_string(i));
      EXPECT_EQ(std::stod(entries["Exposure-ms"]), 12.5);
      const double ms = std::stod(entries["ElapsedTime-ms"]);
      EXPECT_GE(ms, 0.0);
      EXPECT_GT(ms, last) << "each frame's own time, in order";
      last = ms;
      EXPECT_EQ(entries["StartTime"].size(), std::string("2026-12-14T00:00:00Z").size());
      if (i == 0) start = entries["StartTime"];
      EXPECT_EQ(entries["StartTime"], start) << "one start for the whole acquisition";
    }
  }
}

// Each page also says what the camera counted and when, on its own clock
// when it stamps times, and the geometry it was taken with; a run that lost
// nothing says so. The camera holds its next frame back while its queue is
// full, so a slow (instrumented, busy) build makes it lose nothing either.
TEST_F(MmgrHostTest, PagesCarryTheCameraCountClockAndGeometry) {
  const struct {
    const char* what;
    const char* config;
    const char* source;
  } cases[] = {{"times stamped", R"({"noise": false, "waitForPull": true, "timeStamp": true})",
                "camera"},
               {"no times stamped", R"({"noise": false, "waitForPull": true})", "host"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simConfig = c.config;
    const std::string file = Path(std::string("fields-") + c.source + ".tiff");
    // Binning 2: the frame is wide enough for the whole timed stamp.
    const RunResult r = Run("sequence --json --count 4 --set Binning=2 --out " + file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.Json()["gaps"]["total"], 0);
    const std::vector<TiffPage> pages = ReadTiffPages(file);
    ASSERT_EQ(pages.size(), 4u);
    double lastTime = -1;
    for (size_t i = 0; i < pages.size(); ++i) {
      std::map<std::string, std::string> e = PageEntries(pages[i].description);
      EXPECT_EQ(std::stoull(e["CameraFrameNumber"]),
                std::stoull(PageEntries(pages[0].description)["CameraFrameNumber"]) + i);
      EXPECT_EQ(e["CameraTimeSource"], c.source);
      const double time = std::stod(e["CameraTime-ms"]);
      EXPECT_GT(time, lastTime);
      lastTime = time;
      EXPECT_EQ(e["Width"], std::to_string(pages[i].width));
      EXPECT_EQ(e["Height"], std::to_string(pages[i].height));
      EXPECT_EQ(e["Binning"], "2");
      EXPECT_EQ(e["ROI-X"], "0");
      EXPECT_EQ(e["ROI-Y"], "0");
      EXPECT_EQ(e["PixelType"], "GRAY8");
    }
  }
}

TEST_F(MmgrHostTest, SequenceWithoutOutOnlyCounts) {
  const RunResult r = Run("sequence --json --count 3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Json()["frames"], 3);
  EXPECT_TRUE(r.Json()["file"].is_null());
}

TEST_F(MmgrHostTest, CtrlCStopsTheSequenceAndKeepsWhatWasRecorded) {
  const std::string file = Path("long.tiff");
  const RunResult r = RunAndInterruptOnceWritten("sequence --json --count 1000000 --out " + file,
                                                 file, kSomePagesBytes);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_EQ(j["interrupted"], true);
  const unsigned frames = j["frames"].get<unsigned>();
  EXPECT_GT(frames, 0u);
  EXPECT_LT(frames, 1000000u);
  EXPECT_EQ(ReadTiffPages(file).size(), frames);
}

TEST_F(MmgrHostTest, WatchPrintsNotificationsAsJsonLines) {
  const RunResult r = Run("watch --json --seconds 1.5");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  int notifications = 0;
  nlohmann::json last;
  for (std::string line; std::getline(lines, line);) {
    last = nlohmann::json::parse(line);
    if (last.contains("name")) ++notifications;
  }
  EXPECT_GT(notifications, 0);  // the status monitor reports every second
  EXPECT_EQ(last["notifications"], notifications);
}

struct FailureCase {
  const char* what;
  std::string args;
  int exitCode;
  const char* message;
};

TEST_F(MmgrHostTest, FailuresGiveOneLineAndTheirExitCode) {
  const FailureCase cases[] = {
      {"unknown property", "props --set NoSuchThing=1", 5, "unknown property \"NoSuchThing\""},
      {"value not allowed", "props --set Binning=9", 5,
       "cannot set \"Binning\" to \"9\": not an allowed value (allowed values: 1, 2, 3, 4, 5, 6, "
       "7, "
       "8)"},
      {"value outside the limits", "props --set Exposure=-1", 5, "outside the limits: "},
      {"not a number", "props --set Exposure=fast", 5, "\"fast\": not a number"},
      {"hexadecimal", "props --set Exposure=0x10", 5,
       "cannot set \"Exposure\" to \"0x10\": not a decimal number"},
      {"not a TIFF name", "snap --out x.png", 2,
       "--out x.png: mmgr-host writes TIFF files and OME-Zarr stores only, named NAME.tif or "
       "NAME.tiff"},
      {"region without a width", "snap --out x.tif --region 0,0,0,100", 5,
       "cannot set the region 0,0,0,100 (code 3): a region needs a "
       "width, a height and its origin on the 2448 x 2048 sensor"},
      {"read-only", "props --set Model=X", 5, "property \"Model\" is read-only"},
      {"unknown device", "props --device Nope", 4, "unknown device \"Nope\""},
      {"module not found", "devices --adapters /nonexistent", 3,
       "module not found: /nonexistent/libmmgr_dal_Quorvex.so"},
      {"usage", "snap", 2, "snap needs --out"},
      {"unwritable file", "snap --out /nonexistent/x.tiff", 1, "/nonexistent/x.tiff"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("mmgr-host: ", 0), 0u) << r.err;
  }
  const RunResult json = Run("--json props --set NoSuchThing=1");
  EXPECT_EQ(json.Json()["exitCode"], 5);
  EXPECT_FALSE(std::filesystem::exists(Path("x.png")));
}

// With --json, stdout is exactly one JSON document whatever fails: the
// command line, the module, the device, a capture, a sequence ending short.
TEST_F(MmgrHostTest, JsonFailureIsOneDocument) {
  // Every pull fails: a snap gets no image, a sequence no frame.
  const std::string plain = simConfig;
  const std::string pullFails = R"({"noise": false, "cameras": [{"faults": {"PullFrame": -1}}]})";
  const struct {
    const char* what;
    std::string args;
    std::string simConfig;  // "" = the fixture's
    int exitCode;
  } cases[] = {
      {"no command", "--json", "", 2},
      {"snap without --out", "--json snap", "", 2},
      {"unknown option", "props --json --frobnicate", "", 2},
      {"bad count", "sequence --count 0 --json", "", 2},
      {"--json given a value", "props --json=yes", "", 2},
      {"not a TIFF name", "snap --out x.png --json", "", 2},
      {"module not found", "devices --json --adapters /nonexistent", "", 3},
      {"unknown device", "props --json --device Nope", "", 4},
      {"refused value", "props --json --set Exposure=0x10", "", 5},
      {"capture failed", "snap --json --out x.tif", pullFails, 1},
      {"sequence ended short", "sequence --json --count 3", pullFails, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    simConfig = c.simConfig.empty() ? plain : c.simConfig;
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const nlohmann::json j = r.Json();  // fails on none, and on a second ("extra data")
    if (!j.is_object()) continue;
    EXPECT_EQ(j.value("exitCode", -1), c.exitCode) << r.out;
    EXPECT_FALSE(j.value("error", "").empty()) << r.out;
  }
}

// No camera connected: the module offers its stand-in device, which a snap
// cannot use.
TEST_F(MmgrHostTest, NoCameraConnectedIsSaidAndExitsFour) {
  simConfig = R"({"cameras": []})";
  const RunResult devices = Run("devices --json");
  ASSERT_EQ(devices.exitCode, 0) << devices.err;
  const nlohmann::json offered = devices.Json()["devices"];
  ASSERT_EQ(offered.size(), 1u) << offered.dump();
  EXPECT_EQ(offered[0]["name"], "Quorvex");
  for (const std::string args : {"snap --out x.tif", "props", "sequence --count 2 --json"}) {
    SCOPED_TRACE(args);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.err.rfind("mmgr-host: no camera connected", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line:\n" << r.err;
  }
}

// Ctrl-C during a long exposure: one line saying so, 130, no file; at once,
// not after the exposure (60 s).
TEST_F(MmgrHostTest, CtrlCDuringASnapSaysSoAndExits130) {
  const std::string file = Path("long.tif");
  const auto start = std::chrono::steady_clock::now();
  const RunResult r =
      RunAndInterruptAfterCall("snap --json --set Exposure=60000 --out " + file, "TriggerFrames(");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_EQ(r.err, "mmgr-host: the snap was interrupted (Ctrl-C): no file was written\n");
  EXPECT_EQ(r.Json()["exitCode"], 130);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// mmgr-host alone, without frame_path_bench beside it or installed.
TEST_F(MmgrHostTest, BenchWithoutTheBenchmarkNamesWhereItLooked) {
  namespace fs = std::filesystem;
  const std::string bin = Path("bin");
  fs::create_directories(bin);
  fs::copy_file(MMGR_HOST_PATH, bin + "/mmgr-host");
  const RunResult r = RunProgram(bin + "/mmgr-host", "bench --quick");
  EXPECT_EQ(r.exitCode, 3);
  for (const std::string& part : {bin + "/frame_path_bench", bin + "/../lib/mmgr/frame_path_bench",
                                  std::string("plain (not sanitizer) builds")}) {
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line:\n" << r.err;
}

#ifdef FRAME_PATH_BENCH_BUILT
// mmgr-host bench becomes the benchmark built beside it, with mmgr-host's
// --adapters, unless the benchmark's own --adapters is given.
TEST_F(MmgrHostTest, BenchRunsTheBenchmarkWithTheAdapterDirectory) {
  const std::string missing = Path("no-adapters");
  const std::string notFound = "frame_path_bench: module not found: " + missing + "/";
  for (const std::string& args :
       {"--adapters " + missing + " bench --check", "bench --adapters " + missing + " --check"}) {
    SCOPED_TRACE(args);
    const RunResult r = Run(args);  // Run's own --adapters stands first: the last one counts
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find(notFound), std::string::npos) << r.err;
  }
  const std::string report = Path("bench.json");
  const RunResult r = Run("bench --quick --json " + report);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(report);
  const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << report;
  EXPECT_TRUE(j.contains("throughput") && j.contains("finished")) << j.dump(1);
}
#endif

TEST_F(MmgrHostTest, VersionNamesMmgrHostTheModuleAndTheSdk) {
  const RunResult r = Run("--version --json");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json j = r.Json();
  EXPECT_FALSE(j["version"].get<std::string>().empty());
  EXPECT_EQ(j["moduleVersion"], 10);
  EXPECT_EQ(j["interfaceVersion"], 73);
  EXPECT_NE(j["sdkVersion"].get<std::string>().find("sim"), std::string::npos);
  const RunResult text = Run("--version");
  EXPECT_EQ(text.out.rfind("mmgr-host " + j["version"].get<std::string>() + "\n", 0), 0u)
      << text.out;
  const RunResult help = Run("sequence --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--overflow"), std::string::npos) << help.out;
}

// OME-TIFF files as tifffile reads them: one series of SizeT planes with the
// camera's pixel size, exposure and time stamps, and the camera's properties.
TEST_F(MmgrHostTest, OmeTiffSequenceReadsBackAsOneSeries) {
  struct Case {
    const char* what;
    std::string args;
    std::vector<unsigned> trailing;  // shape after T, Y, X
    const char* dtype;
    const char* pixelSize;
  } cases[] = {
      {"16-bit grey", "--set PixelType=RAW12", {}, "uint16", "3.45"},
      {"colour", std::string("--device ") + kColour, {3}, "uint8", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Path("run.ome.tif");  // each case replaces the last
    const RunResult r = Run("sequence --json --count 4 --force --out " + file + " " + c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = r.Json();
    const nlohmann::json facts = TiffFacts(file);
    ASSERT_FALSE(facts.contains("error")) << facts["error"];
    std::vector<unsigned> shape = {4, j["height"].get<unsigned>(), j["width"].get<unsigned>()};
    shape.insert(shape.end(), c.trailing.begin(), c.trailing.end());
    EXPECT_EQ(facts["shape"], nlohmann::json(shape));
    EXPECT_EQ(facts["dtype"], c.dtype);
    EXPECT_EQ(facts["pixels"]["PhysicalSizeX"], c.pixelSize);
    EXPECT_EQ(facts["pixels"]["PhysicalSizeXUnit"], "\xC2\xB5m");
    ASSERT_EQ(facts["planes"].size(), 4u);
    double last = -1;
    for (const auto& plane : facts["planes"]) {
      EXPECT_EQ(plane["ExposureTime"], "10");
      EXPECT_EQ(plane["ExposureTimeUnit"], "ms");
      const double t = std::stod(plane["DeltaT"].get<std::string>());
      EXPECT_GT(t, last) << "each frame's own time, in order";
      last = t;
    }
    EXPECT_EQ(facts["properties"]["Exposure"], "10.0000");
    const std::string lastText = facts["frameTexts"][3].get<std::string>();
    EXPECT_NE(lastText.find("Camera"), std::string::npos);
    EXPECT_EQ(PageEntries(lastText)["FrameNumber"], "3") << lastText;
    if (!c.trailing.empty()) {
      EXPECT_EQ(facts["squares"]["red"], nlohmann::json({255, 0, 0}));
    }
  }
}

// A binned pixel covers bin x bin sensor pixels (3.45 um on the M5): the
// physical size follows, or a viewer's scale bar is wrong by the bin factor.
TEST_F(MmgrHostTest, OmeTiffPhysicalSizeIsTheBinnedPixel) {
  const struct {
    const char* binning;
    double micrometres;
  } cases[] = {{"1", 3.45}, {"2", 6.9}, {"4", 13.8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Binning=") + c.binning);
    const std::string file = Path(std::string("bin") + c.binning + ".ome.tif");
    const RunResult r = Run(std::string("snap --set Binning=") + c.binning + " --out " + file);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json facts = TiffFacts(file);
    ASSERT_FALSE(facts.contains("error")) << facts["error"];
    for (const char* axis : {"PhysicalSizeX", "PhysicalSizeY"}) {
      EXPECT_NEAR(std::stod(facts["pixels"][axis].get<std::string>()), c.micrometres, 1e-6) << axis;
    }
  }
}

TEST_F(MmgrHostTest, InterruptedOmeTiffCountsThePagesWritten) {
  const std::string file = Path("long.ome.tif");
  const RunResult r = RunAndInterruptOnceWritten("sequence --json --count 1000000 --out " + file,
                                                 file, kSomePagesBytes);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const unsigned frames = r.Json()["frames"].get<unsigned>();
  const nlohmann::json facts = TiffFacts(file);
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  EXPECT_EQ(facts["pixels"]["SizeT"], std::to_string(frames));
  EXPECT_EQ(facts["planes"].size(), frames);
  // A slow machine may write a single page, which reads back without the T axis.
  const unsigned pages = facts["shape"].size() == 2 ? 1u : facts["shape"][0].get<unsigned>();
  EXPECT_EQ(pages, frames);
}

TEST_F(MmgrHostTest, CompressedSequenceReadsBack) {
  const std::string file = Path("packed.tif");
  const RunResult r = Run("sequence --json --count 3 --compress deflate --out " + file);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const nlohmann::json facts = TiffFacts(file);
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  EXPECT_EQ(facts["compression"], 8);  // Adobe deflate
  EXPECT_EQ(facts["shape"][0], 3);
  EXPECT_NEAR(facts["mean"].get<double>(), r.Json()["mean"].get<double>(), 1e-6);
}

// The consumer keeps up: the largest colour frames, no --out, the default
// buffer, and every frame arrives (the statistics once held it to 31).
TEST_F(MmgrHostTest, SequenceWithoutOutKeepsUpWithTheCamera) {
#ifdef QUORVEX_SANITIZED
  const int count = 10;  // instrumented builds make each 33 MB frame many times slower
#else
  const int count = 100;
#endif
  const RunResult r =
      Run("sequence --json --count " + std::to_string(count) + " --device " + kColour);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.Json()["frames"], count);
  EXPECT_EQ(r.Json()["refused"], 0);
}

}  // namespace
}  // namespace qv::host::e2e
