// What every camera command of mmgr-host needs: the module loaded from the
// adapter directory, the host core, the chosen camera initialised in a
// DeviceSession, the --config file applied (host/io/config_file.h),
// then the --set list in order, then --region.
//
// Contract: Open() returns null with a ToolError (message and exit code) on
// any failure, after undoing what it had done. Destruction shuts the camera
// down and deletes it before the host core and the module go (member order).
// Thread-safety: one host thread; the log echo runs on its own thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/cli/options.h"
#include "host/core/device_session.h"
#include "host/core/exit_codes.h"
#include "host/core/frame_stamps.h"
#include "host/core/host_core_impl.h"
#include "host/core/log_echo.h"
#include "host/core/module_loader.h"
#include "host/core/region_report.h"

namespace qv::host::cli {

// --adapters, else DefaultAdapterDir(): $QUORVEX_ADAPTERS, the installed
// <exe>/../lib/mmgr/adapters or a build's <exe>/../adapters when the module
// is there, else the adapter directory of the build mmgr-host comes from.
std::string ResolveAdapterDir(const Options& options);

std::unique_ptr<ModuleLoader> LoadModule(const Options& options, ToolError* error);

class CameraContext {
 public:
  static std::unique_ptr<CameraContext> Open(const Options& options, ToolError* error);

  MM::Camera& camera() const { return *cameraDevice; }
  MM::Device& device() const { return *deviceSession->device(); }
  StampedHostCore& core() { return *hostCore; }
  DeviceSession& session() { return *deviceSession; }
  const std::string& deviceName() const { return deviceSession->name(); }
  // The event index after Initialize, before the --config and --set writes.
  uint64_t eventsAfterInit() const { return initEventIndex; }
  std::chrono::steady_clock::time_point initializedAt() const { return initializedTime; }
  // The region the camera applies now (GetRegion), in sensor pixels before
  // binning; the full frame when none is set.
  Region CurrentRegion() const;
  // RegionNote of --region: "" when the camera applied it as asked or there
  // was none.
  const std::string& regionNote() const { return askedRegionNote; }

 private:
  CameraContext() = default;
  bool ApplySets(const Options& options, ToolError* error);
  bool ApplyRegion(const unsigned region[4], ToolError* error);

  std::unique_ptr<ModuleLoader> module;
  std::unique_ptr<StampedHostCore> hostCore;
  std::unique_ptr<LogEcho> echo;
  std::unique_ptr<DeviceSession> deviceSession;
  MM::Camera* cameraDevice = nullptr;
  uint64_t initEventIndex = 0;
  std::string askedRegionNote;
  std::chrono::steady_clock::time_point initializedTime;
};

}  // namespace qv::host::cli
