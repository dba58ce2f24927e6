// The property feed on a live camera of the built module and simulator:
// following the module's notifications must not make notifications of its
// own without end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "host/core/module_loader.h"
#include "host/live/live_camera.h"
#include "host/live/property_feed.h"

namespace qv::host::live {
namespace {

// Reading "Exposure" makes the module announce the exposure: a feed that
// re-read it for every announcement kept a core busy and the host's event
// log growing by thousands of events a second, watched or not. Left alone,
// the camera reports a handful of changes a second (its status monitor).
TEST(PropertyFeedTest, FollowingTheModulesNotificationsSettles) {
  setenv("QUORVEX_SIM_CONFIG", R"({"noise": false})", 0);
  LiveOptions options;
  options.adapterDir = BuiltAdapterDir();
  options.device = "Quorvex G3 GigE";
  ToolError error;
  std::unique_ptr<LiveCamera> camera = LiveCamera::Open(options, &error);
  ASSERT_NE(camera, nullptr) << error.message;
  std::string why;
  ASSERT_TRUE(camera->Start(&why)) << why;
  PropertyFeed feed(*camera);
  feed.Start();
  // A change of the exposure is followed once more, and then settles too.
  ASSERT_TRUE(feed.ChangeBy("viewer", [&] { return camera->Write("Exposure", "12"); }).ok());

  EventLog& events = camera->core().events();
  const uint64_t before = events.NextIndex();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(events.NextIndex() - before, 40u);
}

}  // namespace
}  // namespace qv::host::live
