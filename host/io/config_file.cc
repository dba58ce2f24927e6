/*
 * Loads a settings file and applies it to the session's device. A read or parse failure becomes
 * kExitFailure. Any refused value is printed to stderr with its reason and becomes kExitProperty.
 */
#include "host/io/config_file.h"

#include <boost/format.hpp>
#include <cstdio>

#include "host/io/camera_settings.h"

namespace qv::host {

bool ApplyConfigFile(const DeviceSession& session, const std::string& path, ToolError* error) {
  CameraSettings settings;
  const std::string problem = LoadSettingsFile(path, &settings);
  if (!problem.empty()) {
    *error = {kExitFailure, "--config " + problem};
    return false;
  }
  // Device codes are turned into text through the session.
  const std::vector<SettingRefusal> refused = ApplySettings(
      *session.device(), settings, [&session](int code) { return session.ErrorText(code); });
  if (refused.empty()) return true;
  std::string names;
  for (const SettingRefusal& refusal : refused) {
    std::fprintf(stderr, "mmgr-host: --config %s: %s\n", path.c_str(),
                 RefusalText(refusal).c_str());
    // Builds the quoted list for the error, e.g. "Gain", "Binning".
    names += (names.empty() ? "\"" : ", \"") + refusal.name + "\"";
  }
  *error = {kExitProperty,
            (boost::format("--config %s: %u of %u settings could not be applied: %s") % path %
             refused.size() % settings.values.size() % names)
                .str()};
  return false;
}

}  // namespace qv::host
