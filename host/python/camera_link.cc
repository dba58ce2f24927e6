/*
 * Wraps one camera device of an adapter module for the Python binding, and serialises every call
 * on the link's mutex. Open loads the module through a process-wide table that is never freed. It
 * then picks the wanted device or the first camera, builds a stamping host core with the buffer
 * limits, and opens a device session on that core. Close tears these down in a fixed order and
 * leaves the link closed. The property, region, snap and sequence methods reach the device through
 * Camera(), which throws once the link is closed, and they turn non-zero device codes into Failure
 * with the session's error text.
 */
#include "host/python/camera_link.h"

#include <boost/format.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/core/frame_gaps.h"
#include "host/core/value_check.h"
#include "host/io/camera_description.h"

namespace qv::host::python {
namespace {

// The modules this process loaded, by file path. A module is loaded once per
// process, as the host application does, and kept until the process ends:
// every camera and listing from any thread shares that one loader. Never
// destroyed, so no camera outliving the interpreter's shutdown finds its
// module gone.
struct LoadedModules {
  qv::Mutex lock;
  std::map<std::string, std::shared_ptr<ModuleLoader>> byPath GUARDED_BY(lock);
};

LoadedModules& Modules() {
  static LoadedModules* modules = new LoadedModules;
  return *modules;
}

std::shared_ptr<ModuleLoader> LoadModule(const std::string& adapterDir) {
  const std::string path = ModulePathIn(adapterDir);
  LoadedModules& modules = Modules();
  qv::MutexLock hold(modules.lock);
  // operator[] inserts an empty entry the first time a path is seen, which is why a failed open
  // has to erase it again.
  std::shared_ptr<ModuleLoader>& loaded = modules.byPath[path];
  if (loaded == nullptr) {
    std::string why;
    std::unique_ptr<ModuleLoader> module = ModuleLoader::Open(path, &why);
    if (module == nullptr) {
      modules.byPath.erase(path);  // a later call tries again
      throw Failure(why);
    }
    // The unique_ptr's ownership moves into the table's shared_ptr, so later calls for the same
    // path get this loader.
    loaded = std::move(module);
  }
  return loaded;
}

std::string OfferedNames(const std::vector<OfferedDevice>& offered) {
  std::string names;
  for (const OfferedDevice& device : offered) {
    // Builds a quoted, comma-separated list: offered devices A and B give "A", "B".
    names += (names.empty() ? "\"" : ", \"") + device.name + "\"";
  }
  return names.empty() ? "none" : names;
}

// The wanted device when the module offers it, else the first camera.
const OfferedDevice& ChooseDevice(const std::vector<OfferedDevice>& offered,
                                  const std::string& wanted) {
  for (const OfferedDevice& device : offered) {
    // An empty wanted name matches by type, so the first camera in offered order wins. A non-empty
    // name must match a device name exactly.
    if (wanted.empty() ? device.type == CameraDeviceType : device.name == wanted) return device;
  }
  if (wanted.empty()) throw Failure("no camera: the module offers no camera device");
  throw Failure(
      (boost::format("unknown device \"%s\" (offered: %s)") % wanted % OfferedNames(offered))
          .str());
}

std::string Terminated(const char* buffer) {
  // strnlen stops at HostStringLimit - 1 bytes, so a buffer the device left unterminated still
  // yields at most that many characters.
  return std::string(buffer, strnlen(buffer, HostStringLimit - 1));
}

}  // namespace

std::vector<OfferedDevice> ListDevicesIn(const std::string& adapterDir) {
  return LoadModule(adapterDir)->ListDevices();
}

std::shared_ptr<CameraLink> CameraLink::Open(const OpenRequest& request) {
  // The lock is declared after the link, so a throw at any later step releases the lock first; the
  // link's destructor then takes it again to close what was opened.
  std::shared_ptr<CameraLink> link(new CameraLink());
  qv::MutexLock lock(link->mu);
  link->module = LoadModule(request.adapterDir);
  const std::vector<OfferedDevice> offered = link->module->ListDevices();
  const OfferedDevice& chosen = ChooseDevice(offered, request.device);
  link->deviceName = chosen.name;
  // The session receives the core's raw pointer, so the core has to outlive the session.
  link->core = std::make_unique<StampedHostCore>(request.limits);
  SessionOptions options;
  options.description = chosen.description;
  std::string why;
  link->session = DeviceSession::Open(*link->module, chosen.name, link->core.get(), options, &why);
  if (link->session == nullptr) throw Failure(why);
  // A session opened on a non-camera device yields a null camera, which becomes a Failure here.
  link->cameraDevice = link->session->camera();
  if (link->cameraDevice == nullptr) {
    throw Failure((boost::format("device \"%s\" is not a camera") % chosen.name).str());
  }
  return link;
}

CameraLink::~CameraLink() { Close(); }

void CameraLink::Close() {
  qv::MutexLock lock(mu);
  // closed() and Camera() test this pointer, so once it is null, later calls fail with a Failure
  // instead of reaching a device that is gone.
  cameraDevice = nullptr;
  session.reset();  // stops a running sequence, shuts down, deletes
  // The core goes only after the session that points at it, and this link's module reference goes
  // last.
  core.reset();
  module.reset();
}

bool CameraLink::closed() const {
  qv::MutexLock lock(mu);
  return cameraDevice == nullptr;
}

// Every public method calls this with mu already held; it takes no lock itself.
MM::Camera& CameraLink::Camera() const {
  if (cameraDevice == nullptr) throw Failure("the camera is closed");
  return *cameraDevice;
}

void CameraLink::ThrowDeviceError(const std::string& what, int code) const {
  // The session is still open here, because callers reach this only after Camera() succeeded under
  // the same lock.
  const std::string text = session->ErrorText(code);
  throw Failure((boost::format("%s: %s (code %d)") % what % text % code).str(), code, text);
}

RegionChange CameraLink::SetRegion(const Region& asked) {
  qv::MutexLock lock(mu);
  MM::Camera& camera = Camera();
  const int code = camera.SetRegion(asked.x, asked.y, asked.width, asked.height);
  if (code != 0) {
    unsigned width = 0, height = 0;
    // The sensor size only feeds the refusal text.
    SensorSize(camera, &width, &height);
    const std::string text = session->ErrorText(code);
    throw Failure(RegionRefusal(asked, code, text, width, height), code, text);
  }
  RegionChange change;
  // The region is read back instead of echoing the request, and RegionNote describes how the
  // applied region differs from the asked one.
  camera.GetRegion(change.applied.x, change.applied.y, change.applied.width, change.applied.height);
  change.note = RegionNote(asked, change.applied);
  return change;
}

Region CameraLink::CurrentRegion() const {
  qv::MutexLock lock(mu);
  Region region;
  Camera().GetRegion(region.x, region.y, region.width, region.height);
  return region;
}

std::vector<std::string> CameraLink::PropertyNames() const {
  qv::MutexLock lock(mu);
  MM::Device& device = Camera();
  std::vector<std::string> names;
  const unsigned count = device.PropertyCount();
  for (unsigned i = 0; i < count; ++i) {
    // Each index gets a fresh zeroed buffer. An index whose lookup fails is skipped, so the list
    // can be shorter than PropertyCount.
    char name[HostStringLimit] = {};
    if (device.PropertyNameAt(i, name)) names.push_back(Terminated(name));
  }
  return names;
}

bool CameraLink::HasProperty(const std::string& name) const {
  qv::MutexLock lock(mu);
  return Camera().PropertyExists(name.c_str());
}

PropertyInfo CameraLink::Describe(const std::string& name) const {
  qv::MutexLock lock(mu);
  MM::Device& device = Camera();
  // UnknownProperty is what the binding's translator turns into a Python KeyError.
  if (!device.PropertyExists(name.c_str())) throw UnknownProperty(name);
  PropertyInfo info;
  info.name = name;
  device.PropertyKindOf(name.c_str(), info.kind);
  device.IsPropertyReadOnly(name.c_str(), info.readOnly);
  device.IsPropertyPreInit(name.c_str(), info.preInit);
  device.PropertyHasLimits(name.c_str(), info.hasLimits);
  // Lower and upper are read only when the property reports limits; otherwise they keep
  // PropertyInfo's initial values.
  if (info.hasLimits) {
    device.PropertyLowerLimit(name.c_str(), info.lower);
    device.PropertyUpperLimit(name.c_str(), info.upper);
  }
  const unsigned count = device.AllowedValueCount(name.c_str());
  for (unsigned i = 0; i < count; ++i) {
    char value[HostStringLimit] = {};
    if (device.AllowedValueAt(name.c_str(), i, value)) info.allowed.push_back(Terminated(value));
  }
  return info;
}

std::string CameraLink::Read(const std::string& name) const {
  qv::MutexLock lock(mu);
  MM::Device& device = Camera();
  if (!device.PropertyExists(name.c_str())) throw UnknownProperty(name);
  char value[HostStringLimit] = {};
  const int code = device.ReadProperty(name.c_str(), value);
  if (code != 0) ThrowDeviceError((boost::format("cannot read \"%s\"") % name).str(), code);
  return Terminated(value);
}

void CameraLink::Write(const std::string& name, const std::string& value) {
  qv::MutexLock lock(mu);
  MM::Device& device = Camera();
  if (!device.PropertyExists(name.c_str())) throw UnknownProperty(name);
  bool readOnly = false;
  // The read-only test comes first, so such a property fails with a plain message before any value
  // rules are read.
  device.IsPropertyReadOnly(name.c_str(), readOnly);
  if (readOnly) throw Failure((boost::format("property \"%s\" is read-only") % name).str());
  // A number the device would misread (150.5 for an integer property, which
  // it stores as 150; "0x10") is refused with mmgr-host's words. Values it
  // reads right go to the device, whose refusal keeps its code and text.
  const PropertyRules rules = ReadRules(device, name.c_str());
  const bool number = rules.kind == 2 || rules.kind == 3;
  // Text that fails this check never reaches the device. Text that passes can still be refused by
  // the device below.
  if (number && !DecimalText(value, rules.kind == 2)) {
    throw Failure((boost::format("cannot set \"%s\" to \"%s\": %s") % name % value %
                   ValueProblem(rules, value))
                      .str());
  }
  const int code = device.WriteProperty(name.c_str(), value.c_str());
  if (code != 0) {
    const std::string rulesText = RulesText(rules);
    const std::string text = session->ErrorText(code);
    throw Failure((boost::format("cannot set \"%s\" to \"%s\": %s (code %d)%s") % name % value %
                   text % code % (rulesText.empty() ? "" : "; " + rulesText))
                      .str(),
                  code, text);
  }
}

void CameraLink::SaveSettings(const std::string& path) const {
  qv::MutexLock lock(mu);
  // The settings are read from the device under the lock. SaveSettingsFile reports a problem as
  // text, and empty text means it succeeded.
  const std::string problem = SaveSettingsFile(path, ReadSettings(Camera(), deviceName));
  if (!problem.empty()) throw Failure(problem);
}

std::vector<SettingRefusal> CameraLink::ApplySettings(const std::string& path) {
  qv::MutexLock lock(mu);
  MM::Camera& camera = Camera();
  CameraSettings settings;
  const std::string problem = LoadSettingsFile(path, &settings);
  if (!problem.empty()) throw Failure(problem);
  // The lambda holds the session by reference and is used only during this call, while mu keeps
  // Close from resetting the session.
  const DeviceSession& opened = *session;
  return host::ApplySettings(camera, settings,
                             [&opened](int code) { return opened.ErrorText(code); });
}

void CameraLink::Snap(ImageFrame* image) {
  qv::MutexLock lock(mu);
  MM::Camera& camera = Camera();
  const int code = camera.CaptureImage();
  if (code != 0) ThrowDeviceError("the capture failed", code);
  image->width = camera.ImageWidth();
  image->height = camera.ImageHeight();
  image->bytesPerPixel = camera.ImageBytesPerPixel();
  const unsigned char* pixels = camera.ImagePixels();
  // Widened before multiplying: a 2048×2048 image at 2 bytes per pixel copies 8388608 bytes.
  const size_t bytes = size_t{image->width} * image->height * image->bytesPerPixel;
  // A null pointer is accepted only for an empty image, where assign copies nothing.
  if (pixels == nullptr && bytes != 0) throw Failure("the camera delivered no pixels");
  image->pixels.assign(pixels, pixels + bytes);
  image->metadata = CaptureText(camera, deviceName);
}

void CameraLink::StartSequence(long count, double intervalMs) {
  qv::MutexLock lock(mu);
  // A full image buffer ends the sequence: no frame is lost without a trace.
  sequenceStart = std::chrono::steady_clock::now();
  const int code = Camera().StartSequence(count, intervalMs, /*stopOnOverflow=*/true);
  if (code != 0) ThrowDeviceError("the sequence did not start", code);
}

void CameraLink::StopSequence() {
  qv::MutexLock lock(mu);
  // Unlike the other calls, stopping a closed link does nothing instead of throwing.
  if (cameraDevice != nullptr) cameraDevice->StopSequence();
}

bool CameraLink::IsSequenceRunning() const {
  qv::MutexLock lock(mu);
  return cameraDevice != nullptr && cameraDevice->IsSequenceRunning();
}

PopResult CameraLink::PopFrame(ImageFrame* frame, std::chrono::milliseconds timeout) {
  qv::MutexLock lock(mu);
  // Camera() is called only so that a closed link throws. The pop waits on the core's image buffer
  // for up to the timeout, with mu held all that time.
  Camera();
  return core->images().Pop(frame, timeout);
}

double CameraLink::ArrivalSeconds(uint64_t index) {
  // ArrivalTime locks mu itself, so the stamp is fetched before this method takes the lock rather
  // than under it.
  const auto stamp = ArrivalTime(index);
  qv::MutexLock lock(mu);
  // A frame without a stamp gives NaN; a frame stamped 250 ms after StartSequence gives 0.25.
  return stamp ? std::chrono::duration<double>(*stamp - sequenceStart).count() : NAN;
}

std::optional<std::chrono::steady_clock::time_point> CameraLink::ArrivalTime(uint64_t index) {
  qv::MutexLock lock(mu);
  Camera();
  return core->TakeStamp(index);
}

ImageBufferStats CameraLink::BufferStats() const {
  qv::MutexLock lock(mu);
  Camera();
  return core->images().Stats();
}

long CameraLink::ImageBufferSize() const {
  qv::MutexLock lock(mu);
  return Camera().ImageBufferSize();
}

double CameraLink::Exposure() const {
  qv::MutexLock lock(mu);
  return Camera().GetExposure();
}

unsigned CameraLink::BinFactor() const {
  qv::MutexLock lock(mu);
  return static_cast<unsigned>(Camera().BinFactor());
}

std::optional<uint64_t> CameraLink::FramesProduced() {
  qv::MutexLock lock(mu);
  return ReadProducedTotal(Camera());
}

AcquisitionInfo CameraLink::DescribeAcquisition(const std::string& creator) const {
  qv::MutexLock lock(mu);
  return DescribeCamera(Camera(), deviceName, creator);
}

}  // namespace qv::host::python
