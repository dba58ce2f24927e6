// The property table: creation codes, byte-wise order, refresh walks.
#include "framework/property_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/action.h"

namespace qv {

namespace {

// Records which properties were refreshed and fails on a chosen one.
struct Recorder {
  std::vector<std::string> refreshed;
  std::string failOn;
  // Only Refresh calls are recorded; every other action kind returns 0 untouched, so reads and
  // writes do not show up in refreshed.
  int Handle(MM::PropertyBase* property, MM::ActionKind kind) {
    if (kind != MM::ActionKind::Refresh) return 0;
    refreshed.push_back(property->GetName());
    // A refresh of the property named in failOn returns 14, which the table passes on unchanged.
    return property->GetName() == failOn ? 14 : 0;
  }
};

MM::ActionFunctor* Bind(Recorder& recorder) {
  // Each call allocates a new action bound to the same recorder, so several properties can report
  // into one list.
  return new MM::Action<Recorder>(&recorder, &Recorder::Handle);
}

TEST(PropertyTableTest, CreationCodesAndInitialValues) {
  MM::PropertyTable table;
  EXPECT_EQ(
      table.CreateProperty("TransposeXY", "1", MM::PropertyKind::Integer, false, nullptr, false),
      0);
  // A second creation under an existing name returns 4 and leaves the stored property as it was.
  EXPECT_EQ(
      table.CreateProperty("TransposeXY", "0", MM::PropertyKind::Integer, false, nullptr, false),
      4);
  // Kinds outside the enum, here 0 and 4, return 5 and create nothing; that is why Count ends at 2
  // after five calls.
  EXPECT_EQ(
      table.CreateProperty("K0", "0", static_cast<MM::PropertyKind>(0), false, nullptr, false), 5);
  EXPECT_EQ(
      table.CreateProperty("K4", "0", static_cast<MM::PropertyKind>(4), false, nullptr, false), 5);
  // The float text "1.23456" is stored rounded to four decimals, and the read-only and pre-init
  // flags are kept as given.
  EXPECT_EQ(table.CreateProperty("F", "1.23456", MM::PropertyKind::Float, true, nullptr, true), 0);
  EXPECT_EQ(table.Count(), 2u);

  std::string text;
  EXPECT_EQ(table.GetPropertyText("TransposeXY", text), 0);
  EXPECT_EQ(text, "1");  // the first creation stands
  EXPECT_EQ(table.GetPropertyText("F", text), 0);
  EXPECT_EQ(text, "1.2346");
  EXPECT_TRUE(table.Find("F")->IsReadOnly());
  EXPECT_TRUE(table.Find("F")->IsPreInit());
  EXPECT_EQ(table.Find("K0"), nullptr);
  // An unknown name gives 2 from reads, refreshes and allowed-value updates alike.
  EXPECT_EQ(table.GetPropertyText("missing", text), 2);
  EXPECT_EQ(table.RefreshProperty("missing"), 2);
  EXPECT_EQ(table.SetAllowedValues("missing", {"0"}), 2);
}

TEST(PropertyTableTest, NamesEnumerateByteWise) {
  MM::PropertyTable table;
  for (const char* name : {"b", "B", "ab", "a", "a b"})
    table.CreateProperty(name, "", MM::PropertyKind::String, false, nullptr, false);
  std::vector<std::string> names;
  std::string name;
  // NameAt returns false once the index passes the last name, which ends the loop.
  for (unsigned i = 0; table.NameAt(i, name); ++i) names.push_back(name);
  // Names come back in byte order: "B" (66) before "a" (97), and "a b" before "ab" because a space
  // (32) sorts below 'b'.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a b", "ab", "b"}));
}

TEST(PropertyTableTest, RefreshAllStopsAtTheFirstFailure) {
  MM::PropertyTable table;
  Recorder recorder;
  recorder.failOn = "B";
  for (const char* name : {"C", "A", "B", "D"})
    table.CreateProperty(name, "", MM::PropertyKind::String, false, Bind(recorder), false);
  table.CreateProperty("AA", "", MM::PropertyKind::String, false, nullptr, false);
  // Properties are walked in byte order A, AA, B, C, D. "AA" has no action, so the recorder never
  // sees it, and the walk stops at B's 14, so C and D are never refreshed.
  EXPECT_EQ(table.RefreshAllProperties(), 14);
  EXPECT_EQ(recorder.refreshed, (std::vector<std::string>{"A", "B"}));
}

TEST(PropertyTableTest, ReadRunsRefreshAndAFailureLeavesTheOutputAlone) {
  MM::PropertyTable table;
  Recorder recorder;
  recorder.failOn = "Bad";
  table.CreateProperty("Bad", "v", MM::PropertyKind::String, false, Bind(recorder), false);
  table.CreateProperty("Good", "v", MM::PropertyKind::String, false, Bind(recorder), false);
  std::string out = "untouched";
  // A read runs the property's refresh first; when that fails, the error code is returned and the
  // output string keeps its previous contents.
  EXPECT_EQ(table.GetPropertyText("Bad", out), 14);
  EXPECT_EQ(out, "untouched");
  EXPECT_EQ(table.GetPropertyText("Good", out), 0);
  EXPECT_EQ(out, "v");
  EXPECT_EQ(table.RefreshProperty("Bad"), 14);
  // The three refreshes are the failed read of Bad, the read of Good and the explicit refresh of
  // Bad.
  EXPECT_EQ(recorder.refreshed.size(), 3u);
}

}  // namespace

}  // namespace qv
