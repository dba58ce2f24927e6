/*
 * Prints the tool's version and, when the adapter module loads, the module's path, its module and
 * device-interface versions, and the adapter and SDK strings read from the first camera it offers,
 * as one JSON object or as text lines. A module that fails to load still ends with kExitOk, and
 * its error message is shown in place of the module details.
 */
#include <boost/format.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/json_output.h"
#include "interface/mm_device.h"

namespace qv::host::cli {
namespace {

struct DeviceVersions {
  std::string sdk;      // "Version(Sdk)", empty when the SDK reports none
  std::string adapter;  // "Version(Adapter)"
};

// Empty when the property is missing or the read fails. The last byte is forced to NUL, so a value
// that fills the buffer still ends as a string.
std::string ReadText(MM::Device& device, const char* name) {
  if (!device.PropertyExists(name)) return "";
  char value[HostStringLimit] = {};
  if (device.ReadProperty(name, value) != 0) return "";
  value[HostStringLimit - 1] = '\0';
  return value;
}

// The version properties exist from construction on, so the first camera is
// created and deleted again without being initialised.
DeviceVersions ReadDeviceVersions(const ModuleLoader& module) {
  DeviceVersions versions;
  // Only the first camera that can be created is read. Other device types and failed creations are
  // skipped.
  for (const OfferedDevice& offered : module.ListDevices()) {
    if (offered.type != CameraDeviceType) continue;
    MM::Device* device = module.exports().createDevice(offered.name.c_str());
    if (device == nullptr) continue;
    versions.sdk = ReadText(*device, "Version(Sdk)");
    versions.adapter = ReadText(*device, "Version(Adapter)");
    module.exports().deleteDevice(device);
    break;
  }
  return versions;
}

// Empty text becomes JSON null, not an empty string.
nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json() : nlohmann::json(text);
}

}  // namespace

// The error argument goes unused; a load failure goes into moduleError instead.
int RunVersion(const Options& options, ToolError*) {
  ToolError moduleError;
  const auto module = LoadModule(options, &moduleError);
  DeviceVersions versions;
  if (module != nullptr) versions = ReadDeviceVersions(*module);
  if (options.json) {
    nlohmann::json out = {{"version", QUORVEX_PROJECT_VERSION}};
    if (module != nullptr) {
      out["module"] = module->path();
      out["moduleVersion"] = module->exports().getModuleVersion();
      out["interfaceVersion"] = module->exports().getDeviceInterfaceVersion();
      out["adapterVersion"] = TextOrNull(versions.adapter);
      out["sdkVersion"] = TextOrNull(versions.sdk);
    } else {
      out["module"] = nullptr;
      out["moduleError"] = moduleError.message;
    }
    PrintJson(out);
    return kExitOk;
  }
  std::printf("mmgr-host %s\n", QUORVEX_PROJECT_VERSION);
  if (module == nullptr) {
    std::printf("module: %s\n", moduleError.message.c_str());
    return kExitOk;
  }
  std::printf("%s", (boost::format("module: %s (module version %d, device interface %d)\n") %
                     module->path() % module->exports().getModuleVersion() %
                     module->exports().getDeviceInterfaceVersion())
                        .str()
                        .c_str());
  // A missing adapter version drops its line, while a missing SDK version prints "(not reported)".
  if (!versions.adapter.empty()) std::printf("adapter: %s\n", versions.adapter.c_str());
  std::printf("sdk: %s\n", versions.sdk.empty() ? "(not reported)" : versions.sdk.c_str());
  return kExitOk;
}

}  // namespace qv::host::cli
