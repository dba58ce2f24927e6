/*
 * Binds the rig's shared trigger generator from the SDK library that the module already loaded.
 * Bind reopens that library with RTLD_NOLOAD, looks up the bus function by name, and wraps the
 * handle and the function in a TriggerBus, which closes the handle when destroyed. Start and Stop
 * call the same function, with a zero rate used to stop. `running` keeps Stop from calling it when
 * no pulses were started.
 */
#include "host/core/trigger_bus.h"

#include <dlfcn.h>

#include <boost/format.hpp>

namespace qv::host {
namespace {

// The SDK library beside the module, the name the module binds it by.
constexpr const char* kSdkFileName = "libQuorvex.so";
constexpr const char* kBusSymbol = "QvSimTriggerBus";

}  // namespace

std::unique_ptr<TriggerBus> TriggerBus::Bind(const std::string& adapterDir, std::string* error) {
  const std::string path = adapterDir + "/" + kSdkFileName;
  // RTLD_NOLOAD: only the instance the module loaded drives its cameras.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    *error = (boost::format("--trigger-rate: the camera SDK %s is not loaded") % path).str();
    return nullptr;
  }
  void* symbol = dlsym(library, kBusSymbol);
  if (symbol == nullptr) {
    // Gives back the reference that dlopen took, since no TriggerBus will own it.
    dlclose(library);
    *error = (boost::format("--trigger-rate needs a trigger generator shared by the cameras; the "
                            "camera SDK %s has none (wire the cameras' trigger input to an "
                            "external one and leave --trigger-rate out)") %
              path)
                 .str();
    return nullptr;
  }
  return std::unique_ptr<TriggerBus>(
      new TriggerBus(library, reinterpret_cast<BusFunction>(symbol)));
}

TriggerBus::~TriggerBus() {
  // Stop runs before dlclose because `bus` points into the library being closed.
  Stop();
  dlclose(handle);
}

bool TriggerBus::Start(double rateHz) {
  // `running` becomes true only when the bus function answers 0.
  running = bus(rateHz, 0, 0) == 0;
  return running;
}

void TriggerBus::Stop() {
  if (running) bus(0, 0, 0);
  running = false;
}

}  // namespace qv::host
