// The built module as a host loads it: the simulated SDK loaded first from
// the build's adapter directory (so a fixture can configure it before the
// module enumerates its cameras), then the module with the host's loader and
// its SDK binding made (the device list read). The simulator's control
// functions (sim/sim_control.h) are bound in `sim`. A fixture derives from it
// and calls Load in SetUp.
//
// One process per test: the module pins itself and keeps its SDK binding.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/core/module_loader.h"
#include "tests/support/sim_control.h"

namespace qv::test {

class BuiltModule {
 protected:
  // `simConfig`: the simulator's configuration (QvSimConfigure); empty, the
  // environment's, which is the noiseless picture unless a test set another.
  void Load(const std::string& simConfig = "") {
    // These tests check the module, and a noiseless frame is made fast
    // enough for a snap's deadline in the sanitizer builds.
    setenv("QUORVEX_SIM_CONFIG", R"({"noise": false})", 0);
    const std::string dir = host::BuiltAdapterDir();
    // The module's own dlopen of the same file hands back this instance.
    void* simHandle = dlopen((dir + "/libQuorvex.so").c_str(), RTLD_NOW);
    ASSERT_NE(simHandle, nullptr) << dlerror();
    std::string missing;
    ASSERT_TRUE(sim.Bind(simHandle, &missing)) << "the simulated SDK lacks " << missing;
    if (!simConfig.empty()) {
      ASSERT_EQ(sim.Configure(simConfig.c_str()), 0) << simConfig;
    }
    std::string error;
    loader = host::ModuleLoader::Open(host::ModulePathIn(dir), &error);
    ASSERT_NE(loader, nullptr) << error;
    devices = loader->ListDevices();
    ASSERT_FALSE(devices.empty());
  }

  std::unique_ptr<host::ModuleLoader> loader;
  std::vector<host::OfferedDevice> devices;
  SimControl sim;
};

}  // namespace qv::test
