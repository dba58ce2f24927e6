/*
 * Implements the process-wide simulator behind the SDK entry points and the control API, with all
 * shared state guarded by one mutex. The configuration comes from the environment on first use, or
 * from Configure, and either one applies the trigger bus. Open matches the id part of the open
 * text against the enumerable cameras and refuses an id that is still open. It then appends a new
 * SimCamera to a list that is never shrunk, so FindCamera and late calls still reach closed
 * cameras. Logged calls go to a fixed ring of slots and, optionally, to a file. Fault checks the
 * control API's switches before the configuration's per-camera faults.
 */
#include "sim/simulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sim/sim_camera.h"
#include "sim/status.h"
#include "sim/trigger_bus.h"

namespace qv::sim {
namespace {

// Copies at most size - 1 bytes and always writes the terminator, so a long source is cut to fit
// the fixed SDK fields; size must be at least 1.
void CopyText(char* dst, size_t size, const std::string& src) {
  std::strncpy(dst, src.c_str(), size - 1);
  dst[size - 1] = '\0';
}

// "@<id>;ini=<path>" -> id; a text without the at sign is taken as the id.
std::string IdOfOpenText(const char* text) {
  std::string s = text;
  if (!s.empty() && s[0] == '@') s.erase(0, 1);
  // Example: "@cam7;ini=a.ini" gives "cam7"; with no semicolon, find returns npos and substr keeps
  // the whole text.
  return s.substr(0, s.find(';'));
}

}  // namespace

Simulator& Simulator::Instance() {
  static Simulator* instance = new Simulator();  // never destroyed: SDK threads may outlive exit
  return *instance;
}

namespace {
// Lets Fault skip every lookup when neither runtime switches nor configured faults exist.
bool HasConfiguredFaults(const Config& config) {
  for (const auto* list : {&config.cameras, &config.gigeCameras})
    for (const CameraConfig& c : *list)
      if (!c.faults.empty()) return true;
  return false;
}

// The bus of a configuration runs from the moment the configuration applies;
// a configuration without one stops the bus.
void ApplyTriggerBus(const TriggerBusConfig& bus) {
  if (bus.rateHz > 0)
    TriggerBus::Instance().Start(bus.rateHz, bus.line, bus.count);
  else
    TriggerBus::Instance().Stop();
}

}  // namespace

// Runs at most once until Reset clears configured; the next caller then reloads the environment
// and restarts its bus at that moment. Callers hold mu.
void Simulator::EnsureConfigured() {
  if (configured) return;
  config = ConfigFromEnvironment();
  configFaults = HasConfiguredFaults(config);
  configured = true;
  ApplyTriggerBus(config.triggerBus);
}

Config Simulator::CurrentConfig() {
  qv::MutexLock lock(mu);
  EnsureConfigured();
  return config;
}

bool Simulator::Configure(const std::string& json, std::string* error) {
  Config parsed;
  // Parsing happens before the lock is taken, so bad JSON leaves the current configuration and bus
  // untouched.
  if (!ParseConfig(json, &parsed, error)) return false;
  {
    qv::MutexLock lock(mu);
    config = std::move(parsed);
    configFaults = HasConfiguredFaults(config);
    configured = true;
    // A new configuration needs a new DllGigeEnable before its GigE cameras enumerate.
    counters.gigeEnabled = false;
    ApplyTriggerBus(config.triggerBus);
  }
  // Called after mu is released: cameras may hold their own lock while calling the simulator, so
  // waking them under mu would break the lock order.
  WakeStreams();
  return true;
}

void Simulator::WakeStreams() {
  std::vector<SimCamera*> opened;
  {
    qv::MutexLock lock(mu);
    // Snapshot under mu, then walked without it; the pointers stay valid because cameras are never
    // freed.
    opened = cameras;
  }
  for (SimCamera* camera : opened) camera->Wake();
}

void Simulator::Reset() {
  qv::MutexLock lock(mu);
  TriggerBus::Instance().Stop();  // the environment's bus, if any, starts when it is read
  configured = false;
  // The ring stays allocated; later lines overwrite the old slots. Cameras are left in the list,
  // so open ones keep running.
  logNext = logCount = 0;
  faults.clear();
  Counters fresh;
  counters = fresh;
}

std::vector<CameraConfig> Simulator::EnumerableCameras() {
  EnsureConfigured();
  std::vector<CameraConfig> list = config.cameras;
  if (counters.gigeEnabled)
    list.insert(list.end(), config.gigeCameras.begin(), config.gigeCameras.end());
  // A count beyond the configured cameras is filled with synthesized ones so
  // that every record the array can hold is a real, openable camera.
  if (config.hasCount) {
    const auto& models = BuiltInModels();
    // Example: with 3 listed cameras and count 5, i = 3 and 4 add "qvsim-x4" and "qvsim-x5", with
    // models cycled by index. The list never grows past MaxCameras.
    for (size_t i = list.size(); i < MaxCameras && static_cast<long long>(i) < config.count; ++i) {
      CameraConfig c;
      c.model = models[i % models.size()];
      c.id = "qvsim-x" + std::to_string(i + 1);
      c.displayName = c.model->name + " #" + std::to_string(i + 1);
      c.sensor = DefaultSensorConstants(*c.model);
      c.noise = config.noise;
      list.push_back(c);
    }
  }
  return list;
}

unsigned Simulator::Enumerate(SdkDeviceEntry* entries) {
  qv::MutexLock lock(mu);
  ++counters.enumerations;
  const std::vector<CameraConfig> list = EnumerableCameras();
  const size_t written = std::min<size_t>(list.size(), MaxCameras);
  // A null array still counts the enumeration and returns the number below; nothing is written.
  for (size_t i = 0; i < written && entries != nullptr; ++i) {
    CopyText(entries[i].displayName, sizeof entries[i].displayName, list[i].displayName);
    CopyText(entries[i].id, sizeof entries[i].id, list[i].id);
    entries[i].model = &list[i].model->record;
  }
  // With a count configured, the answer is that count, even when it exceeds the records written;
  // otherwise it is the number written.
  if (config.hasCount) return static_cast<unsigned>(config.count);
  return static_cast<unsigned>(written);
}

int Simulator::GigeEnable() {
  qv::MutexLock lock(mu);
  EnsureConfigured();
  // Only a zero result enables GigE; any other configured result is returned and leaves
  // enumeration unchanged.
  if (config.gigeResult == 0) counters.gigeEnabled = true;
  return config.gigeResult;
}

int Simulator::DefaultAutoExposure(int, unsigned short* value) {
  qv::MutexLock lock(mu);
  EnsureConfigured();
  // The value is written only for a non-negative result and a non-null pointer; the first argument
  // is ignored.
  if (config.defAeResult >= 0 && value != nullptr) *value = config.defAeValue;
  return config.defAeResult;
}

void Simulator::SetAppName(const char* name) {
  qv::MutexLock lock(mu);
  counters.appName = name ? name : "";
}

SdkCamera* Simulator::Open(const char* openText) {
  CameraConfig chosen;
  {
    qv::MutexLock lock(mu);
    // Recorded even when the open fails, so QvSimOpenText can show what a failed DllOpen got.
    counters.lastOpenText = openText ? openText : "";
    const std::string id = openText ? IdOfOpenText(openText) : "";
    bool found = false;
    // Exact match on the id; with duplicate configured ids, the first one wins.
    for (const CameraConfig& c : EnumerableCameras())
      if (c.id == id) {
        chosen = c;
        found = true;
        break;
      }
    // One open object per camera id: a second open of a camera that is still
    // open fails, as a camera in exclusive use would.
    for (SimCamera* camera : cameras)
      if (camera->id() == id && !camera->closed()) found = false;
    if (!found) {
      ++counters.failedOpens;
      return nullptr;
    }
    // These come from the global configuration and override the chosen camera's own; pacing also
    // needs the environment to allow it.
    chosen.persistSettings = config.persistSettings;
    chosen.pacing = config.pacing && PacingFromEnvironment();
    chosen.waitForPull = config.waitForPull;
    ++counters.opens;
  }
  auto* camera = new SimCamera(chosen, openText);
  // The static initialiser registers the exit handler once, at the first successful open.
  static const int registered = std::atexit([] { Simulator::Instance().StopAllStreams(); });
  (void)registered;
  qv::MutexLock lock(mu);
  cameras.push_back(camera);
  return camera;
}

// Registered at the first open, so it runs before the static data of every
// library loaded earlier (the module) is destroyed: a host that exits with a
// camera still streaming gets no event callback into destroyed objects.
void Simulator::StopAllStreams() {
  std::vector<SimCamera*> opened;
  {
    qv::MutexLock lock(mu);
    opened = cameras;
  }
  for (SimCamera* camera : opened) camera->StopAtExit();
}

void Simulator::CameraClosed(SimCamera*) {
  qv::MutexLock lock(mu);
  ++counters.closes;
}

SimCamera* Simulator::FindCamera(const char* id) {
  qv::MutexLock lock(mu);
  const bool any = id == nullptr || *id == '\0';
  SimCamera* fallback = nullptr;
  // Walks newest first: returns the newest open match, else the newest closed match, else null
  // when no camera matches.
  for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
    if (!any && (*it)->id() != id) continue;
    if (!(*it)->closed()) return *it;
    if (fallback == nullptr) fallback = *it;
  }
  return fallback;
}

