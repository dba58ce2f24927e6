/*
 * Opens a device through a host session and refuses one that is not a camera. It then writes each
 * setting in the given order and stops at the first refusal.
 */
#include "bench/camera_session.h"

namespace qv::bench {

bool Apply(host::DeviceSession& session, const std::string& name, const std::string& value,
           std::string* error) {
  const int code = session.device()->WriteProperty(name.c_str(), value.c_str());
  // Any nonzero code from WriteProperty is a refusal; the message names the device, the property,
  // the value and the device's own text for that code.
  if (code == 0) return true;
  *error = session.name() + ": " + name + "=" + value + ": " + session.ErrorText(code);
  return false;
}

std::unique_ptr<host::DeviceSession> OpenCamera(const host::ModuleLoader& module,
                                                const std::string& device, HostCore* core,
                                                const Settings& settings, std::string* error) {
  auto session = host::DeviceSession::Open(module, device, core, {}, error);
  if (!session) return nullptr;
  if (session->camera() == nullptr) {
    *error = device + " is not a camera";
    return nullptr;
  }
  for (const auto& [name, value] : settings)
    if (!Apply(*session, name, value, error)) return nullptr;
  return session;
}

}  // namespace qv::bench
