// The camera of the live view: the module loaded, the chosen camera
// initialised in a DeviceSession, running a continuous sequence whose frames
// a pump thread takes from the image buffer as they come, offers to the
// Recorder (every frame, with its arrival time and exposure) and publishes
// in a FrameStore (the newest only). The pump does nothing slow: a frame
// waits for no file write and no viewer.
//
// Contract: Open() returns null with a ToolError on any failure, after
// undoing what it had done. Every device call goes through one lock, since
// the device's property table carries none: property reads and writes, the
// stop and restart around a geometry change, region changes. A write the
// device refuses while a sequence runs (binning, resolution, pixel type,
// rotation by 90 degrees, gain mode, factory settings, the region) is made
// around a stop and a restart of the sequence. The image buffer holds a few
// frames and the sequence clears it when full, so a slow consumer drops
// frames instead of queueing them. Destruction stops the pump and the
// sequence and shuts the camera down.
// Thread-safety: every public operation may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/core/device_session.h"
#include "host/core/exit_codes.h"
#include "host/core/frame_source.h"
#include "host/core/frame_stamps.h"
#include "host/core/host_core_impl.h"
#include "host/core/log_echo.h"
#include "host/core/module_loader.h"
#include "host/core/region_report.h"
#include "host/io/camera_description.h"
#include "host/live/frame_store.h"
#include "host/live/image_geometry.h"
#include "host/live/live_options.h"
#include "host/live/property_info.h"
#include "host/live/rate_meter.h"
#include "host/live/recorder.h"

namespace qv::host::live {

// The answer to a viewer's change: 0 when done, else an HTTP status and the
// reason (the device's own error text where it refused).
struct ChangeResult {
  int status = 0;
  std::string error;
  bool ok() const { return status == 0; }
};

class LiveCamera : private FrameSink {
 public:
  static std::unique_ptr<LiveCamera> Open(const LiveOptions& options, ToolError* error);
  ~LiveCamera() override;
  LiveCamera(const LiveCamera&) = delete;
  LiveCamera& operator=(const LiveCamera&) = delete;

  // Starts the continuous sequence and the frame pump.
  bool Start(std::string* error) EXCLUDES(deviceMu);
  // Stops the sequence (the pump ends with the object).
  void StopSequence() EXCLUDES(deviceMu);
  bool SequenceRunning() EXCLUDES(deviceMu);

  std::vector<PropertyInfo> DescribeAll() EXCLUDES(deviceMu);
  // False when there is no such property.
  bool Describe(const std::string& name, PropertyInfo* info) EXCLUDES(deviceMu);
  // What an OME-TIFF file says of the camera now (DescribeCamera).
  AcquisitionInfo DescribeAcquisition(const std::string& creator) EXCLUDES(deviceMu);
  // `value` has passed CheckValue already.
  ChangeResult Write(const std::string& name, const std::string& value) EXCLUDES(deviceMu);
  // The region goes to the camera as it is; a refusal answers 400 with
  // RegionRefusal's words. CurrentRegion reads the one applied.
  ChangeResult SetRegion(const Region& region) EXCLUDES(deviceMu);
  ChangeResult ClearRegion() EXCLUDES(deviceMu);
  Region CurrentRegion() EXCLUDES(deviceMu);
  // The region, bin factor, pixel size and sensor size, read together.
  ImageGeometry Geometry() EXCLUDES(deviceMu);

  const std::string& deviceName() const { return session->name(); }
  FrameStore& frames() { return frameStore; }
  HostCoreImpl& core() { return *hostCore; }
  RateMeter& cameraRate() { return cameraRateMeter; }
  Recorder& recorder() { return frameRecorder; }

 private:
  LiveCamera() = default;
  bool StartLocked(std::string* error) REQUIRES(deviceMu);
  void StopLocked() REQUIRES(deviceMu);
  PropertyInfo DescribeLocked(const char* name) REQUIRES(deviceMu);
  // Runs `change` (a device call answering a code) with the sequence
  // stopped when `stopFirst`, or stopped after a busy answer, and restarts
  // it when it ran.
  template <typename Change>
  ChangeResult Around(bool stopFirst, Change change) REQUIRES(deviceMu);
  // Takes the frames of each run of the sequence (host/core/frame_source.h)
  // until the object goes.
  void Pump();
  bool PumpStopping() EXCLUDES(pumpMu);
  // The pump's sink: every frame to the recorder and the store.
  bool Take(ImageFrame& frame, std::string* error) override;
  void NoteExposure() REQUIRES(deviceMu);

  // Destroyed in reverse order: the session (camera shut down) before the
  // host core and the module.
  std::unique_ptr<ModuleLoader> module;
  std::unique_ptr<StampedHostCore> hostCore;  // knows when each frame arrived
  std::unique_ptr<LogEcho> echo;
  std::unique_ptr<DeviceSession> session;
  MM::Camera* camera = nullptr;

  Mutex deviceMu;                     // every device call after Open
  std::atomic<unsigned> bitDepth{8};  // of the running sequence's frames
  // Its binning and region offset, for each frame's stamp.
  std::atomic<unsigned> binning{1}, regionX{0}, regionY{0};
  // The exposure now, read after every start and every write, so the pump
  // stamps frames without a device call.
  std::atomic<double> exposureMs{NAN};

  FrameStore frameStore;
  RateMeter cameraRateMeter;
  Recorder frameRecorder;

  Mutex pumpMu;
  CondVar pumpWake;
  bool pumpStop GUARDED_BY(pumpMu) = false;
  std::thread pump;
};

}  // namespace qv::host::live
