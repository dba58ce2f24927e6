/*
 * Owns the adapter module, the device session and the camera, runs the camera's continuous
 * sequence and a pump thread that moves frames from the host's image buffer into the recorder and
 * the frame store. Device calls are serialised by deviceMu, and the pump's stop flag by pumpMu.
 * Property and region changes go through Around, which stops the sequence when the change needs it
 * or the camera answers busy, and restarts it. Each (re)start refreshes the bit depth, binning,
 * region offset and exposure that Take reads on the pump thread. Open builds everything in order
 * and fails with an exit code at the first step that does not work.
 */
#include "host/live/live_camera.h"

#include <algorithm>
#include <boost/format.hpp>
#include <chrono>

#include "host/core/device_choice.h"
#include "host/io/config_file.h"

namespace qv::host::live {
namespace {

// A few frames of slack between the camera and the pump; when the pump
// falls behind, the sequence empties the buffer and goes on.
constexpr size_t kQueuedFrames = 3;
// Pop timeout and wait between pump rounds: a stop is seen within about 100 ms.
constexpr auto kPumpPoll = std::chrono::milliseconds(100);
// The device's answer to a change it does not make while a sequence runs.
constexpr int kCameraBusy = 30;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kServerError = 500;

// Properties whose change needs the stream stopped. Some of them are
// refused with "busy" while a sequence runs, "Binning" is dropped silently,
// and a region change would leave the sequence without triggers: the stop
// comes first for all of them.
bool NeedsStoppedStream(const std::string& name) {
  static const char* const kNames[] = {"Binning", "Resolution", "PixelType",
                                       "Rotate",  "GainMode",   "FactorySettings"};
  for (const char* candidate : kNames) {
    if (name == candidate) return true;
  }
  return false;
}

// Changes whose outcome shows in the property's value: when the camera
// kept another value, the viewer is told.
bool ValueShowsOutcome(const std::string& name) {
  return NeedsStoppedStream(name) && name != "FactorySettings";
}

// The live sequence as the pump's frame source reads it. Every device call
// goes through the camera's lock; a stop from the source is the view's own
// stop.
class LiveFeed final : public SequenceFeed {
 public:
  explicit LiveFeed(LiveCamera& live) : camera(live) {}
  PopResult Pop(ImageFrame* frame, std::chrono::milliseconds timeout) override {
    return camera.core().images().Pop(frame, timeout);
  }
  bool SequenceRunning() override { return camera.SequenceRunning(); }
  void StopSequence() override { camera.StopSequence(); }

