// The simulated SDK's control API (sim/sim_control.h) as one struct of
// function pointers, bound from a handle of libQuorvex.so: the one binding
// every test and fixture uses, whether it loaded the library itself or
// reaches the instance a module loaded.
//
// Thread safety: a bound SimControl is read-only; the functions themselves
// are thread-safe (sim/sim_control.h).
#pragma once

#include <string>
#include <vector>

#include "sim/sim_control.h"

namespace qv::test {

// Every control function, by its name without the "QvSim" prefix.
// clang-format off
#define QV_SIM_CONTROL_FUNCTIONS(X) \
  X(Configure) X(Reset) X(Models) X(CallLog) X(CallCount) \
  X(ClearCallLog) X(SetFault) X(ClearFaults) X(GetOption) \
  X(SetOption) X(GetNamedValue) X(SetNamedValue) X(GetIo) X(SetIo) \
  X(GetState) X(Camera) X(TriggerMode) X(IsStreaming) \
  X(FramesProduced) X(ReadyFrames) X(SetTemperature) X(SetScene) \
  X(TriggerGenerator) X(TriggerBus) X(TriggerBusPulses) X(OpenText) X(OpenCount) X(CloseCount) \
  X(FailedOpenCount) X(CallsAfterClose) X(EnumCount) X(GigeEnabled) \
  X(AppName) X(FireEvent) X(ExternalPulse)
// clang-format on

struct SimControl {
#define QV_SIM_CONTROL_MEMBER(name) decltype(&QvSim##name) name = nullptr;
  QV_SIM_CONTROL_FUNCTIONS(QV_SIM_CONTROL_MEMBER)
#undef QV_SIM_CONTROL_MEMBER

  // Binds every function from `handle`; false, with the names that are
  // missing in `*missing` (comma-separated), when one is not there.
  bool Bind(void* handle, std::string* missing);
  // Binds from the instance of the library at `path` that this process has
  // already loaded (a module loaded it); false when none is loaded.
  bool BindLoaded(const std::string& path, std::string* missing);

  // The call log lines of one camera (null: everything).
  std::vector<std::string> CallLines(const char* camera) const;
  // A state value by name (QvSimGetState), -1 when unknown.
  int State(const char* camera, const char* name) const;
  // The text the camera was opened with (null: the last one).
  std::string OpenTextOf(const char* camera) const;
};

}  // namespace qv::test
