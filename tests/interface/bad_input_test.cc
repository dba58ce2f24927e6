// Bad input from a host on the by-position operations of the camera (positions
// 2 to 94), through the built module and the simulated SDK, on a camera before
// Initialize and on an initialised one: null texts and out buffers, 1 MiB texts
// and names, indices past the end, NaN and infinite numbers, negative counts,
// and number texts no property can hold. Every operation must return (a
// watchdog ends the process on a hang), answer a defined code, write at most
// HostStringLimit bytes into a host buffer and leave the camera usable.
//
// Each row names the operation's position and the answers allowed before and
// after Initialize (bool answers count as 0 and 1, void operations as 0; the
// row's own checks run inside its call).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/device_error.h"
#include "host/core/module_loader.h"
#include "interface/host_core.h"
#include "interface/mm_device.h"
#include "tests/support/built_module.h"
#include "tests/support/recording_host.h"
#include "tests/support/wait.h"
#include "tests/support/watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;
// NaN and infinity feed the number-taking operations.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 1 MiB of 'x', far longer than HostStringLimit, used as names, values and labels.
const std::string kHuge(1u << 20, 'x');

// Calls slot `slot` of the device's table as the host does (positions 85 to
// 94 have no declaration in the host's interface).
template <class R, class... A>
R CallSlot(MM::Device* device, int slot, A... args) {
  using Fn = R (*)(MM::Device*, A...);
  // The object's first word is read as its table of function pointers, and entry `slot` is called
  // with the device as first argument, matching the Itanium C++ ABI layout of virtual calls.
  void** table = *reinterpret_cast<void***>(device);
  return reinterpret_cast<Fn>(table[slot])(device, args...);
}

// A host buffer of exactly HostStringLimit bytes on the heap, so a write past
// it is an AddressSanitizer report; the text must end inside it.
class HostText {
 public:
  // The 0x7f fill lets Untouched detect any byte the module wrote, including a lone terminator.
  HostText() : bytes(HostStringLimit, '\x7f') {}
  char* data() { return bytes.data(); }
  std::string Text() const {
    // Without a terminator inside the buffer, the check fails and an empty text is returned, so
    // nothing reads past the buffer.
    const void* end = std::memchr(bytes.data(), '\0', bytes.size());
    EXPECT_NE(end, nullptr) << "no terminator inside the host buffer";
    return end == nullptr ? std::string() : std::string(bytes.data());
  }
  bool Untouched() const {
    for (char c : bytes) {
      if (c != '\x7f') return false;
    }
    return true;
  }

 private:
  std::vector<char> bytes;
};

// Accepts Ok and the codes in the framework's standard table; any other number fails the row.
bool IsDeviceCode(int code) {
  if (code == qv::DeviceError::Ok) return true;
  for (const qv::DeviceError::StandardText& entry : qv::DeviceError::kStandardTexts) {
    if (entry.code == code) return true;
  }
  return false;
}

struct Row {
  // The position only labels the row; the lambda decides which operation is called.
  int position;
  const char* what;
  std::function<int(MM::Camera&)> call;
  std::vector<int> before;  // answers allowed before Initialize
  std::vector<int> after;   // answers allowed after Initialize
};

// Answers for both states.
std::vector<int> Both(std::initializer_list<int> codes) { return codes; }

enum class State { Created, Initialised };

class BadInput : public ::testing::TestWithParam<State>, protected qv::test::BuiltModule {
 protected:
  // Pushed frames are read in full from the start, so even frames from the set-up's calls are
  // checked by AddressSanitizer.
  void SetUp() override {
    host.TouchPushedPixels(true);
    Load();
    // A failed Load leaves no devices list to index, so set-up stops here.
    if (HasFatalFailure()) return;
    camera = Create(devices.front().name);
    if (Initialised()) {
      ASSERT_EQ(camera->Initialize(), 0);
    }
  }
  // Each camera gets the host callback back, since rows set it to null. Every created camera,
  // including the extra models, is then stopped, shut down and deleted through the module's
  // export.
  void TearDown() override {
    Step("tear-down");
    for (MM::Camera* each : cameras) {
      each->SetCallback(&host);
      EXPECT_EQ(each->StopSequence(), 0);
      EXPECT_EQ(each->Shutdown(), 0);
      loader->exports().deleteDevice(each);
    }
  }

  bool Initialised() const { return GetParam() == State::Initialised; }

  MM::Camera* Create(const std::string& name) {
    MM::Device* device = loader->exports().createDevice(name.c_str());
    EXPECT_NE(device, nullptr);
    EXPECT_EQ(device->DeviceType(), CameraDeviceType);
    auto* created = static_cast<MM::Camera*>(device);
    created->SetCallback(&host);
    cameras.push_back(created);
    return created;
  }

