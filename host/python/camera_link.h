// One camera of the Quorvex module, opened for the Python API: the module
// loaded from an adapter directory (once per process, shared by every camera
// and listing), a host core of its own, the camera initialised in a
// DeviceSession. Every device call goes through here.
//
// Contract: Open() throws Failure when the module cannot be loaded, offers no
// such camera or the camera fails to initialise. Operations after Close()
// throw Failure ("the camera is closed"); Close() is idempotent and stops a
// running sequence, shuts the camera down and deletes it. Failed device
// operations throw Failure with the device's code and its ErrorText.
// Thread-safety: every operation may be called from any thread; device calls
// are serialised by `mu`. Nothing here takes the Python interpreter lock,
// so a caller holding it (a destructor run by the interpreter) may wait for
// `mu`; callers from Python release it before the calls that wait for the
// camera.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "host/core/device_session.h"
#include "host/core/frame_stamps.h"
#include "host/core/module_loader.h"
#include "host/core/region_report.h"
#include "host/io/camera_settings.h"
#include "host/io/tiff_writer.h"
#include "host/python/failure.h"

namespace qv::host::python {

struct OpenRequest {
  std::string adapterDir;  // the directory holding the module and libQuorvex.so
  std::string device;      // empty: the first camera the module offers
  ImageBufferLimits limits;
};

// What the host interface tells about one property.
struct PropertyInfo {
  std::string name;
  int kind = 0;  // the host's kind code: 1 text, 2 floating point, 3 integer
  bool readOnly = false;
  bool preInit = false;
  bool hasLimits = false;
  double lower = 0.0;
  double upper = 0.0;
  std::vector<std::string> allowed;  // empty: any value of the kind
};

// A region as the camera applied it, and RegionNote's words for what it
// changed of the one asked ("" when nothing).
struct RegionChange {
  Region applied;
  std::string note;
};

// The devices a module offers (InitializeModuleData, then the listing exports).
std::vector<OfferedDevice> ListDevicesIn(const std::string& adapterDir);

class CameraLink {
 public:
  static std::shared_ptr<CameraLink> Open(const OpenRequest& request);
  ~CameraLink();
  CameraLink(const CameraLink&) = delete;
  CameraLink& operator=(const CameraLink&) = delete;

  void Close() EXCLUDES(mu);
  bool closed() const EXCLUDES(mu);
  const std::string& name() const { return deviceName; }

  std::vector<std::string> PropertyNames() const EXCLUDES(mu);
  bool HasProperty(const std::string& name) const EXCLUDES(mu);
  PropertyInfo Describe(const std::string& name) const EXCLUDES(mu);
  std::string Read(const std::string& name) const EXCLUDES(mu);
  // Refuses read-only properties (the device would accept and ignore them).
  void Write(const std::string& name, const std::string& value) EXCLUDES(mu);

  // The region goes to the camera as it is (width and height 0: the full
  // frame); a refusal throws Failure with RegionRefusal's words.
  RegionChange SetRegion(const Region& asked) EXCLUDES(mu);
  // The region the camera applies now (GetRegion).
  Region CurrentRegion() const EXCLUDES(mu);

  // The camera's settings into a file, and a file's settings into the
  // camera (host/io/camera_settings.h). Save throws Failure when the file
  // cannot be written, Apply when it cannot be read; Apply returns the values
  // that could not be applied.
  void SaveSettings(const std::string& path) const EXCLUDES(mu);
  std::vector<SettingRefusal> ApplySettings(const std::string& path) EXCLUDES(mu);

  // One CaptureImage, copied out of the camera's frame buffer into *image,
  // with the capture's JSON text (CaptureText) as its metadata.
  void Snap(ImageFrame* image) EXCLUDES(mu);

  void StartSequence(long count, double intervalMs) EXCLUDES(mu);
  void StopSequence() EXCLUDES(mu);
  bool IsSequenceRunning() const EXCLUDES(mu);
  // The image buffer's Pop (host/core/frame_source.h reads a sequence by
  // it), under the link's lock, so a close from another thread waits.
  PopResult PopFrame(ImageFrame* frame, std::chrono::milliseconds timeout) EXCLUDES(mu);
  // Seconds from the start of the sequence to the arrival of the popped
  // frame `index` (NaN when unknown); taking every frame's stamp also lets
  // the core forget it.
  double ArrivalSeconds(uint64_t index) EXCLUDES(mu);
  // The same arrival on the steady clock; nothing when unknown.
  std::optional<std::chrono::steady_clock::time_point> ArrivalTime(uint64_t index) EXCLUDES(mu);
  ImageBufferStats BufferStats() const EXCLUDES(mu);
  long ImageBufferSize() const EXCLUDES(mu);
  double Exposure() const EXCLUDES(mu);
  unsigned BinFactor() const EXCLUDES(mu);
  // The camera's total of frames produced (host/core/frame_gaps.h); nothing
  // when it does not say.
  std::optional<uint64_t> FramesProduced() EXCLUDES(mu);
  // What an OME-TIFF file records about an acquisition starting now: the
  // camera, its pixel size and bit depth, channel names, every property.
  AcquisitionInfo DescribeAcquisition(const std::string& creator) const EXCLUDES(mu);

 private:
  CameraLink() = default;
  MM::Camera& Camera() const REQUIRES(mu);
  [[noreturn]] void ThrowDeviceError(const std::string& what, int code) const REQUIRES(mu);

  mutable qv::Mutex mu;
  std::string deviceName;
  // Member order: the session goes before the host core and the module.
  std::shared_ptr<ModuleLoader> module GUARDED_BY(mu);  // the process's one loader of it
  std::unique_ptr<StampedHostCore> core GUARDED_BY(mu);
  std::unique_ptr<DeviceSession> session GUARDED_BY(mu);
  MM::Camera* cameraDevice GUARDED_BY(mu) = nullptr;
  std::chrono::steady_clock::time_point sequenceStart GUARDED_BY(mu);
};

}  // namespace qv::host::python
