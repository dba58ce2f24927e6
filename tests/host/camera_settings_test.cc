// The settings file's text and what counts as a push button
// (host/io/camera_settings.h); applying to a camera is tested end to end.
#include "host/io/camera_settings.h"

#include <gtest/gtest.h>

namespace qv::host::cli {
namespace {

// Rules of kind 1, the kind cli_checks_test names kString, allowing just the given texts.
PropertyRules Allowing(std::vector<std::string> allowed) {
  PropertyRules rules;
  rules.kind = 1;
  rules.allowed = std::move(allowed);
  return rules;
}

TEST(CameraSettingsTest, PushButtonsAreTheActionsNotTheChoices) {
  // As these cases read, a list is a push button when one text acts and any others are runs of
  // dashes. A single action counts; two choices, an empty list or only dashes do not.
  const struct {
    std::vector<std::string> allowed;
    bool pushButton;
  } cases[] = {
      {{"----", "Load"}, true},
      {{"-----", "Click"}, true},
      {{"Reset"}, true},
      {{"OFF", "ON"}, false},
      {{"Bin", "Skip"}, false},
      {{"1", "2", "3", "4"}, false},
      {{}, false},
      {{"-", "--"}, false},  // two idle texts: nothing acts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.allowed));
    EXPECT_EQ(IsPushButton(Allowing(c.allowed)), c.pushButton);
  }
}

TEST(CameraSettingsTest, TheTextReadsBackInTheDevicesOrder) {
  CameraSettings saved;
  saved.device = "Quorvex M5 Cool";
  // The names are out of alphabetical order, so the vector read back must keep the device's order,
  // and a sorted read would fail the comparison.
  saved.values = {{"PixelType", "16bit"}, {"Exposure", "12.5000"}, {"Binning", "2"}};
  CameraSettings read;
  ASSERT_EQ(ParseSettings(SettingsText(saved), &read), "");
  EXPECT_EQ(read.device, saved.device);
  EXPECT_EQ(read.values, saved.values);
}

TEST(CameraSettingsTest, AFileThatIsNoSettingsFileSaysWhy) {
  const struct {
    const char* text;
    const char* problem;
  } cases[] = {
      {"{\"device\": ", "not a JSON document"},
      {"[1, 2]", "not a JSON object"},
      {"{\"device\": \"X\"}", "no \"properties\" object"},
      {"{\"properties\": [\"Binning\"]}", "no \"properties\" object"},
      {"{\"properties\": {\"Binning\": [2]}}",
       "the value of \"Binning\" is not a text or a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CameraSettings settings;
    // ParseSettings returns the empty text on success and otherwise the exact reason checked here.
    EXPECT_EQ(ParseSettings(c.text, &settings), c.problem);
  }
}

// A hand-written file may give numbers as JSON numbers.
TEST(CameraSettingsTest, NumbersAreTakenAsTheirText) {
  CameraSettings settings;
  // JSON numbers come back as their own text, 150 as "150" and 12.5 as "12.5" with no padding.
  // Without a "device" key the device stays empty.
  ASSERT_EQ(ParseSettings(R"({"properties": {"Gain": 150, "Exposure": 12.5}})", &settings), "");
  const std::vector<std::pair<std::string, std::string>> expected = {{"Gain", "150"},
                                                                     {"Exposure", "12.5"}};
  EXPECT_EQ(settings.values, expected);
  EXPECT_EQ(settings.device, "");
}

}  // namespace
}  // namespace qv::host::cli
