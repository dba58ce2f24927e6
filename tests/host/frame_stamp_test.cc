// A frame's stamp joins its text in the text's own form: the module's
// serialised store stays a store that still holds its tags, a JSON
// description stays one JSON object, and unknown values are left out.
#include "host/io/frame_stamp.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace qv::host::cli {
namespace {

// The text the module pushes with every sequence frame.
const std::string kModuleText = "1\ns\nCamera\n_\n0\nQuorvex M5 Cool\n";

FrameStamp Stamp() {
  FrameStamp stamp;
  stamp.number = 41;
  stamp.elapsedSeconds = 1.2345678;
  stamp.exposureMs = 12.5;
  stamp.startTime = "2026-12-14T00:00:00Z";
  return stamp;
}

TEST(FrameStampTest, AStoreKeepsItsTagsAndGainsTheStampsAfterThem) {
  const std::string text = StampedText(kModuleText, Stamp());
  EXPECT_EQ(text,
            "8\n"
            "s\nCamera\n_\n0\nQuorvex M5 Cool\n"
            "s\nElapsedTime-ms\n_\n1\n1234.568\n"
            "s\nExposure-ms\n_\n1\n12.5\n"
            "s\nFrameNumber\n_\n1\n41\n"
            "s\nStartTime\n_\n1\n2026-12-14T00:00:00Z\n"
            "s\nCameraFrameNumber\n_\n1\n41\n"
            "s\nCameraTime-ms\n_\n1\n1234.568\n"
            "s\nCameraTimeSource\n_\n1\nhost\n");
}

TEST(FrameStampTest, JsonAndOtherTextsBecomeOneObjectWithTheStamp) {
  struct Case {
    const char* what;
    std::string text;
    nlohmann::json kept;  // the members the text brings
  };
  const Case cases[] = {
      {"a JSON description",
       R"({"Camera":"Quorvex M5 Cool","Width":4})",
       {{"Camera", "Quorvex M5 Cool"}, {"Width", 4}}},
      {"no text", "", nlohmann::json::object()},
      {"a text of no known form", "3 apples", {{kFrameTextKey, "3 apples"}}},
      {"a JSON array", "[1]", {{kFrameTextKey, "[1]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const nlohmann::json stamped = nlohmann::json::parse(StampedText(c.text, Stamp()));
    nlohmann::json expected = c.kept;
    expected[kFrameNumberKey] = 41;
    expected[kElapsedKey] = 1234.568;
    expected[kExposureKey] = 12.5;
    expected[kStartTimeKey] = "2026-12-14T00:00:00Z";
    expected[kCameraFrameKey] = 41;
    expected[kCameraTimeKey] = 1234.568;
    expected[kCameraTimeSourceKey] = "host";
    EXPECT_EQ(stamped, expected);
  }
}

TEST(FrameStampTest, UnknownValuesAreLeftOutAndThePageCarriesTheTimes) {
  FrameStamp stamp;
  stamp.number = 3;
  EXPECT_EQ(StampedText(kModuleText, stamp),
            "3\ns\nCamera\n_\n0\nQuorvex M5 Cool\ns\nFrameNumber\n_\n1\n3\n"
            "s\nCameraFrameNumber\n_\n1\n3\n");
  EXPECT_EQ(StampedText("", stamp), R"({"CameraFrameNumber":3,"FrameNumber":3})");

  const PageInfo page = StampedPage(kModuleText, Stamp());
  EXPECT_EQ(page.text, StampedText(kModuleText, Stamp()));
  EXPECT_DOUBLE_EQ(page.deltaTSeconds, 1.2345678);
  EXPECT_DOUBLE_EQ(page.exposureMs, 12.5);
  EXPECT_EQ(nlohmann::json::parse(page.fields), nlohmann::json::parse(StampedText("", Stamp())));
}

// The camera's own count and clock win over the host's, and the geometry is
// said in full; a snap's description that names the size already keeps one
// member per name.
TEST(FrameStampTest, TheCameraNumberTimeAndGeometryJoinTheStamp) {
  FrameStamp stamp = Stamp();
  stamp.cameraNumber = 1007;
  stamp.cameraTimeMs = 5000.25;
  stamp.geometry = FrameGeometry{320, 240, 2, 16, 8, 2};
  const nlohmann::json stamped =
      nlohmann::json::parse(StampedText(R"({"Width":320,"Binning":2})", stamp));
  EXPECT_EQ(stamped[kFrameNumberKey], 41);
  EXPECT_EQ(stamped[kCameraFrameKey], 1007);
  EXPECT_EQ(stamped[kCameraTimeKey], 5000.25);
  EXPECT_EQ(stamped[kCameraTimeSourceKey], "camera");
  EXPECT_EQ(stamped[kElapsedKey], 1234.568);
  const nlohmann::json geometry = {{kWidthKey, 320},  {kHeightKey, 240}, {kBinningKey, 2},
                                   {kRegionXKey, 16}, {kRegionYKey, 8},  {kPixelTypeKey, "GRAY16"}};
  for (const auto& [name, value] : geometry.items()) EXPECT_EQ(stamped[name], value) << name;

  const std::string store = StampedText(kModuleText, stamp);
  EXPECT_NE(store.find("s\nCameraFrameNumber\n_\n1\n1007\n"), std::string::npos) << store;
  EXPECT_NE(store.find("s\nPixelType\n_\n1\nGRAY16\n"), std::string::npos) << store;
}

}  // namespace
}  // namespace qv::host::cli
