// The open SDK cameras shared between devices: who joins, who is the last
// user and must close, and who takes the stream over when its owner leaves.
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera.h"
#include "camera/open_sdk_cameras.h"

namespace qv {

namespace {

class OpenSdkCamerasTest : public ::testing::Test {
 protected:
  // Distinct, never dereferenced SDK camera addresses.
  SdkCamera* Sdk(int n) { return reinterpret_cast<SdkCamera*>(&sdkCameras[n]); }
  long sdkCameras[3] = {};
  // The users: devices that are never initialised.
  const module::SdkLibrary noLibrary{};
  Camera first{"A", noLibrary}, second{"B", noLibrary};
  OpenSdkCameras table;
  Camera* heir = nullptr;
};

TEST_F(OpenSdkCamerasTest, LastUserIsToldToClose) {
  auto opened = table.Open("cam-0", Sdk(0), &first);
  auto joined = table.Join("cam-0", &second);
  ASSERT_EQ(joined, opened);
  EXPECT_EQ(table.Join("cam-1", &second), nullptr);

  EXPECT_FALSE(table.Leave(opened, &first, &heir));  // `second` still uses it
  EXPECT_TRUE(table.Leave(joined, &second, &heir));
  EXPECT_EQ(table.Join("cam-0", &second), nullptr);
  // A camera the table does not hold: the caller is its only user.
  auto alone = std::make_shared<SharedSdkCamera>(Sdk(1));
  alone->Join(&first);
  EXPECT_TRUE(table.Leave(alone, &first, &heir));
}

TEST_F(OpenSdkCamerasTest, LeaveFindsTheEntryByCamera) {
  auto b = table.Open("b", Sdk(1), &first);
  table.Open("a", Sdk(2), &first);
  EXPECT_TRUE(table.Leave(b, &first, &heir));
  EXPECT_EQ(table.Join("b", &second), nullptr);
  EXPECT_NE(table.Join("a", &second), nullptr);
  table.Clear();
  EXPECT_EQ(table.Join("a", &second), nullptr);
}

// Only the user whose stream start is in force hands the stream over.
TEST_F(OpenSdkCamerasTest, TheOwnerLeavingNamesTheNextUser) {
  auto shared = table.Open("cam-0", Sdk(0), &first);
  table.Join("cam-0", &second);
  shared->StreamingStarted(&second);
  EXPECT_FALSE(table.Leave(shared, &first, &heir));
  EXPECT_EQ(heir, nullptr);  // not the owner: the stream runs on

  table.Join("cam-0", &first);
  EXPECT_FALSE(table.Leave(shared, &second, &heir));
  EXPECT_EQ(heir, &first);
}

}  // namespace

}  // namespace qv
