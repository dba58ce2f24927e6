// Fault switches and the call log.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

class FaultTest : public SimCameraTest {};

TEST_F(FaultTest, SwitchesMatchOperationSelectorAndCount) {
  constexpr int kStatus = -7;
  // The selector is the option argument, so only PixelFormat reads fail and Binning reads still
  // succeed.
  ASSERT_EQ(Sim().SetFault("t-1", "GetOption:26", kStatus, -1), 0);
  int v = 0;
  EXPECT_EQ(cam->GetOption(sdk::Option::PixelFormat, &v), kStatus);
  EXPECT_GE(cam->GetOption(sdk::Option::Binning, &v), 0);  // other options untouched
  // A null camera id is given here, and the switch still fires for the fixture's camera.
  ASSERT_EQ(Sim().SetFault(nullptr, "SetExposureTime", kStatus, 2), 0);
  EXPECT_EQ(cam->SetExposureTime(5000), kStatus);
  EXPECT_EQ(cam->SetExposureTime(5000), kStatus);
  EXPECT_GE(cam->SetExposureTime(5000), 0);  // two calls, then the switch is off
  // The selector is the request code: the call log below shows SetTriggerSource logged as
  // IoControl(0,14,5), so the Get request passes.
  ASSERT_EQ(Sim().SetFault("t-1", "IoControl:14", kStatus, -1), 0);
  EXPECT_EQ(
      cam->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Software, nullptr),
      kStatus);
  EXPECT_GE(cam->IoControl(0, sdk::IoRequest::GetTriggerSource, 0, &v), 0);
  ASSERT_EQ(Sim().SetFault("t-1", "QueryCapability:issupportgain", 0, -1), 0);
  EXPECT_EQ(cam->QueryCapability("issupportgain"), 0);
  // For a call that returns a pointer, the switch makes it return null, and the count of 1 limits
  // that to the next call only.
  ASSERT_EQ(Sim().SetFault("t-1", "GetModelRecord", 0, 1), 0);
  EXPECT_EQ(cam->GetModelRecord(), nullptr);
  EXPECT_NE(cam->GetModelRecord(), nullptr);
  ASSERT_EQ(Sim().SetFault("t-1", "GetOption:26", 0, 0), 0);  // times 0 clears
  EXPECT_GE(cam->GetOption(sdk::Option::PixelFormat, &v), 0);
  Sim().ClearFaults();
  EXPECT_NE(cam->QueryCapability("issupportgain"), 0);
}

TEST_F(FaultTest, PullFramePendingSwitchAndConfiguredFaults) {
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The buffer below is sized for the full 2448 x 2048 output at 8 bits, although the pull returns
  // PullPending before filling it.
  ASSERT_EQ(Sim().SetFault("t-1", "PullFrame", sdk::Status::PullPending, -1), 0);
  std::vector<unsigned char> frame(2448 * 2048);
  EXPECT_EQ(cam->PullFrame(0, frame.data(), 8, -1, nullptr), sdk::Status::PullPending);
  cam->StopStreaming(0);
  // The fixture's camera is closed first, because Configure replaces the set of simulated cameras.
  CloseCamera();
  // Faults in the configuration belong to their camera.
  ASSERT_EQ(Sim().Configure(R"({"cameras": [{"id": "f-1", "faults": {"GetNamedValue:GainMode": -3}},
                                           {"id": "f-2", "model": "Quorvex C4 HDR"}]})"),
            0);
  // Faults from the configuration's "faults" map use the same operation:selector keys, so only f-1
  // fails GainMode reads, with status -3.
  SdkCamera* a = Sim().open(OpenTextFor("f-1").c_str());
  SdkCamera* b = Sim().open(OpenTextFor("f-2").c_str());
  ASSERT_TRUE(a && b);
  int v = 0;
  EXPECT_EQ(a->GetNamedValue("GainMode", &v), -3);
  EXPECT_GE(b->GetNamedValue("GainMode", &v), 0);
  a->Close();
  b->Close();
  // The switch has an empty camera id and a count of 1, so the next open fails and returns null.
  ASSERT_EQ(Sim().SetFault("", "DllOpen", -1, 1), 0);
  EXPECT_EQ(Sim().open(OpenTextFor("f-1").c_str()), nullptr);
}

TEST_F(FaultTest, CallLogHasOneLinePerCallPerCamera) {
  // The log is cleared first, so it holds exactly the four calls below, one line each with its
  // arguments.
  Sim().ClearCallLog();
  cam->PutOption(sdk::Option::ByteOrder, 1);
  cam->IoControl(0, sdk::IoRequest::SetTriggerSource, sdk::TriggerSource::Software, nullptr);
  int v = 0;
  cam->GetNamedValue("FFCStatus", &v);
  cam->SetExposureTime(1234);
  char log[512];
  Sim().CallLog("t-1", log, sizeof log);
  EXPECT_STREQ(
      log, "PutOption(42,1)\nIoControl(0,14,5)\nGetNamedValue(FFCStatus)\nSetExposureTime(1234)\n");
  // CallCount counts the logged calls that match the given text, here part of a line; an unknown
  // camera id counts 0.
  EXPECT_EQ(Sim().CallCount("t-1", "PutOption(42,"), 1);
  EXPECT_EQ(Sim().CallCount("other", "PutOption"), 0);
  unsigned entries = 0;
  (void)entries;
  SdkDeviceEntry records[MaxCameras];
  Sim().enumCamera(records);
  // Enumeration is not tied to a camera, so it is counted with a null id.
  EXPECT_EQ(Sim().CallCount(nullptr, "DllEnumCamera()"), 1);
  // State inspection reads without logging.
  auto getState = Sim().GetState;
  ASSERT_NE(getState, nullptr);
  int exposure = 0;
  ASSERT_EQ(getState("t-1", "exposureUs", &exposure), 0);
  EXPECT_EQ(exposure, 1234);
  EXPECT_EQ(getState("t-1", "noSuchSetting", &exposure), -1);
  EXPECT_EQ(Sim().CallCount("t-1", "GetExposureTime"), 0);
}

}  // namespace
}  // namespace simtest
