/*
 * Loads the module from a directory and has it load its simulated SDK through its first
 * enumeration. It then finds that already-loaded SDK by path and binds three control functions
 * from it.
 */
#include "bench/bench_context.h"

#include <dlfcn.h>

#include <cstdlib>

namespace qv::bench {
namespace {

constexpr const char* kConfigVariable = "QUORVEX_SIM_CONFIG";
constexpr const char* kPacingVariable = "QUORVEX_SIM_PACING";

template <typename Fn>
bool Bind(void* library, const char* name, Fn* fn, std::string* error) {
  *fn = reinterpret_cast<Fn>(dlsym(library, name));
  if (*fn == nullptr) *error = std::string("the simulated SDK has no ") + name;
  return *fn != nullptr;
}

}  // namespace

std::unique_ptr<BenchContext> BenchContext::Open(const std::string& adapterDir,
                                                 std::string* error) {
  // SimulatorConfig({}) uses the default switches, with pacing and noise both on.
  setenv(kConfigVariable, SimulatorConfig({}).c_str(), 1);
  auto context = std::unique_ptr<BenchContext>(new BenchContext);
  context->module_ = host::ModuleLoader::Open(host::ModulePathIn(adapterDir), error);
  if (!context->module_) return nullptr;
  context->module_->ListDevices();  // InitializeModuleData loads the SDK next to the module
  const std::string sdkPath = adapterDir + "/libQuorvex.so";
  // RTLD_NOLOAD returns a handle only when the library is already loaded, so null means the module
  // loaded no SDK at this path; a second copy is never loaded here.
  void* sdk = dlopen(sdkPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (sdk == nullptr) {
    *error = "the module did not load " + sdkPath;
    return nullptr;
  }
  // The || chain stops at the first missing function, leaving that function's name in *error.
  if (!Bind(sdk, "QvSimConfigure", &context->configure_, error) ||
      !Bind(sdk, "QvSimCamera", &context->camera_, error) ||
      !Bind(sdk, "QvSimExternalPulse", &context->pulse_, error))
    return nullptr;
  return context;
}

bool BenchContext::Configure(SimSwitches switches) {
  // The pacing switch travels in the environment as well as in the JSON; "off" is set only when
  // pacing is off, and the variable is removed otherwise.
  if (switches.pacing)
    unsetenv(kPacingVariable);
  else
    setenv(kPacingVariable, "off", 1);
  return configure_(SimulatorConfig(switches).c_str()) == 0;
}

SdkCamera* BenchContext::SdkCameraOf(const char* id) const {
  return static_cast<SdkCamera*>(camera_(id));
}

int BenchContext::ExternalPulse(const char* id, unsigned count) const { return pulse_(id, count); }

}  // namespace qv::bench
