// The built module loaded from a scratch directory, finding and binding the
// simulated SDK (or one of its builds that lacks an entry point) placed next
// to it under the names each case needs.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/module/module_fixture.h"

namespace {

// Selects what Populate puts next to the module. In DirectoryAndSymlink the directory's name
// matches "libQuorvex.so" when case is ignored, so the search has to pass over it to reach the
// link, which points at a copy in store/.
enum class Layout {
  None,                 // no SDK library at all
  File,                 // the library copied under sdkName
  DirectoryOnly,        // only a directory called sdkName
  DirectoryAndSymlink,  // a directory "LIBQUORVEX.SO" and a symbolic link sdkName
};

// One scenario: what goes where, how the simulator is set up, and what the module must offer.
// expectedNames is compared in order with the names from ListDevices. expectLoaded says whether
// dir/sdkName must be among the loaded objects afterwards.
struct DiscoveryCase {
  const char* label;
  const char* moduleName;
  // A path such as SIM_SDK or one of its builds without an entry point; Populate ignores it for
  // None and DirectoryOnly.
  const char* sdkBuild;  // which build of the simulated SDK
  Layout layout;
  const char* sdkName;
  // Comma-separated display names or "count:N", parsed by SimCamerasJson; an empty string means no
  // camera.
  const char* cameras;           // first enumeration
  // Decimal text that SetCameraEnvironment turns into an int with atoi, so "5" makes DllGigeEnable
  // return 5.
  const char* gigeResult;        // DllGigeEnable's answer
  const char* camerasAfterGige;  // enumeration after DllGigeEnable
  std::vector<std::string> expectedNames;
  bool expectLoaded;
};

// Gives "Camera 0" up to "Camera count-1", the same names SimCamerasJson makes for "count:N". With
// 128 it is the expected list for the "count:200" row, where only 128 records are filled.
std::vector<std::string> NumberedCameras(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Camera " + std::to_string(i));
  return names;
}

// The duplicate row lists "Cam A,Cam B,Cam A" but expects {"Cam A", "Cam B"}: the later duplicate
// is dropped and the order is kept. Rows that end with no camera (empty list, failed or missing
// DllGigeEnable, no DllEnumCamera) expect one entry instead of an empty list. The row without
// DllMmgrName expects nothing offered even though the library stays loaded.
const DiscoveryCase discoveryCases[] = {
    {"name matched ignoring case",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK,
     Layout::File,
     "LIBQUORVEX.SO",
     "Cam A",
     "0",
     "",
     {"Cam A"},
     true},
    {"version suffix of the module dropped",
     "libmmgr_dal_Quorvex.so.1",
     SIM_SDK,
     Layout::File,
     "libQuorvex.so",
     "Cam A",
     "0",
     "",
     {"Cam A"},
     true},
    {"directory skipped, symbolic link loaded",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK,
     Layout::DirectoryAndSymlink,
     "libQuorvex.so",
     "Cam A",
     "0",
     "",
     {"Cam A"},
     true},
    {"only a directory of that name",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK,
     Layout::DirectoryOnly,
     "libQuorvex.so",
     "Cam A",
     "0",
     "",
     {},
     false},
    {"module name without the adapter prefix",
     "quorvex_module.so",
     SIM_SDK,
     Layout::File,
     "libQuorvex.so",
     "Cam A",
     "0",
     "",
     {},
     false},
    {"duplicate display names",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK,
     Layout::File,
     "libQuorvex.so",
     "Cam A,Cam B,Cam A",
     "0",
     "",
     {"Cam A", "Cam B"},
     true},
    {"more cameras than records", "libmmgr_dal_Quorvex.so", SIM_SDK, Layout::File, "libQuorvex.so",
     "count:200", "0", "", NumberedCameras(128), true},
    {"no camera and no DllGigeEnable",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK_NO_GIGE,
     Layout::File,
     "libQuorvex.so",
     "",
     "0",
     "",
     {"Quorvex"},
     true},
    {"no camera and DllGigeEnable failing",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK,
     Layout::File,
     "libQuorvex.so",
     "",
     "5",
     "Late Cam",
     {"Quorvex"},
     true},
    {"no DllEnumCamera",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK_NO_ENUM,
     Layout::File,
     "libQuorvex.so",
     "Cam A",
     "5",
     "",
     {"Quorvex"},
     true},
    {"no DllMmgrName",
     "libmmgr_dal_Quorvex.so",
     SIM_SDK_NO_MMGRNAME,
     Layout::File,
     "libQuorvex.so",
     "Cam A",
     "0",
     "",
     {},
     true},
};

// Puts the module and the SDK library into `dir` as the case describes.
void Populate(const ScratchDir& dir, const DiscoveryCase& c) {
  // The module goes in first under moduleName, because its file name decides which library name is
  // searched for. The "version suffix" and "without the adapter prefix" rows depend on this.
  fs::copy_file(MODULE_FILE, dir / c.moduleName);
  switch (c.layout) {
    case Layout::None:
      break;
    case Layout::File:
      // sdkName may differ in case from "libQuorvex.so", as in the first row.
      fs::copy_file(c.sdkBuild, dir / c.sdkName);
      break;
    case Layout::DirectoryOnly:
      fs::create_directory(dir / c.sdkName);
      break;
    case Layout::DirectoryAndSymlink:
      // Created before the link, so the differently cased directory sits beside the link it must
      // not be mistaken for.
      fs::create_directory(dir / "LIBQUORVEX.SO");
      fs::create_directory(dir / "store");
      fs::copy_file(c.sdkBuild, dir / "store/sdk-build.so");
      // The link target is relative, so it resolves against dir, whatever the current directory
      // is.
      fs::create_symlink("store/sdk-build.so", dir / c.sdkName);
      break;
  }
}

// Runs inside each child before LoadModule, so the QUORVEX_SIM_CONFIG that ConfigureSim sets
// belongs to that case's process alone.
void SetCameraEnvironment(const DiscoveryCase& c) {
  ConfigureSim(c.cameras, std::atoi(c.gigeResult), c.camerasAfterGige);
}

TEST(ModuleDiscovery, FindsBindsAndRegistersAsEachLayoutDemands) {
  for (const DiscoveryCase& c : discoveryCases) {
    SCOPED_TRACE(c.label);
    int status = RunInChild([&] {
      ScratchDir dir;
      Populate(dir, c);
      SetCameraEnvironment(c);
      auto module = LoadModule(dir / c.moduleName);
      // LoadModule has already recorded the failure with EXPECT_NE, so returning here still makes
      // the child's status nonzero.
      if (!module) return;
      auto devices = module->ListDevices();
      EXPECT_EQ(NamesOf(devices), c.expectedNames);
      for (const auto& device : devices) {
        // Applies to every entry offered, the single fallback entry of the camera-less rows
        // included.
        EXPECT_EQ(device.type, 2);
        EXPECT_EQ(device.description, "Quorvex Imaging");
      }
      // IsLoaded compares exact paths from dl_iterate_phdr, so in the symbolic-link row the
      // library must show up under the link's path, not under store/sdk-build.so.
      EXPECT_EQ(IsLoaded(dir / c.sdkName), c.expectLoaded);
    });
    EXPECT_EQ(status, 0);
  }
}

// A single ListDevices must call DllAppName once, with "mmgr" as read back through the simulator's
// AppName control, and enumerate once. It must not call DllGigeEnable, because the first
// enumeration already found "Cam A".
TEST(ModuleDiscovery, HandsTheHostNameToTheSdkBeforeEnumerating) {
  EXPECT_EQ(RunNextToSim(SIM_SDK, "Cam A",
                         [](const ScratchDir& dir, qv::host::ModuleLoader& module) {
                           module.ListDevices();
                           const std::string sdk = dir / kSdkFileName;
                           EXPECT_EQ(SimCallCount(sdk, "DllAppName("), 1);
                           char applicationName[32] = {};
                           auto appName = SimAt(sdk).AppName;
                           ASSERT_NE(appName, nullptr);
                           appName(applicationName, sizeof applicationName);
                           EXPECT_STREQ(applicationName, "mmgr");
                           EXPECT_EQ(SimAt(sdk).EnumCount(), 1);
                           EXPECT_EQ(SimCallCount(sdk, "DllGigeEnable("), 0);
                         }),
            0);
}

// A null sdkBuild copies no library, so the first call finds nothing. The library then appears
// under a lower-case name. The second call must search again instead of keeping the failure, and
// must match the name ignoring case.
TEST(ModuleDiscovery, SearchesAgainAfterTheLibraryWasMissing) {
  EXPECT_EQ(RunNextToSim(nullptr, "Cam A",
                         [](const ScratchDir& dir, qv::host::ModuleLoader& module) {
                           EXPECT_TRUE(module.ListDevices().empty());
                           fs::copy_file(SIM_SDK, dir / "libquorvex.so");
                           EXPECT_EQ(NamesOf(module.ListDevices()),
                                     std::vector<std::string>{"Cam A"});
                         }),
            0);
}

// Without DllMmgrName the library is loaded and DllAppName is called once, but nothing is
// enumerated. The second ListDevices must not bind again, which is why the DllAppName count stays
// at 1.
TEST(ModuleDiscovery, UnnamedLibraryStaysLoadedAndIsNotBoundAgain) {
  EXPECT_EQ(RunNextToSim(SIM_SDK_NO_MMGRNAME, "Cam A",
                         [](const ScratchDir& dir, qv::host::ModuleLoader& module) {
                           EXPECT_TRUE(module.ListDevices().empty());
                           EXPECT_TRUE(module.ListDevices().empty());
                           const std::string sdk = dir / kSdkFileName;
                           EXPECT_EQ(SimCallCount(sdk, "DllAppName("), 1);
                           EXPECT_EQ(SimAt(sdk).EnumCount(), 0);
                         }),
            0);
}

// The first enumeration is empty and DllGigeEnable returns 0, so the module must enable GigE, wait
// at least two seconds, and enumerate again to find "Gige Cam".
TEST(ModuleDiscovery, EnablesGigeAndWaitsBeforeEnumeratingAgain) {
  EXPECT_EQ(RunInChild([] {
              ScratchDir dir;
              auto module = LoadNextToSim(dir, SIM_SDK, "", 0, "Gige Cam");
              if (!module) return;
              // A signal in the middle of the wait must not cut it short.
              struct sigaction ignore {};
              // A handler that does nothing, not SIG_IGN: the signal is delivered and can
              // interrupt a sleep, but it does not end the process as SIGALRM's default action
              // would. With sa_flags zero, interrupted calls are not restarted.
              ignore.sa_handler = [](int) {};
              sigaction(SIGALRM, &ignore, nullptr);
              alarm(1);
              auto start = std::chrono::steady_clock::now();
              EXPECT_EQ(NamesOf(module->ListDevices()), std::vector<std::string>{"Gige Cam"});
              EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
              const std::string sdk = dir / kSdkFileName;
              EXPECT_EQ(SimCallCount(sdk, "DllGigeEnable("), 1);
              EXPECT_EQ(SimCallCount(sdk, "DllGigeEnable(0,0)"), 1) << "both arguments null";
              // Two enumerations: the empty one before DllGigeEnable and the one after it.
              EXPECT_EQ(SimAt(sdk).EnumCount(), 2);
            }),
            0);
}

// A host that opens several cameras from several threads initialises the
// module from each. The GigE path holds the one binding pass open for its
// settle time with the library already loaded: every caller must still come
// back with all the cameras, and only one pass enumerates.
TEST(ModuleDiscovery, ConcurrentInitialisationsAllSeeEveryDevice) {
  EXPECT_EQ(RunInChild([] {
              ScratchDir dir;
              // Three names after GigE, so each caller expects a count of 3 and "Gige C" at index
              // 2.
              auto module = LoadNextToSim(dir, SIM_SDK, "", 0, "Gige A,Gige B,Gige C");
              if (!module) return;
              const qv::host::ModuleExports& exports = module->exports();
              constexpr int kCallers = 8;
              std::atomic<int> ready{0};
              std::vector<unsigned> counts(kCallers, 0);
              std::vector<std::string> lastNames(kCallers);
              std::vector<std::thread> callers;
              for (int i = 0; i < kCallers; ++i) {
                callers.emplace_back([&, i] {
                  // A spin barrier: each thread counts itself in and yields until all 8 have
                  // arrived, so the initializeModuleData calls overlap as much as possible.
                  ++ready;
                  while (ready.load() < kCallers) std::this_thread::yield();
                  exports.initializeModuleData();
                  counts[i] = exports.getNumberOfDevices();
                  char name[HostStringLimit] = {};
                  if (counts[i] > 0 && exports.getDeviceName(counts[i] - 1, name, sizeof name))
                    lastNames[i] = name;
                });
              }
              for (std::thread& caller : callers) caller.join();
              for (int i = 0; i < kCallers; ++i) {
                EXPECT_EQ(counts[i], 3u) << "caller " << i;
                EXPECT_EQ(lastNames[i], "Gige C") << "caller " << i;
              }
              const std::string sdk = dir / kSdkFileName;
              // Across all eight callers there is one DllGigeEnable and two enumerations in total,
              // so only one binding pass ran.
              EXPECT_EQ(SimCallCount(sdk, "DllGigeEnable("), 1);
              EXPECT_EQ(SimAt(sdk).EnumCount(), 2);
            }),
            0);
}

}  // namespace
