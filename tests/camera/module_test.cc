// The camera as the host drives it: the built module loaded with the host's
// loader, the simulated SDK next to it. Every case runs in its own process
// (one CTest entry per case), because the module pins itself and keeps its
// SDK binding for the life of the process.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/module_loader.h"
#include "interface/host_core.h"
#include "interface/mm_device.h"
#include "interface/sdk_vocabulary.h"
#include "tests/support/built_module.h"
#include "tests/support/recording_host.h"
#include "tests/support/wait.h"

namespace {

using qv::test::Change;
using qv::test::RecordingHost;

// Polls until done() or the limit (scaled for the sanitizers); true when done.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  return qv::test::WaitUntil(done, static_cast<double>(limit.count()));
}

// The width of the last image pushed, 0 before any.
unsigned LastWidth(const RecordingHost& host) {
  const std::vector<qv::test::Push> pushes = host.Pushes();
  return pushes.empty() ? 0 : pushes.back().width;
}

class ModuleTest : public ::testing::Test, protected qv::test::BuiltModule {
 protected:
  void SetUp() override { Load(); }
  MM::Camera* Create(const std::string& name) {
    auto* camera = static_cast<MM::Camera*>(loader->exports().createDevice(name.c_str()));
    camera->SetCallback(&host);
    return camera;
  }
  RecordingHost host;
};

TEST_F(ModuleTest, TwoDevicesShareOneOpenCameraAndTheOpenTextNamesTheSettingsFile) {
  MM::Camera* first = Create(devices[0].name);
  MM::Camera* second = Create(devices[0].name);
  ASSERT_EQ(first->Initialize(), 0);
  ASSERT_EQ(second->Initialize(), 0);
  EXPECT_EQ(sim.OpenCount(), 1);

  char model[HostStringLimit] = {};
  ASSERT_EQ(first->ReadProperty("Model", model), 0);
  char text[1024] = {};
  sim.OpenText(nullptr, text, sizeof text);
  const std::string home = getpwuid(getuid())->pw_dir;
  const std::string openText = text;
  EXPECT_EQ(openText.substr(0, 1), "@");
  const std::string tail = ";ini=" + home + "/.mmgr/" + model + ".ini";
  ASSERT_GE(openText.size(), tail.size());
  EXPECT_EQ(openText.substr(openText.size() - tail.size()), tail) << openText;

  ASSERT_EQ(first->Shutdown(), 0);
  EXPECT_EQ(sim.CloseCount(), 0);
  EXPECT_EQ(second->CaptureImage(), 0);
  loader->exports().deleteDevice(second);  // destroyed without Shutdown
  EXPECT_EQ(sim.CloseCount(), 1);
  loader->exports().deleteDevice(first);
}

