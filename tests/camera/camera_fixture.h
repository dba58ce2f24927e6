// Cameras linked directly against the camera library, on the fake SDK
// (tests/support/fake_sdk.h) with a recording host core. The fake camera
// answers the plain getters with nothing (the camera keeps its pre-sets),
// does not echo I/O writes into I/O reads, finds a frame at every pull and reports the raw format 12 bits "GRBG" and
// a resolution ratio of 2.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "tests/support/fake_sdk.h"
#include "tests/support/recording_host.h"

namespace qv {

using test::Bit;
using test::FakeSdkCamera;

inline SdkModel MakeModel(uint64_t capabilities, uint32_t ioLines = 0) {
  return test::FakeModel({"Fake M1", capabilities, ioLines, 2, 2.5f, {64, 32}});
}

// The fake camera's behaviour these tests are written against.
inline void FocusedSdkValues(FakeSdkCamera::State& s) {
  s.answersReads = false;
  s.echoIoWrites = false;
  s.framesAlwaysReady = true;
  s.rawBits = 12;
  s.ratioNumerator = 2;
  s.ratioDenominator = 1;
}

class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk.displayName = "Cam A";
    sdk.model = MakeModel(Bit(SdkCapability::Monochrome) | Bit(SdkCapability::Cmos));
    sdk.Install("fake-");
  }
  void TearDown() override {
    cameras.clear();  // destroyed before the fake SDK cameras they use
    sdk.Uninstall();
  }

  // Prepares every newly opened camera with the focused values, then `extra`.
  void Prepare(std::function<void(FakeSdkCamera::State&)> extra) {
    sdk.prepare = [extra](FakeSdkCamera::State& s) {
      FocusedSdkValues(s);
      if (extra) extra(s);
    };
  }

  Camera& NewCamera(const char* name = "Cam A") {
    if (!sdk.prepare) Prepare(nullptr);
    cameras.push_back(std::make_unique<Camera>(name, sdk.library));
    cameras.back()->SetCallback(&host);
    return *cameras.back();
  }
  FakeSdkCamera& Sdk(size_t index = 0) { return sdk.Camera(index); }

  test::FakeSdk sdk;
  test::RecordingHost host;
  std::vector<std::unique_ptr<Camera>> cameras;
};

}  // namespace qv