void Simulator::Log(const std::string& cameraId, const CallText& line) {
  qv::MutexLock lock(mu);
  EnsureConfigured();
  if (!config.callLog) return;
  if (!logFileChecked) {
    logFileChecked = true;
    const char* path = std::getenv("QUORVEX_SIM_LOG");
    // Checked once: a failed fopen leaves logFile null and is not retried.
    if (path != nullptr && *path != '\0') logFile = std::fopen(path, "a");
  }
  if (logFile != nullptr) {
    std::fprintf(logFile, "%s %s\n", cameraId.empty() ? "-" : cameraId.c_str(), line.text);
    std::fflush(logFile);
  }
  if (!logRing) logRing.reset(new LogSlot[kLogSlots]);
  LogSlot& slot = logRing[logNext];
  CopyText(slot.camera, sizeof slot.camera, cameraId);
  slot.line = line;
  // When the ring is full, logNext moves onto the oldest line, which the next call overwrites;
  // logCount stays at kLogSlots.
  logNext = (logNext + 1) % kLogSlots;
  logCount = std::min(logCount + 1, kLogSlots);
}

template <typename Visit>
void Simulator::ForEachLogLine(const char* cameraId, Visit visit) {
  const bool any = cameraId == nullptr || *cameraId == '\0';
  // Oldest held line. Example: logNext 4 with logCount 4 gives slot 0; a full ring with logNext 10
  // gives slot 10.
  const size_t first = (logNext + kLogSlots - logCount) % kLogSlots;
  for (size_t i = 0; i < logCount; ++i) {
    const LogSlot& slot = logRing[(first + i) % kLogSlots];
    // A null or empty id selects every line, including entry-point lines tagged "".
    if (any || std::strcmp(slot.camera, cameraId) == 0) visit(slot.line);
  }
}

