// What the camera relies on from an SDK camera, checked on the two that
// exist: the simulator's, and the fake the camera's own tests run on
// (tests/support/fake_sdk_camera.h), built on the simulator's record of the
// same model. Where they answer differently, one of them has drifted from
// the other, and the camera's tests prove less than they seem to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface/sdk_vocabulary.h"
#include "tests/sim/sim_fixture.h"
#include "tests/support/fake_sdk_camera.h"

namespace simtest {
namespace {

constexpr const char* kModel = "Quorvex M5 Cool";  // monochrome: 8 or 16 bits per pixel
constexpr const char* kId = "contract-1";
constexpr unsigned char kCanary = 0xA5;
constexpr size_t kCanaryBytes = 64;

// One SDK camera under test, opened on kModel.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual SdkCamera* Camera() = 0;
  // The geometry is set: the stream starts and one frame becomes ready.
  virtual void StreamOneFrame() = 0;
  // The state a factory reset restores is the present one.
  virtual void SettleFactoryState() = 0;
};

class SimulatorSubject final : public Subject {
 public:
  SimulatorSubject() {
    Sim().Reset();
    const std::string config = std::string(R"({"noise": false, "pacing": false, "cameras": [)") +
                               R"({"id": ")" + kId + R"(", "model": ")" + kModel + "\"}]}";
    EXPECT_EQ(Sim().Configure(config.c_str()), 0);
    camera = Sim().open(OpenTextFor(kId).c_str());
  }
  ~SimulatorSubject() override {
    if (camera != nullptr) camera->Close();
  }
  SdkCamera* Camera() override { return camera; }
  void StreamOneFrame() override {
    ASSERT_EQ(camera->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
    ASSERT_GE(camera->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                     nullptr, &events),
              0);
    ASSERT_EQ(camera->TriggerFrames(1), 0);
    ASSERT_TRUE(WaitFor([] { return Sim().ReadyFrames(kId) > 0; }));
  }
  void SettleFactoryState() override {}  // the simulator's factory state is its defaults

 private:
  SdkCamera* camera = nullptr;
  EventCounter events;
};

class FakeSubject final : public Subject {
 public:
  FakeSubject() {
    // The simulator's own record of the model, taken from a camera opened
    // for the purpose.
    SimulatorSubject source;
    if (source.Camera() != nullptr) model = *source.Camera()->GetModelRecord();
    fake = std::make_unique<qv::test::FakeSdkCamera>(&model);
  }
  SdkCamera* Camera() override { return fake.get(); }
  void StreamOneFrame() override {
    ASSERT_GE(fake->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback,
                                   nullptr, &events),
              0);
    ASSERT_EQ(fake->TriggerFrames(1), 0);
  }
  void SettleFactoryState() override { fake->SaveFactoryState(); }

 private:
  SdkModel model{};
  std::unique_ptr<qv::test::FakeSdkCamera> fake;
  EventCounter events;
};

enum class Kind { Simulator, Fake };

std::unique_ptr<Subject> Make(Kind kind) {
  if (kind == Kind::Simulator) return std::make_unique<SimulatorSubject>();
  return std::make_unique<FakeSubject>();
}

class SdkContract : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_NE(Sim().handle, nullptr);
    subject = Make(GetParam());
    camera = subject->Camera();
    ASSERT_NE(camera, nullptr);
  }

  std::unique_ptr<Subject> subject;
  SdkCamera* camera = nullptr;
};

// A geometry set through the SDK, in the order the camera sets it, and the
// frame it gives. The model's resolutions: 2448 x 2048, 1224 x 1024, 612 x 512.
struct Geometry {
  const char* what;
  unsigned resolutionIndex;
  unsigned region[4];  // x, y, width, height; width 0: none
  int binning;         // Option::Binning
  int rotation;        // Option::Rotation
  unsigned width, height;
};

