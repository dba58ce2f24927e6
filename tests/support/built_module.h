// The built module as a host loads it: opened with the host's loader from
// the build's adapter directory, its SDK binding made (the device list read),
// and the simulated SDK it bound reachable through its control functions
// (sim/sim_control.h). A fixture derives from it and calls Load in SetUp.
//
// One process per test: the module pins itself and keeps its SDK binding.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"

namespace qv::test {

class BuiltModule {
 protected:
  void Load() {
    // The noiseless picture unless a test configures otherwise: these tests
    // check the module, and a noiseless frame is made fast enough for a snap's
    // deadline in the sanitizer builds.
    setenv("QUORVEX_SIM_CONFIG", R"({"noise": false})", 0);
    std::string error;
    loader = host::ModuleLoader::Open(host::ModulePathIn(host::BuiltAdapterDir()), &error);
    ASSERT_NE(loader, nullptr) << error;
    devices = loader->ListDevices();
    ASSERT_FALSE(devices.empty());
    sim = dlopen((host::BuiltAdapterDir() + "/libQuorvex.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sim, nullptr) << "the module should have loaded the simulated SDK";
  }
  // A control function of the simulator.
  template <class F>
  F Sim(const char* name) {
    return reinterpret_cast<F>(dlsym(sim, name));
  }

  std::unique_ptr<host::ModuleLoader> loader;
  std::vector<host::OfferedDevice> devices;
  void* sim = nullptr;
};

}  // namespace qv::test