  void Run(const std::vector<Row>& rows) { Run(*camera, rows); }
  // Each row arms its own watchdog step, and its answer must be both listed for the current state
  // and a code the framework knows.
  void Run(MM::Camera& target, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const std::string label = "position " + std::to_string(row.position) + ": " + row.what;
      SCOPED_TRACE(label);
      Step(label);
      const int answer = row.call(target);
      const std::vector<int>& allowed = Initialised() ? row.after : row.before;
      bool listed = false;
      for (int code : allowed) listed |= code == answer;
      EXPECT_TRUE(listed) << "answered " << answer;
      EXPECT_TRUE(IsDeviceCode(answer)) << "answered " << answer;
    }
    Step("after the rows");
    // Whatever came before, the camera still answers its basic queries.
    HostText name;
    if (target.PropertyCount() > 0) {
      EXPECT_TRUE(target.PropertyNameAt(0, name.data()));
    }
    EXPECT_FALSE(target.IsSequenceRunning());
  }

  // Waits until a started sequence ended by itself.
  bool Ends(MM::Camera& target) {
    // Polls every 5 ms, giving up after 20 s and answering whether the sequence stopped.
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (target.IsSequenceRunning() && Clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !target.IsSequenceRunning();
  }

  // The frame geometry is consistent and a snap still fills the buffer.
  void ExpectUsableFrame(MM::Camera& target) {
    // Before Initialize there is no frame to check.
    if (!Initialised()) return;
    // The product is formed in unsigned long so a large geometry does not wrap in 32 bits.
    EXPECT_EQ(static_cast<unsigned long>(target.ImageBufferSize()),
              static_cast<unsigned long>(target.ImageWidth()) * target.ImageHeight() *
                  target.ImageBytesPerPixel());
    // The region, when one is set, lies on the sensor of the selected
    // resolution ("<width> x <height>").
    HostText resolution;
    ASSERT_EQ(target.ReadProperty("Resolution", resolution.data()), 0);
    unsigned long sensorWidth = 0, sensorHeight = 0;
    // A resolution text such as "2048 x 1536" gives 2048 and 1536; anything else fails the case
    // here.
    ASSERT_EQ(std::sscanf(resolution.Text().c_str(), "%lu x %lu", &sensorWidth, &sensorHeight), 2);
    unsigned x = 0, y = 0, width = 0, height = 0;
    EXPECT_EQ(target.GetRegion(x, y, width, height), 0);
    if (width != 0 && height != 0) {
      // The sums are in unsigned long: x = UINT_MAX − 63 plus width 64 is 2^32, which would wrap
      // to 0 in unsigned and pass.
      EXPECT_LE(static_cast<unsigned long>(x) + width, sensorWidth);
      EXPECT_LE(static_cast<unsigned long>(y) + height, sensorHeight);
    }
    // The first snap after settings changed renders a new picture; in a
    // sanitizer build on a busy machine that alone can pass the module's
    // snap deadline. A usable camera snaps on the second try at the latest.
    int snapped = target.CaptureImage();
    if (snapped != 0 && qv::test::kSlowdown > 1) snapped = target.CaptureImage();
    EXPECT_EQ(snapped, 0);
    EXPECT_NE(target.ImagePixels(), nullptr);
  }

  // Each step must answer within a minute: a hang fails the case, it does
  // not stall the run. The first step is the set-up.
  void Step(std::string what) {
    // The previous guard is released before the next is armed, so only the current step's guard is
    // held.
    step.reset();
    step.emplace(qv::test::Watchdog::Instance().Arm(std::move(what), kStepSeconds));
  }
  static constexpr double kStepSeconds = 60;
  // The member initialiser arms the watchdog when the fixture is built, before SetUp runs, which
  // is what covers the set-up.
  std::optional<qv::test::Watchdog::Guard> step{
      qv::test::Watchdog::Instance().Arm("set-up", kStepSeconds)};
  // Reads every pushed frame whole: AddressSanitizer checks the array.
  qv::test::RecordingHost host;
  std::vector<MM::Camera*> cameras;
  MM::Camera* camera = nullptr;
};

// Bool answers become 0 and 1 so they fit the rows' lists of ints.
int Flag(bool value) { return value ? 1 : 0; }

