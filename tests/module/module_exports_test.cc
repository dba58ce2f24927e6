// The contracts of the nine exports, on the built module with the simulated
// SDK offering two cameras.
#include <cstring>

#include "interface/mm_device.h"
#include "tests/module/module_fixture.h"

namespace {

constexpr char LongName[] = "Quorvex Camera 0042";  // 19 characters
constexpr char Vendor[] = "Quorvex Imaging";

// Loads the module next to the simulated SDK and runs `body` with its exports.
int WithModule(const std::function<void(const qv::host::ModuleExports&)>& body) {
  // The simulator lists LongName first and "Cam B" second, which the index checks below rely on:
  // index 0 is the long name and index 1 is "Cam B".
  return RunNextToSim(
      SIM_SDK, std::string(LongName) + ",Cam B",
      [&](const ScratchDir&, qv::host::ModuleLoader& module) { body(module.exports()); });
}

// Before initializeModuleData no device is listed and getDeviceName leaves the buffer as it was.
// Calling initializeModuleData a second time must not add the cameras again, so the count stays at
// 2. The two version numbers do not depend on state.
TEST(ModuleExports, ListNothingBeforeInitialisationAndVersionsInEveryState) {
  EXPECT_EQ(WithModule([](const qv::host::ModuleExports& m) {
              char buffer[HostStringLimit] = "untouched";
              EXPECT_EQ(m.getModuleVersion(), 10);
              EXPECT_EQ(m.getDeviceInterfaceVersion(), 73);
              EXPECT_EQ(m.getNumberOfDevices(), 0u);
              EXPECT_FALSE(m.getDeviceName(0, buffer, sizeof buffer));
              EXPECT_STREQ(buffer, "untouched");
              m.initializeModuleData();
              EXPECT_EQ(m.getNumberOfDevices(), 2u);
              m.initializeModuleData();
              EXPECT_EQ(m.getNumberOfDevices(), 2u);
              EXPECT_EQ(m.getModuleVersion(), 10);
              EXPECT_EQ(m.getDeviceInterfaceVersion(), 73);
            }),
            0);
}

// getDeviceName refuses a buffer without room for the terminator and writes nothing, rather than
// cutting the name short. Index 2 is one past the last camera.
TEST(ModuleExports, DeviceNameNeedsRoomForItsTerminator) {
  EXPECT_EQ(WithModule([](const qv::host::ModuleExports& m) {
              m.initializeModuleData();
              const unsigned length = std::strlen(LongName);
              char buffer[HostStringLimit] = "untouched";
              EXPECT_FALSE(m.getDeviceName(0, buffer, length));
              EXPECT_FALSE(m.getDeviceName(0, buffer, 0));
              EXPECT_STREQ(buffer, "untouched");
              EXPECT_TRUE(m.getDeviceName(0, buffer, length + 1));
              EXPECT_STREQ(buffer, LongName);
              EXPECT_TRUE(m.getDeviceName(1, buffer, sizeof buffer));
              EXPECT_STREQ(buffer, "Cam B");
              EXPECT_FALSE(m.getDeviceName(2, buffer, sizeof buffer));
              EXPECT_FALSE(m.getDeviceName(0, nullptr, sizeof buffer));
            }),
            0);
}

// Description lookups truncate instead of failing. A size of 5 gives the four characters "Quor"
// plus a terminator, and a size of strlen(Vendor) drops the last character.
TEST(ModuleExports, TypeAndDescriptionByName) {
  EXPECT_EQ(WithModule([](const qv::host::ModuleExports& m) {
              m.initializeModuleData();
              int type = -1;
              EXPECT_TRUE(m.getDeviceType("Cam B", &type));
              EXPECT_EQ(type, 2);
              EXPECT_FALSE(m.getDeviceType("cam b", &type));  // names are case-sensitive
              EXPECT_EQ(type, 0);

              char buffer[HostStringLimit];
              EXPECT_TRUE(m.getDeviceDescription("Cam B", buffer, sizeof buffer));
              EXPECT_STREQ(buffer, Vendor);
              EXPECT_TRUE(m.getDeviceDescription("Cam B", buffer, 5));
              EXPECT_STREQ(buffer, "Quor");
              EXPECT_TRUE(m.getDeviceDescription("Cam B", buffer, std::strlen(Vendor)));
              EXPECT_EQ(std::string(buffer), std::string(Vendor, std::strlen(Vendor) - 1));
              EXPECT_FALSE(m.getDeviceDescription("Cam C", buffer, sizeof buffer));
            }),
            0);
}

// Null pointers and a zero-length buffer are refused and nothing is written.
TEST(ModuleExports, NullArgumentsAreRefusedWithoutWriting) {
  EXPECT_EQ(WithModule([](const qv::host::ModuleExports& m) {
              m.initializeModuleData();
              int type = -1;
              EXPECT_FALSE(m.getDeviceType(nullptr, &type));
              EXPECT_EQ(type, -1);
              EXPECT_FALSE(m.getDeviceType("Cam B", nullptr));
              char buffer[8] = "keep";
              EXPECT_FALSE(m.getDeviceDescription(nullptr, buffer, sizeof buffer));
              EXPECT_FALSE(m.getDeviceDescription("Cam B", nullptr, sizeof buffer));
              EXPECT_FALSE(m.getDeviceDescription("Cam B", buffer, 0));
              EXPECT_STREQ(buffer, "keep");
            }),
            0);
}

// createDevice gives a device of type 2 even for a name that was never registered. A null name
// gives null, and deleteDevice(nullptr) must return without harm.
TEST(ModuleExports, CreatesACameraForAnyNameAndDeletesIt) {
  EXPECT_EQ(WithModule([](const qv::host::ModuleExports& m) {
              m.initializeModuleData();
              EXPECT_EQ(m.createDevice(nullptr), nullptr);
              m.deleteDevice(nullptr);
              for (const char* name : {"Cam B", "not registered"}) {
                MM::Device* device = m.createDevice(name);
                ASSERT_NE(device, nullptr) << name;
                EXPECT_EQ(device->DeviceType(), 2);
                m.deleteDevice(device);
              }
            }),
            0);
}

}  // namespace