const Geometry kGeometries[] = {
    {"full frame", 0, {0, 0, 0, 0}, 1, 0, 2448, 2048},
    {"second resolution", 1, {0, 0, 0, 0}, 1, 0, 1224, 1024},
    {"region", 0, {100, 200, 640, 480}, 1, 0, 640, 480},
    {"binned by two", 0, {0, 0, 0, 0}, 2, 0, 1224, 1024},
    {"binned by two, averaging", 0, {0, 0, 0, 0}, 2 | sdk::Binning::AverageBit, 0, 1224, 1024},
    {"region binned by two", 0, {100, 200, 640, 480}, 2, 0, 320, 240},
    {"turned a quarter", 0, {0, 0, 0, 0}, 1, 90, 2048, 2448},
    {"turned a half", 2, {0, 0, 0, 0}, 1, 180, 612, 512},
    {"region of the second resolution, binned and turned", 1, {64, 32, 640, 480}, 2, 270, 240, 320},
};

TEST_P(SdkContract, TheOutputSizeAndThePulledFrameFollowTheGeometry) {
  for (const Geometry& g : kGeometries) {
    SCOPED_TRACE(g.what);
    subject.reset();  // the simulator opens a camera id once at a time
    subject = Make(GetParam());
    camera = subject->Camera();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->SetResolutionIndex(g.resolutionIndex), 0);
    if (g.region[2] != 0) {
      ASSERT_EQ(camera->SetSensorRegion(g.region[0], g.region[1], g.region[2], g.region[3]), 0);
    }
    ASSERT_EQ(camera->PutOption(sdk::Option::Binning, g.binning), 0);
    ASSERT_EQ(camera->PutOption(sdk::Option::Rotation, g.rotation), 0);
    unsigned width = 0, height = 0;
    ASSERT_EQ(camera->GetOutputSize(&width, &height), 0);
    EXPECT_EQ(width, g.width);
    EXPECT_EQ(height, g.height);
    // A pull writes exactly the frame, 16 bits a pixel, and not a byte past it.
    ASSERT_NO_FATAL_FAILURE(subject->StreamOneFrame());
    const size_t frameBytes = static_cast<size_t>(g.width) * g.height * 2;
    std::vector<unsigned char> buffer(frameBytes + kCanaryBytes, kCanary);
    ASSERT_EQ(camera->PullFrame(2000, buffer.data(), 16, 0, nullptr), 0);
    for (size_t i = frameBytes; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], kCanary) << "written " << i - frameBytes << " bytes past the frame";
  }
}

TEST_P(SdkContract, TheRawDepthFollowsThePixelFormat) {
  const struct {
    unsigned format;  // sdk::Format, among the model's
    unsigned bits;
  } formats[] = {{sdk::Format::Raw8, 8}, {sdk::Format::Raw12, 12}, {sdk::Format::Raw16, 16}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.bits);
    ASSERT_EQ(camera->PutOption(sdk::Option::PixelFormat, static_cast<int>(f.format)), 0);
    unsigned fourCC = 0, bits = 0;
    ASSERT_EQ(camera->GetRawFormat(&fourCC, &bits), 0);
    EXPECT_EQ(bits, f.bits);
  }
}

TEST_P(SdkContract, AnIoWriteIsWhatTheMatchingReadAnswers) {
  constexpr unsigned kGpioLine = 2;  // a line that is both input and output
  constexpr int kDelayUs = 1500;
  ASSERT_EQ(camera->IoControl(kGpioLine, sdk::IoRequest::SetTriggerDelay, kDelayUs, nullptr), 0);
  int delay = -1;
  ASSERT_EQ(camera->IoControl(kGpioLine, sdk::IoRequest::GetTriggerDelay, 0, &delay), 0);
  EXPECT_EQ(delay, kDelayUs);
}

TEST_P(SdkContract, AFactoryResetRestoresWhatWasChanged) {
  subject->SettleFactoryState();
  unsigned before = 0;
  ASSERT_EQ(camera->GetExposureTime(&before), 0);
  ASSERT_EQ(camera->SetExposureTime(before * 2), 0);
  ASSERT_EQ(camera->PutOption(sdk::Option::FactorySettings, 0), 0);
  unsigned after = 0;
  ASSERT_EQ(camera->GetExposureTime(&after), 0);
  EXPECT_EQ(after, before);
}

TEST_P(SdkContract, AnOptionTheCameraLacksIsAnError) {
  constexpr unsigned kNoSuchOption = 0x7FFF;
  int value = 0;
  EXPECT_NE(camera->GetOption(kNoSuchOption, &value), 0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, SdkContract, ::testing::Values(Kind::Simulator, Kind::Fake),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Simulator ? "Simulator" : "Fake";
                         });

}  // namespace
}  // namespace simtest
