// Runs one module scenario in a child process: the module pins itself and
// keeps module-wide state, so every case gets a fresh process and a fresh
// directory holding the module and a build of the simulated SDK under the
// names it needs. The simulator is configured through QUORVEX_SIM_CONFIG and
// asked through its control functions (sim/sim_control.h) what the module
// called.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/module_loader.h"
#include "tests/module/scratch_dir.h"
#include "tests/support/sim_control.h"

// Forks; the child runs `body` and exits with 0 when no expectation failed.
// Returns the child's exit status (or -1 when it died otherwise).
inline int RunInChild(const std::function<void()>& body) {
  pid_t child = fork();
  if (child == 0) {
    body();
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::unique_ptr<qv::host::ModuleLoader> LoadModule(const std::string& path) {
  std::string error;
  auto loader = qv::host::ModuleLoader::Open(path, &error);
  EXPECT_NE(loader, nullptr) << error;
  return loader;
}

// Paths of every object the dynamic linker has loaded into this process.
inline std::vector<std::string> LoadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

inline bool IsLoaded(const std::string& path) {
  for (const std::string& name : LoadedObjects())
    if (name == path) return true;
  return false;
}

// The control functions of the simulated SDK loaded from `path`; all null
// when that library is not loaded.
inline qv::test::SimControl SimAt(const std::string& path) {
  qv::test::SimControl sim;
  std::string missing;
  return sim.BindLoaded(path, &missing) ? sim : qv::test::SimControl{};
}

// How many lines of the simulator's call log (entry points included) begin
// with prefix; -1 when the simulator at `path` is not loaded.
inline int SimCallCount(const std::string& path, const char* prefix) {
  const qv::test::SimControl sim = SimAt(path);
  return sim.CallCount != nullptr ? sim.CallCount(nullptr, prefix) : -1;
}

// The simulator's cameras as JSON: display names, comma-separated, or
// "count:N" for N cameras named "Camera 0" ... that DllEnumCamera also counts
// as N (N may exceed the 128 records a call fills).
inline std::string SimCamerasJson(const std::string& cameras, bool* counted, long* count) {
  std::vector<std::string> names;
  *counted = cameras.rfind("count:", 0) == 0;
  if (*counted) {
    *count = std::stol(cameras.substr(6));
    for (long i = 0; i < *count; ++i) names.push_back("Camera " + std::to_string(i));
  } else if (!cameras.empty()) {
    size_t start = 0;
    for (size_t comma; (comma = cameras.find(',', start)) != std::string::npos; start = comma + 1)
      names.push_back(cameras.substr(start, comma - start));
    names.push_back(cameras.substr(start));
  }
  std::string json = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    json += (i == 0 ? "" : ",") + std::string("{\"displayName\": \"") + names[i] + "\"}";
  }
  return json + "]";
}

// Configures the simulator of this process: the cameras of the first
// enumeration, DllGigeEnable's answer and the cameras enumerated after it.
inline void ConfigureSim(const std::string& cameras, int gigeResult = 0,
                         const std::string& camerasAfterGige = "") {
  bool counted = false, ignored = false;
  long count = 0, ignoredCount = 0;
  std::string json = "{\"cameras\": " + SimCamerasJson(cameras, &counted, &count) +
                     ", \"gige\": {\"result\": " + std::to_string(gigeResult) +
                     ", \"cameras\": " + SimCamerasJson(camerasAfterGige, &ignored, &ignoredCount) +
                     "}";
  if (counted) json += ", \"count\": " + std::to_string(count);
  setenv("QUORVEX_SIM_CONFIG", (json + "}").c_str(), 1);
}

constexpr char kModuleFileName[] = "libmmgr_dal_Quorvex.so";
constexpr char kSdkFileName[] = "libQuorvex.so";

// Copies the module and, unless sdkBuild is null, that build of the
// simulated SDK into dir under their usual names, configures the simulator
// (ConfigureSim) and loads the module.
inline std::unique_ptr<qv::host::ModuleLoader> LoadNextToSim(
    const ScratchDir& dir, const char* sdkBuild, const std::string& cameras, int gigeResult = 0,
    const std::string& camerasAfterGige = "") {
  fs::copy_file(MODULE_FILE, dir / kModuleFileName);
  if (sdkBuild != nullptr) fs::copy_file(sdkBuild, dir / kSdkFileName);
  ConfigureSim(cameras, gigeResult, camerasAfterGige);
  return LoadModule(dir / kModuleFileName);
}

// Runs body in a child process (RunInChild) on the module loaded next to
// that build of the simulated SDK (LoadNextToSim); the child's exit status.
inline int RunNextToSim(
    const char* sdkBuild, const std::string& cameras,
    const std::function<void(const ScratchDir&, qv::host::ModuleLoader&)>& body) {
  return RunInChild([&] {
    ScratchDir dir;
    auto module = LoadNextToSim(dir, sdkBuild, cameras);
    if (module) body(dir, *module);
  });
}

inline std::vector<std::string> NamesOf(const std::vector<qv::host::OfferedDevice>& devices) {
  std::vector<std::string> names;
  for (const auto& device : devices) names.push_back(device.name);
  return names;
}
