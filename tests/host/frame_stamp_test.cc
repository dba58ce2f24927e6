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
            "5\n"
            "s\nCamera\n_\n0\nQuorvex M5 Cool\n"
            "s\nElapsedTime-ms\n_\n1\n1234.568\n"
            "s\nExposure-ms\n_\n1\n12.5\n"
            "s\nFrameNumber\n_\n1\n41\n"
            "s\nStartTime\n_\n1\n2026-12-14T00:00:00Z\n");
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
    EXPECT_EQ(stamped, expected);
  }
}

TEST(FrameStampTest, UnknownValuesAreLeftOutAndThePageCarriesTheTimes) {
  FrameStamp stamp;
  stamp.number = 3;
  EXPECT_EQ(StampedText(kModuleText, stamp),
            "2\ns\nCamera\n_\n0\nQuorvex M5 Cool\ns\nFrameNumber\n_\n1\n3\n");
  EXPECT_EQ(StampedText("", stamp), R"({"FrameNumber":3})");

  const PageInfo page = StampedPage(kModuleText, Stamp());
  EXPECT_EQ(page.text, StampedText(kModuleText, Stamp()));
  EXPECT_DOUBLE_EQ(page.deltaTSeconds, 1.2345678);
  EXPECT_DOUBLE_EQ(page.exposureMs, 12.5);
}

}  // namespace
}  // namespace qv::host::cli
