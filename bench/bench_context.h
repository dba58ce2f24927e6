// The module under test, loaded the way the host loads it, and the control
// functions of the simulated SDK it loaded next to itself.
//
// Contract: Open() sets QUORVEX_SIM_CONFIG to the bench cameras' configuration
// before the module first looks for its SDK, so the enumeration holds the
// bench cameras; it returns null with a one-line error when the module or the
// simulator's control functions cannot be found. Configure() changes the
// simulator's switches for the sessions opened after it (QvSimConfigure and
// the QUORVEX_SIM_PACING environment switch); call it only while no session
// is open, since it changes the environment.
// Thread-safety: use from the benchmark's main thread.
#pragma once

#include <memory>
#include <string>

#include "bench/bench_cameras.h"
#include "host/core/module_loader.h"
#include "interface/sdk_camera.h"

namespace qv::bench {

class BenchContext {
 public:
  static std::unique_ptr<BenchContext> Open(const std::string& adapterDir, std::string* error);

  bool Configure(SimSwitches switches);
  const host::ModuleLoader& module() const { return *module_; }

  // The simulator's own camera object of an open camera (by id), or null.
  SdkCamera* SdkCameraOf(const char* id) const;
  // Hardware trigger pulses for a camera waiting in external-trigger mode.
  int ExternalPulse(const char* id, unsigned count) const;

 private:
  using ConfigureFn = int (*)(const char*);
  using CameraFn = void* (*)(const char*);
  using PulseFn = int (*)(const char*, unsigned);

  std::unique_ptr<host::ModuleLoader> module_;
  ConfigureFn configure_ = nullptr;
  CameraFn camera_ = nullptr;
  PulseFn pulse_ = nullptr;
};

}  // namespace qv::bench