TEST_P(BadInput, NullTextsAndOutBuffers) {
  bool flag = false;
  double number = 0;
  int kind = 0;
  long capacity = 0;
  unsigned u = 0;
  HostText text;
  // The lambdas that capture by reference share the out variables and text buffer declared above,
  // and all rows run within this scope.
  const std::vector<Row> rows = {
      {3, "ReadProperty(null, buffer)",
       [&](MM::Camera& c) { return c.ReadProperty(nullptr, text.data()); }, Both({2}), Both({2})},
      {3, "ReadProperty(name, null)",
       [](MM::Camera& c) { return c.ReadProperty("Description", nullptr); }, Both({21}),
       Both({21})},
      {3, "ReadProperty(missing, null)",
       [](MM::Camera& c) { return c.ReadProperty("Missing", nullptr); }, Both({2}), Both({2})},
      {4, "WriteProperty(null, text)", [](MM::Camera& c) { return c.WriteProperty(nullptr, "1"); },
       Both({2}), Both({2})},
      {4, "WriteProperty(read-only, null)",
       [](MM::Camera& c) { return c.WriteProperty("Description", nullptr); }, Both({3}), Both({3})},
      {4, "WriteProperty(listed, null)",
       [](MM::Camera& c) { return c.WriteProperty("TransposeXY", nullptr); }, Both({3}), Both({3})},
      {5, "PropertyExists(null)", [](MM::Camera& c) { return Flag(c.PropertyExists(nullptr)); },
       Both({0}), Both({0})},
      {6, "PropertyNameAt(0, null)",
       [](MM::Camera& c) { return Flag(c.PropertyNameAt(0, nullptr)); }, Both({0}), Both({0})},
      {7, "IsPropertyReadOnly(null)",
       [&](MM::Camera& c) { return c.IsPropertyReadOnly(nullptr, flag); }, Both({2}), Both({2})},
      {8, "IsPropertyPreInit(null)",
       [&](MM::Camera& c) { return c.IsPropertyPreInit(nullptr, flag); }, Both({2}), Both({2})},
      {9, "PropertyHasLimits(null)",
       [&](MM::Camera& c) { return c.PropertyHasLimits(nullptr, flag); }, Both({2}), Both({2})},
      {10, "PropertyLowerLimit(null)",
       [&](MM::Camera& c) { return c.PropertyLowerLimit(nullptr, number); }, Both({2}), Both({2})},
      {11, "PropertyUpperLimit(null)",
       [&](MM::Camera& c) { return c.PropertyUpperLimit(nullptr, number); }, Both({2}), Both({2})},
      {12, "PropertyKindOf(null)", [&](MM::Camera& c) { return c.PropertyKindOf(nullptr, kind); },
       Both({2}), Both({2})},
      {13, "AllowedValueCount(null)",
       [](MM::Camera& c) { return static_cast<int>(c.AllowedValueCount(nullptr)); }, Both({0}),
       Both({0})},
      {14, "AllowedValueAt(null, 0, buffer)",
       [&](MM::Camera& c) { return Flag(c.AllowedValueAt(nullptr, 0, text.data())); }, Both({0}),
       Both({0})},
      {14, "AllowedValueAt(name, 0, null)",
       [](MM::Camera& c) { return Flag(c.AllowedValueAt("TransposeXY", 0, nullptr)); }, Both({0}),
       Both({0})},
      {15, "PropertyCanSequence(null)",
       [&](MM::Camera& c) { return c.PropertyCanSequence(nullptr, flag); }, Both({2}), Both({2})},
      {16, "PropertySequenceCapacity(null)",
       [&](MM::Camera& c) { return c.PropertySequenceCapacity(nullptr, capacity); }, Both({2}),
       Both({2})},
      {17, "BeginPropertySequence(null)",
       [](MM::Camera& c) { return c.BeginPropertySequence(nullptr); }, Both({2}), Both({2})},
      {18, "EndPropertySequence(null)",
       [](MM::Camera& c) { return c.EndPropertySequence(nullptr); }, Both({2}), Both({2})},
      {19, "ResetPropertySequence(null)",
       [](MM::Camera& c) { return c.ResetPropertySequence(nullptr); }, Both({2}), Both({2})},
      {20, "AppendPropertySequence(null, text)",
       [](MM::Camera& c) { return c.AppendPropertySequence(nullptr, "1"); }, Both({2}), Both({2})},
      {20, "AppendPropertySequence(name, null)",
       [](MM::Camera& c) { return c.AppendPropertySequence("TransposeXY", nullptr); }, Both({38}),
       Both({38})},
      {21, "CommitPropertySequence(null)",
       [](MM::Camera& c) { return c.CommitPropertySequence(nullptr); }, Both({2}), Both({2})},
      {22, "ErrorText(2, null)", [](MM::Camera& c) { return Flag(c.ErrorText(2, nullptr)); },
       Both({0}), Both({0})},
      {29, "SetLabel(null)",
       [](MM::Camera& c) {
         // A null label must read back as the empty text.
         c.SetLabel(nullptr);
         HostText label;
         c.GetLabel(label.data());
         EXPECT_EQ(label.Text(), "");
         return 0;
       },
       Both({0}), Both({0})},
      {30, "GetLabel(null)",
       [](MM::Camera& c) {
         // Void getters given null only have to return; the row then answers 0.
         c.GetLabel(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {31, "SetModuleName(null)",
       [](MM::Camera& c) {
         c.SetModuleName(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {32, "GetModuleName(null)",
       [](MM::Camera& c) {
         c.GetModuleName(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {33, "SetDescription(null)",
       [](MM::Camera& c) {
         c.SetDescription(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {34, "GetDescription(null)",
       [](MM::Camera& c) {
         c.GetDescription(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {38, "GetName(null)",
       [](MM::Camera& c) {
         c.GetName(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {42, "SetParentId(null)",
       [](MM::Camera& c) {
         c.SetParentId(nullptr);
         // A null parent id reads back as the empty text, like a null label.
         HostText parent;
         c.GetParentId(parent.data());
         EXPECT_EQ(parent.Text(), "");
         return 0;
       },
       Both({0}), Both({0})},
      {43, "GetParentId(null)",
       [](MM::Camera& c) {
         c.GetParentId(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {49, "ComponentName(0, null)", [](MM::Camera& c) { return c.ComponentName(0, nullptr); },
       Both({0, 21}), Both({0, 21})},
      {51, "ChannelName(0, null)", [](MM::Camera& c) { return c.ChannelName(0, nullptr); },
       Both({0, 21}), Both({0, 21})},
      {68, "SetMultiRegion(null arrays)",
       [](MM::Camera& c) { return c.SetMultiRegion(nullptr, nullptr, nullptr, nullptr, 4); },
       Both({11}), Both({11})},
      {69, "GetMultiRegion(null arrays)",
       [&](MM::Camera& c) { return c.GetMultiRegion(nullptr, nullptr, nullptr, nullptr, u); },
       Both({11}), Both({11})},
      {75, "GetCameraTags(null)",
       [](MM::Camera& c) {
         c.GetCameraTags(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {76, "AddCameraTag(null, null, null)",
       [](MM::Camera& c) {
         // After the null key, value and third argument, the tag listing must begin with the line
         // "1".
         c.AddCameraTag(nullptr, nullptr, nullptr);
         HostText tags;
         c.GetCameraTags(tags.data());
         EXPECT_EQ(tags.Text().substr(0, 2), "1\n");
         return 0;
       },
       Both({0}), Both({0})},
      {77, "RemoveCameraTag(null)",
       [](MM::Camera& c) {
         c.RemoveCameraTag(nullptr);
         return 0;
       },
       Both({0}), Both({0})},
      {86, "CameraTagValue(null) throws the key error",
       [](MM::Camera& c) {
         // Slot 86 is called directly. A null key must come back as a C++ exception, which any
         // type satisfies.
         EXPECT_ANY_THROW((CallSlot<std::string, const char*>(&c, 86, nullptr)));
         return 0;
       },
       Both({0}), Both({0})},
      {39, "SetCallback(null), then StartSequence",
       [this](MM::Camera& c) {
         // The host callback is restored before returning, so later rows and TearDown still have a
         // host core.
         c.SetCallback(nullptr);
         const int answer = c.StartSequence(1, 0.0, false);
         c.SetCallback(&host);
         return answer;
       },
       Both({35}), Both({13})},
      {88, "DeliverImage without a host core",
       [this](MM::Camera& c) {
         c.SetCallback(nullptr);
         // Slot 88 takes no arguments beyond the device. After Initialize it gives the same answer
         // as StartSequence without a callback.
         const int answer = CallSlot<int>(&c, 88);
         c.SetCallback(&host);
         return answer;
       },
       Both({13}), Both({13})},
  };
  Run(rows);
}

TEST_P(BadInput, HugeTextsAndLongNames) {
  HostText text;
  bool flag = false;
  double number = 0;
  // A 1 MiB run of 9s is a decimal number far beyond double's range.
  const std::string digits(1u << 20, '9');
  const std::vector<Row> rows = {
      {3, "ReadProperty(1 MiB name)",
       [&](MM::Camera& c) { return c.ReadProperty(kHuge.c_str(), text.data()); }, Both({2}),
       Both({2})},
      {22, "ErrorText(2) names the 1 MiB name, cut",
       [](MM::Camera& c) {
         // This row must directly follow the 1 MiB ReadProperty row: the message for that answer
         // names the rejected name, cut to HostStringLimit − 1 characters plus its terminator.
         HostText message;
         const bool known = c.ErrorText(2, message.data());
         EXPECT_EQ(message.Text().size(), HostStringLimit - 1);
         return Flag(known);
       },
       Both({1}), Both({1})},
      {4, "WriteProperty(1 MiB name)",
       [](MM::Camera& c) { return c.WriteProperty(kHuge.c_str(), "1"); }, Both({2}), Both({2})},
      {4, "WriteProperty(read-only, 1 MiB)",
       [](MM::Camera& c) {
         // The write of 1 MiB to the read-only Description answers 0 but must leave the value as
         // it was.
         HostText before, after;
         c.ReadProperty("Description", before.data());
         const int answer = c.WriteProperty("Description", kHuge.c_str());
         c.ReadProperty("Description", after.data());
         EXPECT_EQ(after.Text(), before.Text());
         return answer;
       },
       Both({0}), Both({0})},
      {4, "WriteProperty(listed, 1 MiB)",
       [](MM::Camera& c) { return c.WriteProperty("TransposeXY", kHuge.c_str()); }, Both({3}),
       Both({3})},
      {4, "WriteProperty(Exposure, 1 MiB of digits)",
       [&](MM::Camera& c) { return c.WriteProperty("Exposure", digits.c_str()); }, Both({2}),
       Both({3})},
      {5, "PropertyExists(1 MiB)",
       [](MM::Camera& c) { return Flag(c.PropertyExists(kHuge.c_str())); }, Both({0}), Both({0})},
      {7, "IsPropertyReadOnly(1 MiB)",
       [&](MM::Camera& c) { return c.IsPropertyReadOnly(kHuge.c_str(), flag); }, Both({2}),
       Both({2})},
      {10, "PropertyLowerLimit(1 MiB)",
       [&](MM::Camera& c) { return c.PropertyLowerLimit(kHuge.c_str(), number); }, Both({2}),
       Both({2})},
      {13, "AllowedValueCount(1 MiB)",
       [](MM::Camera& c) { return static_cast<int>(c.AllowedValueCount(kHuge.c_str())); },
       Both({0}), Both({0})},
      {14, "AllowedValueAt(1 MiB, 0)",
       [&](MM::Camera& c) { return Flag(c.AllowedValueAt(kHuge.c_str(), 0, text.data())); },
       Both({0}), Both({0})},
      {17, "BeginPropertySequence(1 MiB)",
       [](MM::Camera& c) { return c.BeginPropertySequence(kHuge.c_str()); }, Both({2}), Both({2})},
      {20, "AppendPropertySequence(1 MiB, 1 MiB)",
       [](MM::Camera& c) { return c.AppendPropertySequence(kHuge.c_str(), kHuge.c_str()); },
       Both({2}), Both({2})},
      {29, "SetLabel(1 MiB), GetLabel cut",
       [](MM::Camera& c) {
         // The label keeps the whole text but reads back as its first HostStringLimit − 1
         // characters.
         c.SetLabel(kHuge.c_str());
         HostText label;
         c.GetLabel(label.data());
         EXPECT_EQ(label.Text(), kHuge.substr(0, HostStringLimit - 1));
         return 0;
       },
       Both({0}), Both({0})},
      {70, "a sequence under the 1 MiB label",
       [this](MM::Camera& c) {
         // This row relies on the 1 MiB label set just before it. An accepted start must push
         // exactly the two requested frames before the sequence ends.
         const size_t pushed = host.PushCount();
         const int answer = c.StartSequence(2, 0.0, false);
         EXPECT_TRUE(Ends(c));
         if (answer == 0) {
           EXPECT_EQ(host.PushCount(), pushed + 2);
         }
         return answer;
       },
       Both({35}), Both({0})},
      {31, "SetModuleName(1 MiB), GetModuleName cut",
       [](MM::Camera& c) {
         c.SetModuleName(kHuge.c_str());
         HostText name;
         c.GetModuleName(name.data());
         EXPECT_EQ(name.Text().size(), HostStringLimit - 1);
         return 0;
       },
       Both({0}), Both({0})},
      {33, "SetDescription(1 MiB), GetDescription cut",
       [](MM::Camera& c) {
         c.SetDescription(kHuge.c_str());
         HostText description;
         c.GetDescription(description.data());
         EXPECT_EQ(description.Text().size(), HostStringLimit - 1);
         return 0;
       },
       Both({0}), Both({0})},
      {42, "SetParentId(1 MiB), GetParentId cut",
       [](MM::Camera& c) {
         c.SetParentId(kHuge.c_str());
         HostText parent;
         c.GetParentId(parent.data());
         EXPECT_EQ(parent.Text().size(), HostStringLimit - 1);
         return 0;
       },
       Both({0}), Both({0})},
      {76, "AddCameraTag(1 MiB key and value), GetCameraTags cut",
       [](MM::Camera& c) {
         // The key and value are each 1 MiB, with "_" as the middle argument. The listing is cut,
         // but slot 86 must return the full value, so the tag is stored uncut.
         c.AddCameraTag(kHuge.c_str(), "_", kHuge.c_str());
         HostText tags;
         c.GetCameraTags(tags.data());
         EXPECT_EQ(tags.Text().size(), HostStringLimit - 1);
         EXPECT_EQ((CallSlot<std::string, const char*>(&c, 86, kHuge.c_str())), kHuge);
         return 0;
       },
       Both({0}), Both({0})},
      {77, "RemoveCameraTag(1 MiB)",
       [](MM::Camera& c) {
         c.RemoveCameraTag(kHuge.c_str());
         // Removing the 1 MiB key leaves slot 85's list empty, since it was this case's only tag.
         EXPECT_TRUE((CallSlot<std::vector<std::string>>(&c, 85)).empty());
         return 0;
       },
       Both({0}), Both({0})},
  };
  Run(rows);
}

TEST_P(BadInput, IndicesPastTheEnd) {
  const std::vector<Row> rows = {
      {6, "PropertyNameAt(count)",
       [](MM::Camera& c) {
         HostText name;
         // The count is the first index past the end.
         return Flag(c.PropertyNameAt(c.PropertyCount(), name.data()));
       },
       Both({0}), Both({0})},
      {6, "PropertyNameAt(UINT_MAX)",
       [](MM::Camera& c) {
         HostText name;
         // A UINT_MAX index, which wraps to 0 when one is added, must not reach the first name,
         // nor write even a terminator.
         const bool found = c.PropertyNameAt(UINT_MAX, name.data());
         EXPECT_TRUE(name.Untouched());
         return Flag(found);
       },
       Both({0}), Both({0})},
      {14, "AllowedValueAt(name, count)",
       [](MM::Camera& c) {
         HostText value;
         return Flag(
             c.AllowedValueAt("TransposeXY", c.AllowedValueCount("TransposeXY"), value.data()));
       },
       Both({0}), Both({0})},
      {14, "AllowedValueAt(name, UINT_MAX)",
       [](MM::Camera& c) {
         HostText value;
         const bool found = c.AllowedValueAt("TransposeXY", UINT_MAX, value.data());
         EXPECT_TRUE(value.Untouched());
         return Flag(found);
       },
       Both({0}), Both({0})},
      {22, "ErrorText(INT_MIN)",
       [](MM::Camera& c) {
         HostText message;
         const bool known = c.ErrorText(INT_MIN, message.data());
         // INT_MIN is shown in decimal and as its two's-complement bits, 80000000 in hex.
         EXPECT_EQ(message.Text(), "Error code -2147483648 (80000000 hex)");
         return Flag(known);
       },
       Both({0}), Both({0})},
      {22, "ErrorText(INT_MAX)",
       [](MM::Camera& c) {
         HostText message;
         return Flag(c.ErrorText(INT_MAX, message.data()));
       },
       Both({0}), Both({0})},
      {49, "ComponentName(count)",
       [](MM::Camera& c) {
         HostText name;
         // The first index past the end answers like UINT_MAX in the next row.
         return c.ComponentName(c.ComponentCount(), name.data());
       },
       Both({23}), Both({23})},
      {49, "ComponentName(UINT_MAX)",
       [](MM::Camera& c) {
         HostText name;
         return c.ComponentName(UINT_MAX, name.data());
       },
       Both({23}), Both({23})},
  };
  Run(rows);
}

TEST_P(BadInput, NonFiniteAndNegativeNumbers) {
  std::vector<Row> rows = {
      {25, "SetDelayMs(NaN), SetDelayMs(-inf)",
       [](MM::Camera& c) {
         // No answer or value is checked: the delay only has to be readable afterwards without a
         // crash.
         c.SetDelayMs(kNaN);
         c.SetDelayMs(-kInf);
         static_cast<void>(c.DelayMs());
         return 0;
       },
       Both({0}), Both({0})},
      {83, "AppendExposureSequence(NaN)",
       [](MM::Camera& c) { return c.AppendExposureSequence(kNaN); }, Both({11}), Both({11})},
      {79, "ExposureSequenceCapacity",
       [](MM::Camera& c) {
         long capacity = -1;
         return c.ExposureSequenceCapacity(capacity);
       },
       Both({11}), Both({11})},
      {71, "StartContinuousSequence(NaN), StopSequence",
       [](MM::Camera& c) {
         // After Initialize a NaN interval still starts a sequence, and StopSequence must end it,
         // so Run finds none running.
         const int answer = c.StartContinuousSequence(kNaN);
         EXPECT_EQ(c.StopSequence(), 0);
         return answer;
       },
       Both({35}), Both({0})},
      {72, "StopSequence while none runs", [](MM::Camera& c) { return c.StopSequence(); },
       Both({0}), Both({0})},
  };
  // 0 and 9 sit just outside 1 to 8; INT_MIN, −1 and INT_MAX are the extremes. The bin factor must
  // keep its value every time.
  for (int factor : {INT_MIN, -1, 0, 9, INT_MAX}) {
    rows.push_back({59, "SetBinFactor out of 1 to 8",
                    [factor](MM::Camera& c) {
                      const int before = c.BinFactor();
                      const int answer = c.SetBinFactor(factor);
                      EXPECT_EQ(c.BinFactor(), before) << factor;
                      return answer;
                    },
                    Both({35}), Both({3})});
  }
  // 1e300 is finite but no exposure; the others are non-finite or negative.
  for (double ms : {kNaN, kInf, -kInf, -1.0, -0.5, 1e300, -1e300}) {
    rows.push_back({60, "SetExposure leaves the exposure for a number no camera can take",
                    [ms](MM::Camera& c) {
                      const double before = c.GetExposure();
                      c.SetExposure(ms);
                      EXPECT_EQ(c.GetExposure(), before) << ms;
                      return 0;
                    },
                    Both({0}), Both({0})});
  }
  struct Counted {
    long count;
    double interval;
  };
  // Counts of −1, LONG_MIN and 0 are paired with non-finite intervals, and a count of 1 with a
  // negative one. An accepted start always pushes exactly one frame.
  for (Counted run :
       {Counted{-1, kNaN}, Counted{LONG_MIN, kInf}, Counted{0, -kInf}, Counted{1, -1.0}}) {
    rows.push_back({70, "StartSequence with a count below 1 takes one image",
                    [this, run](MM::Camera& c) {
                      const size_t pushed = host.PushCount();
                      const int answer = c.StartSequence(run.count, run.interval, true);
                      EXPECT_TRUE(Ends(c));
                      EXPECT_EQ(c.StopSequence(), 0);
                      if (answer == 0) {
                        EXPECT_EQ(host.PushCount(), pushed + 1) << run.count;
                      }
                      return answer;
                    },
                    Both({35}), Both({0})});
  }
  const unsigned big = UINT_MAX;
  struct Region {
    unsigned x, y, width, height;
  };
  // Each region overflows in 32 bits except the last: (2^32 − 2) + 64 wraps to 62, and (2^32 − 64)
  // + 64 wraps to 0. The 1 × 1 region is the smallest valid one, checked with the same snap.
  for (Region r : {Region{big, big, big, big}, Region{big - 1, big - 1, 64, 64},
                   Region{0, 0, big, 32}, Region{big - 63, 0, 64, 64}, Region{0, 0, 1, 1}}) {
    rows.push_back({62, "SetRegion past the sensor, then a snap",
                    [this, r](MM::Camera& c) {
                      const int answer = c.SetRegion(r.x, r.y, r.width, r.height);
                      ExpectUsableFrame(c);
                      return answer;
                    },
                    Both({35}), Both({0, 3, 21})});
  }
  Run(rows);
}

// A negative exposure is no exposure, however many microseconds it would be
// taken modulo 2^32: -4294967.276 ms is -2^32 + 20 us.
TEST_P(BadInput, NegativeExposureIsNoShortExposure) {
  const std::vector<Row> rows = {
      {60, "SetExposure(-4294967.276)",
       [](MM::Camera& c) {
         // The exposure after the call must equal the one before it.
         const double before = c.GetExposure();
         c.SetExposure(-4294967.276);
         EXPECT_EQ(c.GetExposure(), before);
         return 0;
       },
       Both({0}), Both({0})},
  };
  Run(rows);
}

// Texts that are no number a Float or Integer property can hold. The answer
// is a device code and the property keeps showing a finite number, on every
// simulated model.
TEST_P(BadInput, NumberTextsNoPropertyCanHold) {
  // The texts cover NaN and infinity spellings; doubles that overflow (1e400) or underflow below
  // the smallest subnormal (1e-400); 2^63 and −2^63 − 1, one step past the 64-bit integer range; a
  // hex text; and the empty and blank texts.
  const char* const texts[] = {"nan",
                               "-nan",
                               "NAN(1)",
                               "inf",
                               "-inf",
                               "infinity",
                               "1e400",
                               "-1e400",
                               "1e-400",
                               "9223372036854775808",
                               "-9223372036854775809",
                               "0x7fffffff",
                               "",
                               " "};
  std::vector<MM::Camera*> targets{camera};
  // After Initialize every model the module lists is created and initialised. Create records each
  // one, so TearDown shuts them down too.
  if (Initialised()) {
    for (std::size_t i = 1; i < devices.size(); ++i) {
      MM::Camera* other = Create(devices[i].name);
      ASSERT_EQ(other->Initialize(), 0) << devices[i].name;
      targets.push_back(other);
    }
  }
  for (MM::Camera* target : targets) {
    std::vector<Row> rows;
    for (unsigned i = 0; i < target->PropertyCount(); ++i) {
      HostText name;
      ASSERT_TRUE(target->PropertyNameAt(i, name.data()));
      int kind = 0;
      bool readOnly = true;
      const std::string property = name.Text();
      ASSERT_EQ(target->PropertyKindOf(property.c_str(), kind), 0);
      ASSERT_EQ(target->IsPropertyReadOnly(property.c_str(), readOnly), 0);
      // Properties of kind 1 and read-only ones are skipped; every other writable property gets
      // each text.
      if (kind == 1 || readOnly) continue;
      for (const char* text : texts) {
        rows.push_back({4,
                        "WriteProperty of a number text",
                        [property, text](MM::Camera& c) {
                          SCOPED_TRACE(property + " = \"" + text + "\"");
                          const int answer = c.WriteProperty(property.c_str(), text);
                          HostText value;
                          // Whatever the answer, the property must still read back as text that
                          // strtod parses to its end as a finite number: "nan" would parse but
                          // fail isfinite, and "12abc" would leave end short of the terminator.
                          EXPECT_EQ(c.ReadProperty(property.c_str(), value.data()), 0);
                          const std::string shown = value.Text();
                          char* end = nullptr;
                          const double parsed = std::strtod(shown.c_str(), &end);
                          EXPECT_TRUE(std::isfinite(parsed)) << shown;
                          EXPECT_TRUE(end != shown.c_str() && *end == '\0') << shown;
                          return answer;
                        },
                        {0, 3, 24, 30, 32},
                        {0, 3, 24, 30, 32}});
      }
    }
    // Each model runs its own rows, then must still snap a consistent frame.
    Run(*target, rows);
    ExpectUsableFrame(*target);
  }
}

// Every BadInput case runs twice, once on a created camera and once on an initialised one.
INSTANTIATE_TEST_SUITE_P(States, BadInput, ::testing::Values(State::Created, State::Initialised),
                         [](const ::testing::TestParamInfo<State>& info) {
                           return info.param == State::Created ? "BeforeInitialize" : "Initialised";
                         });

// The module's exports take names, buffers and lengths from the host too.
class BadInputExports : public ::testing::Test, protected qv::test::BuiltModule {
 protected:
  // Only the module is loaded; no camera is created.
  void SetUp() override { Load(); }
};

TEST_F(BadInputExports, RefuseNullsShortBuffersAndUnknownNames) {
  const qv::host::ModuleExports& e = loader->exports();
  const char* name = devices.front().name.c_str();
  HostText buffer;
  int type = -1;
  // The device count is the first index past the end.
  EXPECT_FALSE(e.getDeviceName(e.getNumberOfDevices(), buffer.data(), HostStringLimit));
  EXPECT_FALSE(e.getDeviceName(UINT_MAX, buffer.data(), HostStringLimit));
  EXPECT_FALSE(e.getDeviceName(0, nullptr, HostStringLimit));
  // Buffers of 0 and 1 bytes are refused for device names, and none of these calls writes a byte.
  EXPECT_FALSE(e.getDeviceName(0, buffer.data(), 0));
  EXPECT_FALSE(e.getDeviceName(0, buffer.data(), 1));
  EXPECT_TRUE(buffer.Untouched());
  EXPECT_FALSE(e.getDeviceType(nullptr, &type));
  EXPECT_FALSE(e.getDeviceType(name, nullptr));
  EXPECT_FALSE(e.getDeviceType(kHuge.c_str(), &type));
  EXPECT_FALSE(e.getDeviceDescription(nullptr, buffer.data(), HostStringLimit));
  EXPECT_FALSE(e.getDeviceDescription(name, nullptr, HostStringLimit));
  EXPECT_FALSE(e.getDeviceDescription(name, buffer.data(), 0));
  EXPECT_TRUE(buffer.Untouched());
  // A 1-byte buffer is accepted for a description and receives only the terminator, unlike
  // getDeviceName above.
  EXPECT_TRUE(e.getDeviceDescription(name, buffer.data(), 1));
  EXPECT_EQ(buffer.Text(), "");
  EXPECT_EQ(e.createDevice(nullptr), nullptr);
  // Deleting a null device only has to return.
  e.deleteDevice(nullptr);
  // getDeviceType refused this name above, yet createDevice must still return a device, which is
  // then deleted.
  MM::Device* unnamed = e.createDevice(kHuge.c_str());
  ASSERT_NE(unnamed, nullptr);
  e.deleteDevice(unnamed);
}

}  // namespace