std::string Simulator::LogText(const char* cameraId) {
  qv::MutexLock lock(mu);
  std::string text;
  ForEachLogLine(cameraId, [&](const CallText& line) {
    text.append(line.text, line.length);
    text += '\n';
  });
  return text;
}

int Simulator::CountCalls(const char* cameraId, const char* prefix) {
  qv::MutexLock lock(mu);
  // A null prefix gives n = 0, so every selected line counts.
  const size_t n = prefix ? std::strlen(prefix) : 0;
  int count = 0;
  ForEachLogLine(cameraId, [&](const CallText& line) {
    if (std::strncmp(line.text, prefix ? prefix : "", n) == 0) ++count;
  });
  return count;
}

void Simulator::ClearLog() {
  qv::MutexLock lock(mu);
  logNext = logCount = 0;
}

void Simulator::SetFault(const std::string& cameraId, const std::string& key, int32_t status,
                         int times) {
  qv::MutexLock lock(mu);
  // Zero removes the switch; any other value replaces an existing switch for the same camera and
  // key.
  if (times == 0) {
    faults.erase({cameraId, key});
    return;
  }
  faults[{cameraId, key}] = {status, times};
}

void Simulator::ClearFaults() {
  qv::MutexLock lock(mu);
  faults.clear();
}

bool Simulator::Fault(const std::string& cameraId, const char* op, const std::string& selector,
                      int32_t* status) {
  qv::MutexLock lock(mu);
  EnsureConfigured();
  if (faults.empty() && !configFaults) return false;  // the common case, allocation-free
  // Order: "Op:selector" before "Op". For each key, the named camera's switch is checked first,
  // then the every-camera switch (empty id), then the configuration faults of the camera with that
  // id. Example: ("a", "PutOption:11"), ("", "PutOption:11"), a's configured "PutOption:11", then
  // the same for "PutOption".
  std::string keys[2] = {std::string(op) + ":" + selector, op};
  const size_t keyCount = selector.empty() ? 1 : 2;
  const std::string* ordered = selector.empty() ? &keys[1] : &keys[0];
  for (size_t k = 0; k < keyCount; ++k) {
    const std::string& key = ordered[k];
    for (const std::string& who : {cameraId, std::string()}) {
      auto it = faults.find({who, key});
      if (it == faults.end()) continue;
      *status = it->second.status;
      // A positive count is decremented, and the switch is erased at zero; a negative count never
      // changes. Configured faults are never used up.
      if (it->second.remaining > 0 && --it->second.remaining == 0) faults.erase(it);
      return true;
    }
    for (const std::vector<CameraConfig>* list : {&config.cameras, &config.gigeCameras}) {
      for (const CameraConfig& c : *list) {
        if (c.id != cameraId) continue;
        auto it = c.faults.find(key);
        if (it == c.faults.end()) continue;
        *status = it->second;
        return true;
      }
    }
  }
  return false;
}

Simulator::Counters Simulator::GetCounters() {
  qv::MutexLock lock(mu);
  return counters;
}

void Simulator::CountCallAfterClose() {
  qv::MutexLock lock(mu);
  ++counters.callsAfterClose;
}

}  // namespace qv::sim
