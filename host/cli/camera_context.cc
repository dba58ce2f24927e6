/*
 * Builds a CameraContext step by step. It loads the adapter module, chooses an offered device,
 * creates the host core with its image buffer limits, opens the device session and checks that the
 * device is a camera. It then applies the config file, the --set pairs and the region. A failing
 * step fills the ToolError and returns null, and the partly built context is destroyed through its
 * unique_ptr. ApplySets checks each value against the device's rules before writing, so the
 * message names the problem rather than only a device code.
 */
#include "host/cli/camera_context.h"

#include <boost/format.hpp>
#include <cstdio>

#include "host/core/device_choice.h"
#include "host/core/log_echo.h"
#include "host/core/memory_budget.h"
#include "host/core/region_report.h"
#include "host/core/value_check.h"
#include "host/io/config_file.h"

namespace qv::host::cli {
std::string ResolveAdapterDir(const Options& options) {
  return options.adapters.empty() ? DefaultAdapterDir() : options.adapters;
}

std::unique_ptr<ModuleLoader> LoadModule(const Options& options, ToolError* error) {
  std::string why;
  auto module = ModuleLoader::Open(ModulePathIn(ResolveAdapterDir(options)), &why);
  // The loader's reason becomes the message. On success error is left untouched.
  if (module == nullptr) *error = {kExitModule, why};
  return module;
}

std::unique_ptr<CameraContext> CameraContext::Open(const Options& options, ToolError* error) {
  std::unique_ptr<CameraContext> context(new CameraContext());
  context->module = LoadModule(options, error);
  if (context->module == nullptr) return nullptr;
  const std::vector<OfferedDevice> offered = context->module->ListDevices();
  const std::string name = ChooseDevice(offered, options.device, error);
  // An empty name ends Open here without writing error in this function.
  if (name.empty()) return nullptr;

  ImageBufferLimits limits;
  limits.maxFrames = options.bufferFrames;
  // A given megabyte count is converted to bytes in size_t: 64 gives 64 * 1024 * 1024 = 67108864.
  // Without one, the default byte budget applies.
  limits.maxBytes = options.bufferMegabytes ? *options.bufferMegabytes * size_t{1024} * 1024
                                            : DefaultImageBufferBytes();
  context->hostCore = std::make_unique<StampedHostCore>(limits);
  // The echo is attached before the session opens, so with verbose on it sees events from device
  // initialisation onward.
  if (options.verbose) context->echo = std::make_unique<LogEcho>(context->hostCore->events());

  SessionOptions sessionOptions;
  for (const OfferedDevice& device : offered) {
    // The loop does not break, so if several offered entries share the name, the last one's
    // description is used.
    if (device.name == name) sessionOptions.description = device.description;
  }
  std::string why;
  bool noCamera = false;
  context->deviceSession = DeviceSession::Open(*context->module, name, context->hostCore.get(),
                                               sessionOptions, &why, &noCamera);
  if (context->deviceSession == nullptr) {
    *error = {noCamera ? kExitNoCamera : kExitFailure, why};
    return nullptr;
  }
  context->cameraDevice = context->deviceSession->camera();
  if (context->cameraDevice == nullptr) {
    *error = {kExitNoCamera, (boost::format("device \"%s\" is not a camera") % name).str()};
    return nullptr;
  }
  // Taken before ApplyConfigFile and ApplySets, so every event those writes cause has an index at
  // or after this one.
  context->initEventIndex = context->hostCore->events().NextIndex();
  context->initializedTime = std::chrono::steady_clock::now();
  if (!options.config.empty() && !ApplyConfigFile(*context->deviceSession, options.config, error)) {
    return nullptr;
  }
  if (!context->ApplySets(options, error)) return nullptr;
  return context;
}

bool CameraContext::ApplySets(const Options& options, ToolError* error) {
  MM::Device& device = *deviceSession->device();
  for (const auto& [name, value] : options.sets) {
    // Each pair is checked for existence, then read-only, then the rules, and only then written.
    // The first failing pair stops the loop, and earlier pairs stay written.
    if (!device.PropertyExists(name.c_str())) {
      *error = {kExitProperty, (boost::format("unknown property \"%s\"") % name).str()};
      return false;
    }
    bool readOnly = false;
    // The call's return code is ignored; if it fails, readOnly stays false and the checks go on.
    device.IsPropertyReadOnly(name.c_str(), readOnly);
    if (readOnly) {
      // The device would answer 0 and ignore the value; say so instead.
      *error = {kExitProperty, (boost::format("property \"%s\" is read-only") % name).str()};
      return false;
    }
    const PropertyRules rules = ReadRules(device, name.c_str());
    // An empty problem text means the value passes the rules.
    const std::string problem = ValueProblem(rules, value);
    if (!problem.empty()) {
      *error = {kExitProperty,
                (boost::format("cannot set \"%s\" to \"%s\": %s") % name % value % problem).str()};
      return false;
    }
    const int code = device.WriteProperty(name.c_str(), value.c_str());
    if (code != 0) {
      // The rules text is appended after "; " only when it is non-empty, giving for example "...
      // (code 12); " followed by the rules.
      const std::string rulesText = RulesText(rules);
      *error = {kExitProperty, (boost::format("cannot set \"%s\" to \"%s\": %s (code %d)%s") %
                                name % value % deviceSession->ErrorText(code) % code %
                                (rulesText.empty() ? "" : "; " + rulesText))
                                   .str()};
      return false;
    }
  }
  // The region is applied only after every --set write has succeeded.
  if (options.hasRegion) return ApplyRegion(options.region, error);
  return true;
}

// The region goes to the camera as it is: the camera's rule decides what is
// applied, and what differs from the request is said on stderr (and kept
// for the --json summary), in the words every host tool uses.
bool CameraContext::ApplyRegion(const unsigned region[4], ToolError* error) {
  const Region asked{region[0], region[1], region[2], region[3]};
  const int code = cameraDevice->SetRegion(asked.x, asked.y, asked.width, asked.height);
  if (code != 0) {
    unsigned width = 0, height = 0;
    SensorSize(*deviceSession->device(), &width, &height);
    *error = {kExitProperty,
              RegionRefusal(asked, code, deviceSession->ErrorText(code), width, height)};
    return false;
  }
  // Compares the request with the camera's read-back region. The note is kept for regionNote() and
  // printed only when non-empty.
  askedRegionNote = RegionNote(asked, CurrentRegion());
  if (!askedRegionNote.empty()) std::fprintf(stderr, "mmgr-host: %s\n", askedRegionNote.c_str());
  return true;
}

Region CameraContext::CurrentRegion() const {
  Region region;
  cameraDevice->GetRegion(region.x, region.y, region.width, region.height);
  return region;
}

}  // namespace qv::host::cli
