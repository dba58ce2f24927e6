// Settings preset to numbers no camera would accept (the configuration and
// QvSimSetOption store them unchecked): the operations the module uses answer
// a failure or work with the value clamped, and never look outside a table.
#include <climits>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace simtest {
namespace {

// A failure, not one of the "no frame yet" answers a caller would retry.
bool IsFailure(int32_t status) {
  return status < 0 && status != sdk::Status::PullPending && status != sdk::Status::PullPendingAlt;
}

class PresetTest : public SimCameraTest {
 protected:
  // Reconfigures with one camera ("p-1") of the model with the given JSON
  // members added to its entry, and opens it.
  void OpenPreset(const std::string& model, const std::string& members = "") {
    CloseCamera();
    const std::string json = R"({"noise": false, "cameras": [{"id": "p-1", "model": ")" + model +
                             '"' + (members.empty() ? "" : ", " + members) + "}]}";
    ASSERT_EQ(Sim().Configure(json.c_str()), 0) << json;
    cam = Sim().open(OpenTextFor("p-1").c_str());
    ASSERT_NE(cam, nullptr);
  }
  int32_t Start(EventCounter* events) {
    return cam->StartStreaming(nullptr, nullptr, nullptr, nullptr, EventCounter::Callback, nullptr,
                               events);
  }
};

struct FormatPreset {
  const char* model;
  int format;        // option 26
  bool configured;   // preset through the configuration, else QvSimSetOption
  int bitsPerPixel;  // what the module pulls for the model
};

class PixelFormatPresetTest : public PresetTest,
                              public ::testing::WithParamInterface<FormatPreset> {};

TEST_P(PixelFormatPresetTest, FormatOutsideTheTableFailsEveryFormatReadAndPull) {
  const FormatPreset& c = GetParam();
  if (c.configured) {
    OpenPreset(c.model, R"("options": {"26": )" + std::to_string(c.format) + "}");
  } else {
    OpenPreset(c.model);
    ASSERT_EQ(Sim().SetOption("p-1", sdk::Option::PixelFormat, c.format), 0);
  }
  ASSERT_GE(cam->SetResolutionIndex(2), 0);
  ASSERT_GE(cam->SetExposureTime(1000), 0);
  ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);

  int stored = 0;
  ASSERT_GE(cam->GetNamedValue("PixelFormat", &stored), 0);
  EXPECT_EQ(stored, c.format);  // kept as given
  unsigned fourCC = 0, bits = 0;
  EXPECT_TRUE(IsFailure(cam->GetRawFormat(&fourCC, &bits)));
  char text[128] = "";
  EXPECT_TRUE(IsFailure(cam->GetNamedValueText("PixelFormat", text)));
  unsigned w = 0, h = 0;
  ASSERT_GE(cam->GetOutputSize(&w, &h), 0);  // the geometry does not depend on the format
  const size_t bytes = static_cast<size_t>(w) * h * (c.bitsPerPixel / 8);
  ASSERT_GT(bytes, 0u);

  EventCounter events;
  ASSERT_GE(Start(&events), 0);
  std::vector<unsigned char> buffer(bytes + 64, 0xCD);
  // Without a frame: a failure at once, not a wait that ends "pending".
  EXPECT_TRUE(IsFailure(cam->PullFrame(50, buffer.data(), c.bitsPerPixel, -1, nullptr)));
  ASSERT_GE(cam->TriggerFrames(1), 0);
  ASSERT_TRUE(WaitFor([&] { return events.frames == 1; }));
  // With a frame ready: still a failure, nothing written, the frame kept.
  EXPECT_TRUE(IsFailure(cam->PullFrame(0, buffer.data(), c.bitsPerPixel, -1, nullptr)));
  for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xCD) << "written at " << i;

  // A valid format gives the camera back: the waiting frame is pulled.
  ASSERT_GE(cam->PutOption(sdk::Option::PixelFormat, sdk::Format::Raw8), 0);
  EXPECT_EQ(cam->PullFrame(0, buffer.data(), c.bitsPerPixel, -1, nullptr), 0);
  ASSERT_GE(cam->GetRawFormat(&fourCC, &bits), 0);
  EXPECT_EQ(bits, 8u);
  ASSERT_GE(cam->GetNamedValueText("PixelFormat", text), 0);
  EXPECT_STREQ(text, "RAW8");
  cam->StopStreaming(0);
}

