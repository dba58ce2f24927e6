// Construction, initialisation, shut-down and destruction of the Camera.
#include <boost/format.hpp>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "camera/open_sdk_cameras.h"
#include "camera/open_text.h"
#include "camera/controls/catalogue.h"
#include "camera/controls/operations.h"
#include "module/sdk_library.h"

namespace qv {

using controls::PropertyCatalogue;

namespace {

constexpr const char* kAdapterVersion = "60.33015.20261024";

// The enumeration record Initialize opens: the first whose display name is
// the device name, else the first of all.
const SdkDeviceEntry& ChooseRecord(const std::vector<SdkDeviceEntry>& records, unsigned count,
                                   const std::string& deviceName) {
  for (unsigned i = 0; i < count; ++i) {
    char name[sizeof records[i].displayName + 1] = {};
    std::memcpy(name, records[i].displayName, sizeof records[i].displayName);
    if (deviceName == name) return records[i];
  }
  return records[0];
}

std::string ModelNameOf(const SdkDeviceEntry& entry) {
  char buffer[256] = {};
  if (entry.model != nullptr && entry.model->modelName != nullptr) {
    std::strncpy(buffer, entry.model->modelName, sizeof buffer - 1);
  }
  return buffer;
}

std::string IdOf(const SdkDeviceEntry& entry) {
  char id[sizeof entry.id + 1] = {};
  std::memcpy(id, entry.id, sizeof entry.id);
  return id;
}

}  // namespace

Camera::Camera(const char* name, const module::SdkLibrary& library)
    : deviceName(name != nullptr ? name : ""), library(library) {
  const char* vendor = library.vendorName != nullptr ? library.vendorName : "";
  CreateProperty("Description", (boost::format("%s Camera") % vendor).str(),
                 MM::PropertyKind::String, true);
  if (library.sdkVersion != nullptr) {
    CreateProperty("Version(Sdk)", library.sdkVersion, MM::PropertyKind::String, true);
  }
  CreateProperty("Version(Adapter)", kAdapterVersion, MM::PropertyKind::String, true);
}

Camera::~Camera() {
  // The sequence thread calls this camera's own operations, so it has to end
  // before this part of the object goes; Shutdown stops and joins it.
  Camera::Shutdown();
}

void Camera::GetName(char* name) const {
  const char* adapter = library.adapterName;
  CopyToHostBuffer(name, adapter != nullptr ? adapter : "");
}

// A failure to start a thread or to allocate ends here as a code: nothing
// thrown leaves the device into the host.
int Camera::Initialize() {
  try {
    return InitializeCamera();
  } catch (...) {
    LogText("Quorvex: initialisation failed (out of memory or threads)");
    StopStatusMonitor();
    ReleaseSdkCamera();
    return DeviceError::GenericError;
  }
}

int Camera::InitializeCamera() {
  if (context.sdkCamera != nullptr) return DeviceError::Ok;
  JoinThreadsOfTheLastShutdown();

  int result = OpenSdkCamera();
  if (result != DeviceError::Ok) return result;
  context.sdkCamera = shared->Sdk();

  CreateIdentificationProperties();
  if (!ModelHas(SdkCapability::Monochrome)) context.sdkCamera->PutOption(sdk::Option::ByteOrder, 1);
  context.sdkCamera->SetDeviceMode(sdk::DeviceMode::Setup);
  context.sdkCamera->GetResolutionIndex(&context.resolutionIndex);

  PropertyCatalogue::Create(context, PropertyCatalogue::Phase::Main);
  result = RefreshAllProperties();
  if (result != DeviceError::Ok) {
    // Nothing was started yet; let go of the camera as Shutdown would, so a
    // later Initialize opens it anew and completes instead of returning 0.
    ReleaseSdkCamera();
    return result;
  }

  context.sdkCamera->SetDeviceMode(sdk::DeviceMode::Capture);
  controls::ApplyOutputFormat(context);
  sdkEvents.Start([this](unsigned event) { DispatchSdkEvent(event); });
  RestartStream([] {});
  PropertyCatalogue::Create(context, PropertyCatalogue::Phase::AfterStream);
  StartStatusMonitor();
  return DeviceError::Ok;
}

int Camera::OpenSdkCamera() {
  context.defaultAutoExposure = library.getDefAE;
  if (library.enumCamera == nullptr) {
    LogText("Quorvex: no SDK library is bound, no camera can be opened");
    shared.reset();
    return DeviceError::CommunicationFailed;
  }
  std::vector<SdkDeviceEntry> records(MaxCameras);
  unsigned count = library.enumCamera(records.data());
  if (count == 0) {
    shared.reset();
    return DeviceError::CommunicationFailed;
  }
  if (count > MaxCameras) count = MaxCameras;
  const SdkDeviceEntry& record = ChooseRecord(records, count, deviceName);
  const std::string id = IdOf(record);

  if (std::shared_ptr<SharedSdkCamera> joined = OpenSdkCameras::Process().Join(id, this)) {
    context.entry = record;
    UseSharedCamera(std::move(joined));
    return DeviceError::Ok;
  }

  auto open = reinterpret_cast<DllOpenFn>(library.Symbol("DllOpen"));
  if (open == nullptr) {
    LogText("Quorvex: the SDK library does not export DllOpen");
    shared.reset();
    return DeviceError::CommunicationFailed;
  }
  std::string home, reason;
  if (!RealUserHome(&home, &reason)) {
    LogText("Quorvex: cannot build the camera's settings path: " + reason);
    shared.reset();
    return DeviceError::CommunicationFailed;
  }
  EnsureSettingsDirectory(home);
  SdkCamera* opened = open(BuildOpenText(id, home, ModelNameOf(record)).c_str());
  if (opened == nullptr) {
    shared.reset();
    return DeviceError::CommunicationFailed;
  }
  context.entry = record;
  UseSharedCamera(OpenSdkCameras::Process().Open(IdOf(context.entry), opened, this));
  return DeviceError::Ok;
}

// Before any other thread of this camera runs: from now on its pulls and
// restarts take the lock every user of the SDK camera shares.
void Camera::UseSharedCamera(std::shared_ptr<SharedSdkCamera> camera) {
  shared = std::move(camera);
  frameLock.ShareWith(SharedSdkCamera::StreamOf(shared));
}

void Camera::CreateIdentificationProperties() {
  PropertyCatalogue::Create(context, PropertyCatalogue::Phase::Identification);
  SetLabel(ModelNameOf(context.entry).c_str());
}

int Camera::Shutdown() {
  StopStatusMonitor();
  StopSequence();
  ReleaseSdkCamera();
  return DeviceError::Ok;
}

// After Leave no SDK event reaches this camera; the dispatcher is stopped
// before Close, so none of its handlers calls a closed SDK camera.
void Camera::ReleaseSdkCamera() {
  if (shared) {
    SdkCamera* camera = shared->Sdk();
    Camera* heir = nullptr;
    const bool last = OpenSdkCameras::Process().Leave(shared, this, &heir);
    if (heir != nullptr) {
      // This camera was the SDK's event context: hand it to a remaining
      // user before this object can go away.
      FrameLockHold hold(heir->frameLock);
      camera->StopStreaming(0);
      camera->StartStreaming(nullptr, nullptr, nullptr, nullptr, &Camera::OnSdkEvent, nullptr,
                             heir);
      ++heir->frameLock.Stream().starts;
      shared->StreamRestarted();  // the stop dropped a waiting snap's trigger
    }
    sdkEvents.Stop();
    if (last) camera->Close();
    shared.reset();
  }
  sdkEvents.Stop();
  context.sdkCamera = nullptr;
}

// A shut-down from inside a notification could not wait for the module
// thread it ran on (WorkerThread); that thread finishes its pass, reading
// this camera, after the host's callback returns. Both threads are stopped
// by then, so waiting for them here is short, and it orders that pass
// before everything this initialisation sets up.
void Camera::JoinThreadsOfTheLastShutdown() {
  sdkEvents.Stop();
  statusThread.Join();
}

// A monitor stopped from inside its own notification (the host shuts the
// device down there) is not waited for; it ends after its pass, and the
// run counter keeps it from going on beside a monitor started later.
void Camera::StartStatusMonitor() {
  statusThread.Join();
  statusStop.store(false);
  const unsigned run = ++statusRun;
  statusThread.Start([this, run] { StatusMonitorLoop(run); });
}

void Camera::StopStatusMonitor() {
  statusStop.store(true);
  ++statusRun;
  statusThread.Join();
}

}  // namespace qv
