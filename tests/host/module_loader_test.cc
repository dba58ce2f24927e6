/*
 * Checks ModuleLoader::Open both ways. A path that cannot be bound returns null, with an error
 * naming the cause: no such file, a file that is not a library, or a library missing an export.
 * The built adapter binds, reports its versions and its path, and lists devices that each carry a
 * name.
 */
#include "host/core/module_loader.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::host {
namespace {

TEST(ModuleLoader, NamesTheCauseWhenItCannotBind) {
  const std::string notLibrary = ::testing::TempDir() + "/not_a_module.so";
  std::ofstream(notLibrary) << "plain text\n";
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"/nonexistent/libmmgr_dal_Quorvex.so",
       "module not found: /nonexistent/libmmgr_dal_Quorvex.so"},
      {notLibrary, "cannot load module " + notLibrary + ": "},
      {PARTIAL_MODULE_PATH,
       std::string("module ") + PARTIAL_MODULE_PATH + " lacks the export GetNumberOfDevices"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ModuleLoader::Open(c.path, &error), nullptr);
    // rfind at 0 is a starts-with test, so only the prefix is fixed and the loader's detail after
    // it may vary.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ModuleLoader, BindsTheQuorvexModule) {
  const std::string path = ModulePathIn(BuiltAdapterDir());
  std::string error;
  const auto module = ModuleLoader::Open(path, &error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(module->exports().getModuleVersion(), 10);
  EXPECT_EQ(module->exports().getDeviceInterfaceVersion(), 73);
  EXPECT_EQ(module->path(), path);
  for (const OfferedDevice& device : module->ListDevices()) EXPECT_FALSE(device.name.empty());
}

}  // namespace
}  // namespace qv::host