INSTANTIATE_TEST_SUITE_P(Garbage, PixelFormatPresetTest,
                         ::testing::Values(FormatPreset{"Quorvex M5 Cool", -1, true, 16},
                                           FormatPreset{"Quorvex M5 Cool", -1, false, 8},
                                           FormatPreset{"Quorvex M5 Cool", 21, false,
                                                        16},  // just past the table
                                           FormatPreset{"Quorvex C8 ISP", INT_MIN, true, 32},
                                           FormatPreset{"Quorvex C4 HDR", INT_MAX, false, 64}));

// Binning factors and rotations no camera has are clamped the same way by
// GetOutputSize and by the frame: a frame always fits the size it announced.
TEST_F(PresetTest, GeometryPresetsAreClampedAlikeForSizeAndFrame) {
  struct Case {
    unsigned option;
    int value;
    unsigned width, height;  // M5 at 612 x 512
  };
  const Case cases[] = {
      {23, 0, 612, 512},   // factor 0: unbinned
      {23, 0x0F, 76, 64},  // factor 15: the largest, 8
      {23, -1, 76, 64},    // every bit set: factor 8, averaging
      {24, 45, 612, 512},  // not a quarter turn: unrotated
      {24, -90, 612, 512}, {24, INT_MIN, 612, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + "=" + std::to_string(c.value));
    OpenPreset("Quorvex M5 Cool", R"("options": {")" + std::to_string(c.option) + R"(": )" +
                                      std::to_string(c.value) + "}");
    ASSERT_GE(cam->SetResolutionIndex(2), 0);
    ASSERT_GE(cam->PutOption(sdk::Option::TriggerMode, sdk::TriggerMode::Software), 0);
    unsigned w = 0, h = 0;
    ASSERT_GE(cam->GetOutputSize(&w, &h), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EventCounter events;
    ASSERT_GE(Start(&events), 0);
    ASSERT_GE(cam->TriggerFrames(1), 0);
    std::vector<unsigned char> buffer(static_cast<size_t>(w) * h + 64, 0xCD);
    EXPECT_EQ(cam->PullFrame(2000, buffer.data(), 8, -1, nullptr), 0);
    for (size_t i = static_cast<size_t>(w) * h; i < buffer.size(); ++i)
      ASSERT_EQ(buffer[i], 0xCD) << "overrun at " << i;
    cam->StopStreaming(0);
  }
}

// The ratio of a configured resolution list with a zero width, or with a
// first entry narrower than a later one, is still a whole number >= 1.
TEST_F(PresetTest, ResolutionRatioOfAnOddListIsAtLeastOne) {
  OpenPreset("Quorvex M5 Cool",
             R"("modelOverrides": {"resolutions": [[0, 0], [640, 480], [4000, 3000]]})");
  for (unsigned index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    int numerator = 0, denominator = 0;
    ASSERT_GE(cam->GetResolutionRatio(index, &numerator, &denominator), 0);
    EXPECT_EQ(numerator, 1);
    EXPECT_EQ(denominator, 1);
  }
}

// A gain mode outside the model's modes has no name; the pixel formats stay
// those of an ordinary mode.
TEST_F(PresetTest, GainModeOutsideTheModelsModesHasNoName) {
  struct Case {
    const char* members;
    int mode;
  };
  const Case cases[] = {
      {R"("namedValues": {"GainMode": -1})", -1},
      {R"("namedValues": {"GainMode": 4})", 4},
      {R"("namedValues": {"GainMode": 7})", 7},
      {R"("namedValues": {"GainMode": -2147483648})", INT_MIN},
      // The HDR mode on a sensor without HDR.
      {R"("namedValues": {"GainMode": 3}, "modelOverrides": {"removeCapabilities": [35]})", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    OpenPreset("Quorvex C4 HDR", c.members);
    int mode = 0;
    ASSERT_GE(cam->GetNamedValue("GainMode", &mode), 0);
    EXPECT_EQ(mode, c.mode);
    char text[128] = "";
    EXPECT_TRUE(IsFailure(cam->GetNamedValueText("GainMode", text)));
    ASSERT_GE(cam->GetNamedValueText("PixelFormat", text), 0);
    EXPECT_STREQ(text, "RAW8");
    int count = 0;
    const char* names[128] = {};
    ASSERT_GE(cam->ListNamedValues("GainMode", &count, 0, names), 0);
    EXPECT_EQ(count, c.mode == 3 ? 3 : 4);
    ASSERT_GE(cam->ListNamedValues("PixelFormat", &count, 0, names), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "RAW12");
    // A valid mode is accepted and named again.
    ASSERT_GE(cam->SetNamedValue("GainMode", 1), 0);
    ASSERT_GE(cam->GetNamedValueText("GainMode", text), 0);
    EXPECT_STREQ(text, "High Fullwell Capacity");
  }
}

}  // namespace
}  // namespace simtest
