// The host library in-process with the real module: a session drives a
// camera through its life and leaves nothing running.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "host/core/device_session.h"
#include "host/core/host_core_impl.h"
#include "host/core/module_loader.h"
#include "tests/host/e2e_fixture.h"

namespace qv::host::e2e {
namespace {

using std::chrono::milliseconds;

// Opens the first device the module offers, labelled Cam1, into a session whose frames and events
// go to `core`; ListDevices() must offer at least one device.
class SessionTest : public InProcessModuleTest {
 protected:
  void SetUp() override {
    InProcessModuleTest::SetUp();
    // When the base setup skipped or failed, no session is opened and the tests see none.
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    SessionOptions options;
    options.label = "Cam1";
    session = DeviceSession::Open(*module, module->ListDevices()[0].name, &core, options, &error);
    ASSERT_NE(session, nullptr) << error;
    ASSERT_NE(session->camera(), nullptr);
  }
  void TearDown() override {
    // The session goes before the base teardown runs, so the device is closed while the base
    // fixture's state is still in place.
    session.reset();
    InProcessModuleTest::TearDown();
  }

  HostCoreImpl core{ImageBufferLimits{4, 0}};
  std::unique_ptr<DeviceSession> session;
};

TEST_F(SessionTest, SequenceFramesArriveWithTheCameraTagAndTheEndIsSignalled) {
  // Initialize replaces the label the host gave with the model name.
  char label[HostStringLimit] = {};
  // Read after Initialize, so the tag check below expects the model name, not "Cam1".
  session->device()->GetLabel(label);
  ASSERT_EQ(session->camera()->StartSequence(3, 0.0, true), 0);
  ImageFrame frame;
  int frames = 0;
  PopResult result;
  // Each Pop waits up to 10 s; for a 3-frame sequence the loop should end on Ended after three
  // frames, not on a timeout.
  while ((result = core.images().Pop(&frame, milliseconds(10000))) == PopResult::Frame) {
    EXPECT_NE(frame.metadata.find(std::string("Camera\n_\n1\n") + label), std::string::npos)
        << frame.metadata;
    EXPECT_EQ(frame.pixels.size(), size_t{frame.width} * frame.height * frame.bytesPerPixel);
    ++frames;
  }
  EXPECT_EQ(result, PopResult::Ended);
  EXPECT_EQ(frames, 3);
  bool exiting = false;
  // Scans every event since the start for the sequence thread's closing log line.
  for (const HostEvent& e : core.events().Since(0)) {
    exiting |= e.kind == EventKind::Log && e.value == "Sequence thread exiting";
  }
  EXPECT_TRUE(exiting);
}

TEST_F(SessionTest, ClosingTheSessionStopsARunningSequence) {
  ASSERT_EQ(session->camera()->StartContinuousSequence(0.0), 0);
  ImageFrame frame;
  ASSERT_EQ(core.images().Pop(&frame, milliseconds(10000)), PopResult::Frame);
  session.reset();  // stops the sequence, shuts down, deletes
  EXPECT_TRUE(core.images().AcquisitionEnded());
  const uint64_t accepted = core.images().Stats().accepted;
  // An unchanged accepted count after 300 ms shows that no frame arrived once the session was
  // closed.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(core.images().Stats().accepted, accepted);
}

}  // namespace
}  // namespace qv::host::e2e
