// Process-wide state of the simulated SDK: the configuration, the call log,
// the fault switches, and the cameras opened through DllOpen.
//
// Everything here is guarded by one mutex. Lock order: a camera's own lock may
// be held while the Simulator is called (for the log and the fault switches);
// the trigger bus's lock (a leaf) may be taken under either;
// while holding its lock the Simulator touches a camera only through its
// immutable id and its atomic closed flag.
// Cameras are never freed: a closed camera stays in the list so that late
// calls on it are answered (with Status::ClosedHandle) and counted, not crashed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "interface/sdk_camera.h"
#include "sim/call_text.h"
#include "sim/config.h"

namespace qv::sim {

class SimCamera;

class Simulator {
 public:
  static Simulator& Instance();

  // Configuration: loaded from the environment on first use.
  Config CurrentConfig() EXCLUDES(mu);
  bool Configure(const std::string& json, std::string* error) EXCLUDES(mu);
  // Back to the environment's configuration; clears log, faults and counters.
  void Reset() EXCLUDES(mu);

  // Entry points.
  unsigned Enumerate(SdkDeviceEntry* entries) EXCLUDES(mu);
  int GigeEnable() EXCLUDES(mu);
  int DefaultAutoExposure(int which, unsigned short* value) EXCLUDES(mu);
  SdkCamera* Open(const char* openText) EXCLUDES(mu);
  void SetAppName(const char* name) EXCLUDES(mu);
  void CameraClosed(SimCamera* camera) EXCLUDES(mu);
  // Stops every camera's stream thread (process exit).
  void StopAllStreams() EXCLUDES(mu);
  // Makes every stream thread look at the trigger bus again (it was started
  // or stopped).
  void WakeStreams() EXCLUDES(mu);

  // A camera by id; null or "" is the camera opened last that is still open
  // (or, when none is open, the one opened last).
  SimCamera* FindCamera(const char* id) EXCLUDES(mu);

  // Call log: one line per call, tagged with the camera id ("" for entry
  // points). With QUORVEX_SIM_LOG set to a path, every line is also appended
  // to that file as "<camera id> <line>".
  // Allocation-free once the ring exists ("callLog": false turns it off).
  void Log(const std::string& cameraId, const CallText& line) EXCLUDES(mu);
  std::string LogText(const char* cameraId) EXCLUDES(mu);
  int CountCalls(const char* cameraId, const char* prefix) EXCLUDES(mu);
  void ClearLog() EXCLUDES(mu);

  // Fault switches. Key "Op" or "Op:selector" (see README). times < 0: forever.
  void SetFault(const std::string& cameraId, const std::string& key, int32_t status, int times)
      EXCLUDES(mu);
  void ClearFaults() EXCLUDES(mu);
  // True when a switch for (camera, op, selector) is on; *status gets its value.
  bool Fault(const std::string& cameraId, const char* op, const std::string& selector,
             int32_t* status) EXCLUDES(mu);

  struct Counters {
    int opens = 0, closes = 0, failedOpens = 0, enumerations = 0, callsAfterClose = 0;
    std::string lastOpenText, appName;
    bool gigeEnabled = false;
  };
  Counters GetCounters() EXCLUDES(mu);
  void CountCallAfterClose() EXCLUDES(mu);

 private:
  Simulator() = default;
  void EnsureConfigured() REQUIRES(mu);
  // The cameras DllEnumCamera reports now (configured, GigE, synthesized).
  std::vector<CameraConfig> EnumerableCameras() REQUIRES(mu);

  struct FaultSwitch {
    int32_t status;
    int remaining;  // < 0: forever
  };
  // The log is a ring of fixed slots, allocated at the first logged call.
  struct LogSlot {
    char camera[48];
    CallText line;
  };
  static constexpr size_t kLogSlots = 65536;

  qv::Mutex mu;
  bool configured GUARDED_BY(mu) = false;
  Config config GUARDED_BY(mu);
  std::unique_ptr<LogSlot[]> logRing GUARDED_BY(mu);
  size_t logNext GUARDED_BY(mu) = 0;   // slot the next line goes to
  size_t logCount GUARDED_BY(mu) = 0;  // lines held, at most kLogSlots
  template <typename Visit>
  void ForEachLogLine(const char* cameraId, Visit visit) REQUIRES(mu);
  std::map<std::pair<std::string, std::string>, FaultSwitch> faults GUARDED_BY(mu);
  bool configFaults GUARDED_BY(mu) = false;        // any camera of `config` has "faults"
  std::vector<SimCamera*> cameras GUARDED_BY(mu);  // every camera ever opened, in order
  Counters counters GUARDED_BY(mu);
  std::FILE* logFile GUARDED_BY(mu) = nullptr;  // QUORVEX_SIM_LOG, opened on first use
  bool logFileChecked GUARDED_BY(mu) = false;
};

}  // namespace qv::sim
