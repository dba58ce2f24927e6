// The status monitor: once a second it refreshes the properties that change
// by themselves and reports them to the host. RefreshAndNotify is also the
// camera's general way of telling the host about a value that changed.
#include <chrono>

#include "base/sleep.h"
#include "camera/camera.h"

namespace qv {

namespace {

// The monitor's period: one second of sleep plus the time a pass takes.
constexpr std::chrono::seconds kStatusPeriod{1};

}  // namespace

void Camera::RefreshAndNotify(const char* name) {
  RefreshProperty(name);
  RecordPropertyName(name);
  std::string text;
  if (GetPropertyText(name, text) != DeviceError::Ok) return;
  char buffer[HostStringLimit];
  CopyToHostBuffer(buffer, text);
  HostCore* host = GetCoreCallback();
  if (host == nullptr) return;
  try {
    host->OnPropertyChanged(this, name, buffer);
  } catch (...) {
    // The host's own exception goes no further than its notification.
  }
}

// The stop request is looked at before each sleep only: a stop that arrives
// during the sleep lets one more pass run.
void Camera::StatusMonitorLoop(unsigned run) {
  while (!statusStop.load() && statusRun.load() == run) {
    SleepFor(kStatusPeriod);
    try {
      if (ModelHas(SdkCapability::TemperatureSensor)) RefreshAndNotify("Temperature");
      if (ModelHas(SdkCapability::Cooler)) RefreshAndNotify("TECPower");
      for (const char* name : {"FFCStatus", "DFCStatus", "FPNCStatus", "SnapStat", "FrameStat"}) {
        RefreshAndNotify(name);
      }
    } catch (...) {
      // Nothing may end the process from the monitor; the next pass tries again.
    }
  }
}

}  // namespace qv