TEST_F(ModuleTest, SnapAndSequenceDeliverImages) {
  MM::Camera* camera = Create(devices[0].name);
  ASSERT_EQ(camera->Initialize(), 0);
  ASSERT_EQ(camera->CaptureImage(), 0);
  EXPECT_GT(camera->ImageWidth(), 0u);
  EXPECT_NE(camera->ImagePixels(), nullptr);
  ASSERT_EQ(camera->StartSequence(3, 0.0, true), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (camera->IsSequenceRunning() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(camera->StopSequence(), 0);
  EXPECT_EQ(host.PushCount(), 3u);
  loader->exports().deleteDevice(camera);
}

// A region change restarts the stream while the sequence runs; the restart
// keeps the sequence's free-running mode, so frames keep coming in the new
// geometry instead of the sequence starving while it reports that it runs.
TEST_F(ModuleTest, RegionChangesDuringASequenceKeepFramesComing) {
  MM::Camera* camera = Create(devices[0].name);
  ASSERT_EQ(camera->Initialize(), 0);
  const unsigned fullWidth = camera->ImageWidth();
  ASSERT_EQ(camera->StartContinuousSequence(0.0), 0);
  ASSERT_TRUE(Eventually([&] { return host.PushCount() >= 2; }, std::chrono::seconds(10)));
  ASSERT_EQ(camera->SetRegion(0, 0, 64, 64), 0);
  EXPECT_TRUE(Eventually([&] { return LastWidth(host) == 64; }, std::chrono::seconds(10)))
      << "no frame in the new geometry";
  ASSERT_EQ(camera->ClearRegion(), 0);
  EXPECT_TRUE(Eventually([&] { return LastWidth(host) == fullWidth; }, std::chrono::seconds(10)));
  EXPECT_TRUE(camera->IsSequenceRunning());
  EXPECT_EQ(camera->StopSequence(), 0);
  loader->exports().deleteDevice(camera);
}

// An SDK that cannot say its output size: the frame buffer reads 0 x 0 and
// captures fail with a code; nothing is pulled into an unfitted array.
TEST_F(ModuleTest, CapturesFailWithACodeWhileTheSdkCannotSayItsOutputSize) {
  MM::Camera* camera = Create(devices[0].name);
  ASSERT_EQ(camera->Initialize(), 0);
  sim.SetFault(nullptr, "GetOutputSize", -1, -1);
  ASSERT_EQ(camera->ClearRegion(), 0);  // a restart refits the frame buffer
  EXPECT_EQ(camera->ImageWidth(), 0u);
  EXPECT_EQ(camera->ImageHeight(), 0u);
  EXPECT_EQ(camera->CaptureImage(), 1);
  ASSERT_EQ(camera->StartSequence(3, 0.0, true), 0);
  EXPECT_TRUE(Eventually([&] { return !camera->IsSequenceRunning(); }, std::chrono::seconds(10)));
  EXPECT_EQ(host.PushCount(), 0u);

  sim.ClearFaults();
  ASSERT_EQ(camera->ClearRegion(), 0);
  EXPECT_GT(camera->ImageWidth(), 0u);
  EXPECT_EQ(camera->CaptureImage(), 0);
  loader->exports().deleteDevice(camera);
}

// Two devices on one SDK camera: each is woken by the frames it asked for,
// whichever of them started the stream last.
TEST_F(ModuleTest, TwoDevicesSharingOneSdkCameraBothSnapAndRunSequences) {
  MM::Camera* first = Create(devices[0].name);
  MM::Camera* second = Create(devices[0].name);
  ASSERT_EQ(first->Initialize(), 0);
  ASSERT_EQ(second->Initialize(), 0);  // the stream's events now name the second
  // A snap nobody wakes still takes its frame, but only at its time limit,
  // four seconds past the exposure: any quicker answer was woken.
  constexpr auto kUnwokenSnap = std::chrono::seconds(4);
  for (MM::Camera* camera : {first, second}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(camera->CaptureImage(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kUnwokenSnap);
    ASSERT_EQ(camera->StartSequence(5, 0.0, true), 0);
    EXPECT_TRUE(Eventually([&] { return !camera->IsSequenceRunning(); }, std::chrono::seconds(10)));
    EXPECT_EQ(camera->StopSequence(), 0);
    EXPECT_EQ(host.PushCount(camera), 5u);
  }
  loader->exports().deleteDevice(second);
  EXPECT_EQ(first->CaptureImage(), 0);  // the events were handed back to the first
  loader->exports().deleteDevice(first);
}

// The SDK's exposure event reaches the host on a thread of the module, so a
// host that restarts the stream from inside the notification (a "Binning"
// write) does not make the SDK stop its stream from inside its own callback.
TEST_F(ModuleTest, AHostThatWritesBinningFromAnSdkEventNotificationKeepsWorking) {
  MM::Camera* camera = Create(devices[0].name);
  ASSERT_EQ(camera->Initialize(), 0);
  std::atomic<int> writes{0};
  host.ReactToChange([&](const Change& change) {
    if (change.name == "Gain" && writes.fetch_add(1) == 0) {
      const_cast<MM::Device*>(change.device)->WriteProperty("Binning", "2");
    }
  });
  auto fireEvent = sim.FireEvent;
  ASSERT_EQ(fireEvent(nullptr, qv::sdk::Event::Exposure), 0);
  ASSERT_TRUE(Eventually([&] { return camera->BinFactor() == 2; }, std::chrono::seconds(10)));
  host.ReactToChange(nullptr);
  EXPECT_EQ(camera->CaptureImage(), 0);
  loader->exports().deleteDevice(camera);
}

// A stop that wakes the sequence's waiting capture ends the run without a
// delivery: the previous image is not pushed again as a new one.
TEST_F(ModuleTest, AStopWhileWaitingForATriggerDeliversNothingMore) {
  MM::Camera* camera = Create("Quorvex M5 Cool");
  ASSERT_EQ(camera->Initialize(), 0);
  ASSERT_EQ(camera->WriteProperty("IO:Trigger Source", "GPIO0"), 0);
  ASSERT_EQ(camera->StartContinuousSequence(0.0), 0);
  auto pulse = sim.ExternalPulse;
  ASSERT_EQ(pulse(nullptr, 1), 1);
  ASSERT_TRUE(Eventually([&] { return host.PushCount() == 1; }, std::chrono::seconds(10)));
  ASSERT_EQ(pulse(nullptr, 1), 1);
  ASSERT_TRUE(Eventually([&] { return host.PushCount() == 2; }, std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the capture waits again
  EXPECT_EQ(camera->StopSequence(), 0);
  EXPECT_EQ(host.PushCount(), 2u);
  EXPECT_EQ(host.FinishCount(), 1u);
  loader->exports().deleteDevice(camera);
}

// Two devices initialising on two threads at once (the user database read
// for the settings path is not shared between them).
TEST_F(ModuleTest, DevicesInitialiseConcurrently) {
  MM::Camera* first = Create(devices[0].name);
  MM::Camera* second = Create(devices.size() > 1 ? devices[1].name : devices[0].name);
  int results[2] = {-1, -1};
  std::thread other([&] { results[1] = second->Initialize(); });
  results[0] = first->Initialize();
  other.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  loader->exports().deleteDevice(first);
  loader->exports().deleteDevice(second);
}

// ---- regions on flipped and rotated images ----------------------------------

// Small noiseless cameras of every model: two frames with the same settings
// differ only in the bar and the frame counter.
const char* const kSmallNoiselessCameras = R"({"noise": false, "cameras": [
  {"model": "Quorvex M5 Cool", "modelOverrides": {"resolutions": [[320, 240]]}},
  {"model": "Quorvex C8 ISP", "modelOverrides": {"resolutions": [[320, 240]]}},
  {"model": "Quorvex G3 GigE", "modelOverrides": {"resolutions": [[320, 240]]}},
  {"model": "Quorvex C4 HDR", "modelOverrides": {"resolutions": [[320, 240]]}}
]})";

// One delivered image, copied out of the camera.
struct Image {
  unsigned width = 0, height = 0, bytesPerPixel = 0;
  std::vector<unsigned char> bytes;
  const unsigned char* At(unsigned x, unsigned y) const {
    return bytes.data() + (static_cast<size_t>(y) * width + x) * bytesPerPixel;
  }
  bool SamePixel(unsigned x, unsigned y, const Image& other, unsigned ox, unsigned oy) const {
    return std::memcmp(At(x, y), other.At(ox, oy), bytesPerPixel) == 0;
  }
  // The moving bar: a column of one bright value from below the counter rows down.
  bool IsBar(unsigned x) const {
    for (unsigned y = kCounterRows + 1; y < height; ++y)
      if (!SamePixel(x, y, *this, x, kCounterRows)) return false;
    return *std::max_element(At(x, kCounterRows), At(x, kCounterRows) + bytesPerPixel) >= 128;
  }
  static constexpr unsigned kCounterRows = 2;  // the frame number's cells
};

Image Snap(MM::Camera* camera) {
  Image image;
  EXPECT_EQ(camera->CaptureImage(), 0);
  image.width = camera->ImageWidth();
  image.height = camera->ImageHeight();
  image.bytesPerPixel = camera->ImageBytesPerPixel();
  const unsigned char* pixels = camera->ImagePixels();
  if (pixels != nullptr)
    image.bytes.assign(pixels, pixels + size_t{image.width} * image.height * image.bytesPerPixel);
  return image;
}

class RegionGeometry : public ModuleTest {
 protected:
  void SetUp() override {
    setenv("QUORVEX_SIM_CONFIG", kSmallNoiselessCameras, 1);
    ModuleTest::SetUp();
  }
};

// A region is given in the image as flipped, before the rotation turns it.
// Its frame holds exactly the pixels of that rectangle of the full frame taken
// with the same flips and rotation (the rectangle turned with the frame), on
// every model; it reads back as written, and writing it back moves nothing.
TEST_F(RegionGeometry, ARegionIsTheSameRectangleOfTheFullFrameOnEveryFlipAndRotation) {
  constexpr unsigned kWidth = 320, kHeight = 240;
  constexpr unsigned x = 40, y = 24, w = 96, h = 64;  // off-centre: a mirror shows
  ASSERT_EQ(devices.size(), 4u);
  auto state = sim.GetState;
  for (const auto& device : devices) {
    MM::Camera* camera = Create(device.name);
    ASSERT_EQ(camera->Initialize(), 0) << device.name;
    for (int rotation : {0, 90, 180, 270})
      for (bool hflip : {false, true})
        for (bool vflip : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << device.name << ", rotation " << rotation
                       << (hflip ? ", horizontal flip" : "") << (vflip ? ", vertical flip" : ""));
          ASSERT_EQ(camera->WriteProperty("Rotate", std::to_string(rotation).c_str()), 0);
          ASSERT_EQ(camera->WriteProperty("FlipHorizontal", hflip ? "ON" : "OFF"), 0);
          ASSERT_EQ(camera->WriteProperty("FlipVertical", vflip ? "ON" : "OFF"), 0);
          ASSERT_EQ(camera->ClearRegion(), 0);
          const Image full = Snap(camera);
          ASSERT_EQ(camera->SetRegion(x, y, w, h), 0);
          const Image region = Snap(camera);

          unsigned ox = x, oy = y;  // where the region lies in the full frame
          switch (rotation) {
            case 90:
              ox = kHeight - y - h;
              oy = x;
              break;
            case 180:
              ox = kWidth - x - w;
              oy = kHeight - y - h;
              break;
            case 270:
              ox = y;
              oy = kWidth - x - w;
              break;
          }
          const bool quarter = rotation % 180 != 0;
          ASSERT_EQ(region.width, quarter ? h : w);
          ASSERT_EQ(region.height, quarter ? w : h);
          ASSERT_LE(ox + region.width, full.width);
          ASSERT_LE(oy + region.height, full.height);
          unsigned compared = 0, differing = 0;
          for (unsigned v = Image::kCounterRows; v < region.height; ++v)
            for (unsigned u = 0; u < region.width; ++u) {
              if (oy + v < Image::kCounterRows || region.IsBar(u) || full.IsBar(ox + u)) continue;
              ++compared;
              if (!region.SamePixel(u, v, full, ox + u, oy + v) && ++differing <= 3)
                ADD_FAILURE() << "region pixel " << u << "," << v
                              << " differs from full-frame pixel " << ox + u << "," << oy + v;
            }
          EXPECT_EQ(differing, 0u);
          EXPECT_GT(compared, region.width * region.height * 3 / 4);

          unsigned rx = 0, ry = 0, rw = 0, rh = 0;
          ASSERT_EQ(camera->GetRegion(rx, ry, rw, rh), 0);
          EXPECT_EQ(std::vector<unsigned>({rx, ry, rw, rh}), std::vector<unsigned>({x, y, w, h}));
          int sensorX = -1, sensorY = -1, again = -1;
          state(nullptr, "roiX", &sensorX);
          state(nullptr, "roiY", &sensorY);
          ASSERT_EQ(camera->SetRegion(rx, ry, rw, rh), 0);
          EXPECT_TRUE(state(nullptr, "roiX", &again) == 0 && again == sensorX);
          EXPECT_TRUE(state(nullptr, "roiY", &again) == 0 && again == sensorY);
        }
    loader->exports().deleteDevice(camera);
  }
}

}  // namespace
