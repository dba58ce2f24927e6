// The frame path allocates nothing: a steady PullFrame, logging included,
// makes no heap allocation on the pulling thread, and the stream thread
// makes frames with every image correction applied without allocating.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;
std::atomic<bool> countingEverywhere{false};  // every thread's
std::atomic<long> allocationsEverywhere{0};
}  // namespace

// The replacement pairs malloc with free itself; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (countingEverywhere.load(std::memory_order_relaxed)) ++allocationsEverywhere;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace simtest {
namespace {

class AllocationTest : public SimCameraTest {};

TEST_F(AllocationTest, SteadyPullsAllocateNothingWithOrWithoutTheCallLog) {
  for (const char* callLog : {"true", "false"}) {
    SCOPED_TRACE(callLog);
    CloseCamera();
    const std::string json = std::string(R"({"callLog": )") + callLog +
                             R"(, "cameras": [{"id": "a-1", "model": "Quorvex C8 ISP"}]})";
    ASSERT_EQ(Sim().Configure(json.c_str()), 0);
    cam = Sim().open(OpenTextFor("a-1").c_str());
    ASSERT_NE(cam, nullptr);
    Sim().ClearCallLog();
    ASSERT_GE(cam->SetResolutionIndex(2), 0);
    ASSERT_GE(cam->SetExposureTime(1000), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::FreeRunning), 0);
    ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    std::vector<unsigned char> frame(960 * 540 * 4);
    ASSERT_EQ(cam->PullFrame(2000, frame.data(), 32, -1, nullptr),
              0);  // warm-up: picture, log ring
    counting = true;
    allocations = 0;
    int pulled = 0;
    for (int i = 0; i < 10; ++i) pulled += cam->PullFrame(2000, frame.data(), 32, -1, nullptr) == 0;
    counting = false;
    EXPECT_EQ(pulled, 10);
    EXPECT_EQ(allocations, 0);
    cam->StopStreaming(0);
    const int logged = Sim().CallCount("a-1", "PullFrame(");
    EXPECT_EQ(logged, std::string(callLog) == "true" ? 11 : 0);
  }
}

// Stored corrections are made when a build ends; applying them (and the
// defect correction) allocates nothing per frame on any thread.
TEST_F(AllocationTest, CorrectedFramesAllocateNothing) {
  CloseCamera();
  ASSERT_EQ(Sim().Configure(
                R"({"callLog": false, "cameras": [{"id": "a-1", "model": "Quorvex M5 Cool"}]})"),
            0);
  cam = Sim().open(OpenTextFor("a-1").c_str());
  ASSERT_NE(cam, nullptr);
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(1000), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::Tec, 0), 0);  // a settled sensor: no noise cache rebuild
  ASSERT_EQ(Sim().SetTemperature("a-1", 250), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
  ASSERT_GE(cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  std::vector<uint16_t> frame(612 * 512);
  auto snap = [&] {
    return cam->TriggerFrames(1) >= 0 && cam->PullFrame(20000, frame.data(), 16, -1, nullptr) == 0;
  };
  for (const char* build : {"DFCInit", "FPNCInit", "FFCInit"})
    ASSERT_GE(cam->SetNamedValue(build, 2), 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(snap());  // the builds and the first corrected frame
  for (const char* enable : {"DFCEnable", "FPNCEnable", "FFCEnable"})
    ASSERT_GE(cam->SetNamedValue(enable, 1), 0);
  ASSERT_TRUE(snap());
  allocationsEverywhere = 0;
  countingEverywhere = true;
  int pulled = 0;
  for (int i = 0; i < 10; ++i) pulled += snap();
  countingEverywhere = false;
  EXPECT_EQ(pulled, 10);
  EXPECT_EQ(allocationsEverywhere.load(), 0);
  cam->StopStreaming(0);
}

}  // namespace
}  // namespace simtest