 private:
  LiveCamera& camera;
};

}  // namespace

std::unique_ptr<LiveCamera> LiveCamera::Open(const LiveOptions& options, ToolError* error) {
  std::unique_ptr<LiveCamera> live(new LiveCamera());
  std::string why;
  // Each failure below sets the exit code that tells why Open failed.
  live->module = ModuleLoader::Open(ModulePathIn(options.adapterDir), &why);
  if (live->module == nullptr) {
    *error = {kExitModule, why};
    return nullptr;
  }
  const std::vector<OfferedDevice> offered = live->module->ListDevices();
  const std::string name = ChooseDevice(offered, options.device, error);
  if (name.empty()) return nullptr;

  ImageBufferLimits limits;
  // Only kQueuedFrames frames may wait in the host's buffer.
  limits.maxFrames = kQueuedFrames;
  live->hostCore = std::make_unique<StampedHostCore>(limits);
  // Device events are logged only when verbose.
  if (options.verbose) live->echo = std::make_unique<LogEcho>(live->hostCore->events());
  SessionOptions sessionOptions;
  for (const OfferedDevice& device : offered) {
    if (device.name == name) sessionOptions.description = device.description;
  }
  bool noCamera = false;
  // noCamera separates "no such camera" from other failures in the exit code.
  live->session = DeviceSession::Open(*live->module, name, live->hostCore.get(), sessionOptions,
                                      &why, &noCamera);
  if (live->session == nullptr) {
    *error = {noCamera ? kExitNoCamera : kExitFailure, why};
    return nullptr;
  }
  live->camera = live->session->camera();
  if (live->camera == nullptr) {
    *error = {kExitNoCamera, (boost::format("device \"%s\" is not a camera") % name).str()};
    return nullptr;
  }
  // The config file comes before the single settings, so a setting given on its own wins over the
  // file.
  if (!options.config.empty() && !ApplyConfigFile(*live->session, options.config, error)) {
    return nullptr;
  }
  // Each setting is described, checked and written like a viewer's write; the first failure ends
  // Open with kExitProperty.
  for (const auto& [property, value] : options.sets) {
    PropertyInfo info;
    std::string text;
    if (!live->Describe(property, &info)) {
      *error = {kExitProperty, (boost::format("unknown property \"%s\"") % property).str()};
      return nullptr;
    }
    if (CheckValue(info, value, &text, &error->message) != 0) {
      error->code = kExitProperty;
      return nullptr;
    }
    const ChangeResult result = live->Write(property, text);
    if (!result.ok()) {
      *error = {kExitProperty, result.error};
      return nullptr;
    }
  }
  return live;
}

LiveCamera::~LiveCamera() {
  // The pump is stopped and joined first so that Take no longer offers or publishes; then the
  // recorder is cancelled, waiters on the store are woken and the sequence is stopped.
  if (pump.joinable()) {
    {
      MutexLock lock(pumpMu);
      pumpStop = true;
    }
    pumpWake.NotifyAll();
    pump.join();
  }
  frameRecorder.Cancel();
  frameStore.Close();
  // camera is null when Open failed before finding it.
  if (camera != nullptr) {
    MutexLock lock(deviceMu);
    StopLocked();
  }
}

bool LiveCamera::Start(std::string* error) {
  {
    MutexLock lock(deviceMu);
    if (!StartLocked(error)) return false;
  }
  // The pump thread is made once; a later Start only restarts the sequence, which the pump's loop
  // picks up after its wait.
  if (!pump.joinable()) pump = std::thread([this] { Pump(); });
  return true;
}

void LiveCamera::StopSequence() {
  MutexLock lock(deviceMu);
  StopLocked();
}

bool LiveCamera::SequenceRunning() {
  MutexLock lock(deviceMu);
  return camera->IsSequenceRunning();
}

bool LiveCamera::StartLocked(std::string* error) {
  // An interval of 0.0 is passed to the camera.
  const int code = camera->StartContinuousSequence(0.0);
  if (code != 0) {
    *error = (boost::format("the sequence did not start: %s (code %d)") % session->ErrorText(code) %
              code)
                 .str();
    return false;
  }
  // Read after the start, so the frames of this sequence get this sequence's bit depth, binning
  // and offset; the offset stays as it was when GetRegion fails.
  bitDepth = camera->ImageBitDepth();
  binning = static_cast<unsigned>(camera->BinFactor());
  unsigned x = 0, y = 0, width = 0, height = 0;
  if (camera->GetRegion(x, y, width, height) == 0) {
    regionX = x;
    regionY = y;
  }
  NoteExposure();
  return true;
}

// Stored for the pump thread, which reads it in Take.
void LiveCamera::NoteExposure() { exposureMs = camera->GetExposure(); }

void LiveCamera::StopLocked() {
  if (camera->IsSequenceRunning()) camera->StopSequence();
}

// Needs deviceMu held. Each text buffer's last byte is forced to '\0' in case the device fills it
// to the end; a failed read leaves readable false and puts the error text in value.
PropertyInfo LiveCamera::DescribeLocked(const char* name) {
  MM::Device& device = *session->device();
  PropertyInfo info;
  info.name = name;
  int kind = 0;
  device.PropertyKindOf(name, kind);
  info.kind = static_cast<PropertyKind>(kind);
  device.IsPropertyReadOnly(name, info.readOnly);
  char value[HostStringLimit] = {};
  const int code = device.ReadProperty(name, value);
  value[HostStringLimit - 1] = '\0';
  info.readable = code == 0;
  info.value = code == 0 ? value : session->ErrorText(code);
  device.PropertyHasLimits(name, info.hasLimits);
  if (info.hasLimits) {
    device.PropertyLowerLimit(name, info.lower);
    device.PropertyUpperLimit(name, info.upper);
  }
  const unsigned count = device.AllowedValueCount(name);
  for (unsigned i = 0; i < count; ++i) {
    char allowed[HostStringLimit] = {};
    // Allowed values that cannot be read are left out.
    if (!device.AllowedValueAt(name, i, allowed)) continue;
    allowed[HostStringLimit - 1] = '\0';
    info.allowed.push_back(allowed);
  }
  return info;
}

std::vector<PropertyInfo> LiveCamera::DescribeAll() {
  MutexLock lock(deviceMu);
  MM::Device& device = *session->device();
  std::vector<PropertyInfo> all;
  const unsigned count = device.PropertyCount();
  for (unsigned i = 0; i < count; ++i) {
    char name[HostStringLimit] = {};
    if (!device.PropertyNameAt(i, name)) continue;
    name[HostStringLimit - 1] = '\0';
    all.push_back(DescribeLocked(name));
  }
  return all;
}

bool LiveCamera::Describe(const std::string& name, PropertyInfo* info) {
  MutexLock lock(deviceMu);
  // An unknown name gives false without describing anything.
  if (!session->device()->PropertyExists(name.c_str())) return false;
  *info = DescribeLocked(name.c_str());
  return true;
}

AcquisitionInfo LiveCamera::DescribeAcquisition(const std::string& creator) {
  MutexLock lock(deviceMu);
  return DescribeCamera(*camera, deviceName(), creator);
}

template <typename Change>
ChangeResult LiveCamera::Around(bool stopFirst, Change change) {
  // Needs deviceMu held. With stopFirst the sequence stops before the change; otherwise a busy
  // answer while running stops it and tries once more. The status is 409 for busy and 400 for
  // other codes. A restart happens only when this call stopped the sequence, and its failure gives
  // 500 only when the change itself succeeded, so the change's error comes first.
  const bool running = camera->IsSequenceRunning();
  bool stopped = false;
  if (running && stopFirst) {
    StopLocked();
    stopped = true;
  }
  int code = change();
  if (code == kCameraBusy && running && !stopped) {
    StopLocked();
    stopped = true;
    code = change();
  }
  ChangeResult result;
  if (code != 0) {
    result.status = code == kCameraBusy ? kConflict : kBadRequest;
    result.error = (boost::format("%s (code %d)") % session->ErrorText(code) % code).str();
  }
  std::string why;
  if (stopped && !StartLocked(&why) && result.ok()) result = {kServerError, why};
  return result;
}

ChangeResult LiveCamera::Write(const std::string& name, const std::string& value) {
  MutexLock lock(deviceMu);
  MM::Device& device = *session->device();
  if (!device.PropertyExists(name.c_str())) {
    return {kNotFound, (boost::format("unknown property \"%s\"") % name).str()};
  }
  ChangeResult result = Around(NeedsStoppedStream(name),
                               [&] { return device.WriteProperty(name.c_str(), value.c_str()); });
  // Any write may have changed the exposure, so it is read again each time.
  NoteExposure();  // any write may have changed it
  if (!result.ok() || !ValueShowsOutcome(name)) return result;
  // Read back: writing "Binning" as "3" while the camera keeps "2" succeeds at the device but
  // gives 409 "the camera kept "Binning" at "2"".
  const PropertyInfo after = DescribeLocked(name.c_str());
  if (after.readable && after.value != value) {
    return {kConflict,
            (boost::format("the camera kept \"%s\" at \"%s\"") % name % after.value).str()};
  }
  return result;
}

ChangeResult LiveCamera::SetRegion(const Region& region) {
  MutexLock lock(deviceMu);
  int code = 0;
  // The raw code is caught here because the result holds only a status and text; after a retry it
  // is the second attempt's.
  ChangeResult result = Around(true, [&] {
    code = camera->SetRegion(region.x, region.y, region.width, region.height);
    return code;
  });
  // With code 0 the change worked and any error is the restart's, which stays as it is.
  if (code != 0 && !result.ok()) {
    unsigned width = 0, height = 0;
    SensorSize(*session->device(), &width, &height);
    result.error = RegionRefusal(region, code, session->ErrorText(code), width, height);
  }
  return result;
}

ChangeResult LiveCamera::ClearRegion() {
  MutexLock lock(deviceMu);
  return Around(true, [&] { return camera->ClearRegion(); });
}

Region LiveCamera::CurrentRegion() {
  MutexLock lock(deviceMu);
  Region region;
  camera->GetRegion(region.x, region.y, region.width, region.height);
  return region;
}

ImageGeometry LiveCamera::Geometry() {
  MutexLock lock(deviceMu);
  ImageGeometry geometry;
  Region& region = geometry.region;
  camera->GetRegion(region.x, region.y, region.width, region.height);
  // An answer of 0 or below is taken as 1.
  geometry.binFactor = static_cast<unsigned>(std::max(camera->BinFactor(), 1));
  geometry.pixelSizeUm = ImagePixelSizeUm(*camera);
  SensorSize(*session->device(), &geometry.sensorWidth, &geometry.sensorHeight);
  return geometry;
}

bool LiveCamera::PumpStopping() {
  MutexLock lock(pumpMu);
  return pumpStop;
}

void LiveCamera::Pump() {
  LiveFeed feed(*this);
  const auto stopping = [this] { return PumpStopping(); };
  // Each round builds a new FrameSource whose Run hands frames to Take; when Run returns, the pump
  // waits up to kPumpPoll, or until a stop, and tries again.
  while (!stopping()) {
    FrameSource source(feed, kPumpPoll);
    std::string unused;  // the live sink takes every frame
    source.Run(*this, stopping, &unused);
    // Stopped (a geometry change, a failed step): wait for the restart.
    MutexLock lock(pumpMu);
    // The predicate ends the wait as soon as pumpStop is set.
    pumpWake.WaitUntil(pumpMu, std::chrono::steady_clock::now() + kPumpPoll,
                       [&]() REQUIRES(pumpMu) { return pumpStop; });
  }
}

bool LiveCamera::Take(ImageFrame& frame, std::string*) {
  // Runs on the pump thread, once for each popped frame.
  cameraRateMeter.Tick();
  FrameFacts facts;
  // The host's stamp for the frame's index, or now when it has none.
  facts.arrived = hostCore->TakeStamp(frame.index).value_or(std::chrono::steady_clock::now());
  // These facts come from the last (re)start or write, so a change made while this frame waited
  // may not show in them yet.
  facts.exposureMs = exposureMs.load();
  facts.bitDepth = bitDepth.load();
  facts.binning = binning.load();
  facts.regionX = regionX.load();
  facts.regionY = regionY.load();
  // The popped frame's storage moves to a store frame; the store frame's
  // goes back to the image buffer on the next pop. No pixel is copied.
  std::shared_ptr<ImageFrame> kept = frameStore.Spare();
  // After the swap kept holds the new pixels and frame holds the spare's old storage.
  std::swap(*kept, frame);
  // The recorder gets the frame before viewers can see it through the store.
  frameRecorder.Offer(kept, facts);
  frameStore.Publish(std::move(kept), facts);
  // The live sink never refuses a frame.
  return true;
}

}  // namespace qv::host::live
