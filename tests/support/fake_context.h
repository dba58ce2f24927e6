// A controls::Context without a Camera, for tests of the feature handlers
// and the catalogue on their own: its properties live in a plain property
// table, the device operations do what the Camera's do to that table (a
// write runs the Apply handler, the exposure is the SDK's, a restart just
// runs the change) and record the names they were asked to notify. Point
// `sdkCamera` and `entry` at the SDK camera under test.
//
// Thread safety: for one test thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/controls/context.h"
#include "framework/device_error.h"
#include "framework/property_table.h"

namespace qv::test {

class FakeContext final : public controls::Context {
 public:
  MM::PropertyTable table;
  std::vector<std::string> notified;  // RefreshAndNotify's names, in order
  bool sequenceRunning = false;

  void RefreshAndNotify(const char* name) override {
    table.RefreshProperty(name);
    notified.emplace_back(name);
  }
  int RefreshProperty(std::string_view name) override { return table.RefreshProperty(name); }
  int RefreshAllProperties() override { return table.RefreshAllProperties(); }
  int GetPropertyText(std::string_view name, std::string& value) override {
    return table.GetPropertyText(name, value);
  }
  int WriteProperty(const char* name, const char* value) override {
    MM::Property* property = table.Find(name);
    if (property == nullptr) return DeviceError::InvalidPropertyName;
    if (!property->Set(value)) return DeviceError::InvalidPropertyValue;
    return property->RunAction(MM::ActionKind::Apply);
  }
  int SetAllowedValues(std::string_view name, const controls::Texts& values) override {
    return table.SetAllowedValues(name, values);
  }
  int SetPropertyLimits(std::string_view name, double lower, double upper) override {
    MM::Property* property = table.Find(name);
    if (property == nullptr) return DeviceError::InvalidPropertyName;
    return property->SetLimits(lower, upper) ? DeviceError::Ok
                                             : DeviceError::InvalidPropertyLimits;
  }
  int CreateProperty(std::string_view name, std::string_view value, MM::PropertyKind kind,
                     bool readOnly, MM::ActionFunctor* action) override {
    const int result = table.CreateProperty(name, value, kind, readOnly, action, false);
    if (result != DeviceError::Ok) delete action;
    return result;
  }
  bool IsSequenceRunning() override { return sequenceRunning; }
  void RestartStream(const std::function<void()>& change) override { change(); }
  // The SDK's exposure, as the Camera reads and writes it.
  double GetExposure() override {
    unsigned microseconds = 0;
    if (HasSdk()) sdkCamera->GetExposureTime(&microseconds);
    return microseconds / 1000.0;
  }
  void SetExposure(double milliseconds) override {
    if (HasSdk()) sdkCamera->SetExposureTime(static_cast<unsigned>(milliseconds * 1000));
  }
  void AnnounceExposure(double) override {}
  unsigned SnapCount() override { return 0; }

};

}  // namespace qv::test
