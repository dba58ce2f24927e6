// The property kinds: text conversions, 4-decimal rounding, limits and
// sequences.
#include "framework/property.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

#include "framework/value_text.h"

namespace qv {

namespace {

// Reads the value through the text getter, so every kind is compared by its stored text.
std::string TextOf(const MM::PropertyBase& property) {
  std::string text;
  property.Get(text);
  return text;
}

struct TextCase {
  MM::PropertyKind kind;
  const char* input;
  const char* stored;
};

// Builds a fresh property named "P" of the given kind; a kind not listed in the switch yields
// null.
std::unique_ptr<MM::Property> Make(MM::PropertyKind kind) {
  switch (kind) {
    case MM::PropertyKind::String:
      return std::make_unique<MM::StringProperty>("P");
    case MM::PropertyKind::Float:
      return std::make_unique<MM::FloatProperty>("P");
    case MM::PropertyKind::Integer:
      return std::make_unique<MM::IntegerProperty>("P");
  }
  return nullptr;
}

TEST(PropertyTest, TextSetterAndGetterFollowTheKindsRules) {
  using K = MM::PropertyKind;
  // Integers take the leading number after skipping spaces, read non-numbers as 0 and saturate on
  // overflow. Floats round half away from zero to four decimals: 0.12345 becomes 0.1235, -0.00005
  // becomes -0.0001 and 0.00004 becomes 0.0000.
  const TextCase cases[] = {
      {K::Integer, "12abc", "12"},
      {K::Integer, "abc", "0"},
      {K::Integer, "  -7", "-7"},
      {K::Integer, "99999999999999999999", "9223372036854775807"},
      {K::Integer, "-5", "-5"},
      {K::Float, "0.12345", "0.1235"},
      {K::Float, "1.23456", "1.2346"},
      {K::Float, "-1.23456", "-1.2346"},
      {K::Float, "0.00004", "0.0000"},
      {K::Float, "2.5", "2.5000"},
      {K::Float, "-0.00005", "-0.0001"},
      {K::Float, "junk", "0.0000"},
      {K::String, "any text", "any text"},
  };
  for (const TextCase& c : cases) {
    auto property = Make(c.kind);
    // Set accepts every case here, including text that parses to nothing; those cases store 0.
    EXPECT_TRUE(property->Set(c.input));
    EXPECT_EQ(TextOf(*property), c.stored) << c.input;
  }
}

TEST(PropertyTest, NumericSettersConvertPerKind) {
  MM::IntegerProperty integer("I");
  // A double stored in an integer property is truncated toward zero, so -2.9 becomes -2.
  integer.Set(-2.9);
  long l = 0;
  integer.Get(l);
  EXPECT_EQ(l, -2);
  integer.Set(1e300);  // saturates instead of an undefined conversion
  integer.Get(l);
  EXPECT_EQ(l, LONG_MAX);

  MM::FloatProperty real("F");
  // Reading a float property as a long also truncates toward zero: -3.99 gives -3.
  real.Set(-3.99);
  real.Get(l);
  EXPECT_EQ(l, -3);
  real.Set(7L);
  // A long stored in a float property is written with the usual four decimals.
  EXPECT_EQ(TextOf(real), "7.0000");

  MM::StringProperty text("S");
  // A string property writes doubles with two significant digits, switching to exponent form when
  // needed: 3.14159 gives "3.1" and 123.0 gives "1.2e+02".
  const std::pair<double, const char*> doubles[] = {
      {0.5, "0.5"}, {3.14159, "3.1"}, {123.0, "1.2e+02"}};
  for (const auto& [value, expected] : doubles) {
    text.Set(value);
    EXPECT_EQ(TextOf(text), expected);
  }
  text.Set(-5L);
  EXPECT_EQ(TextOf(text), "-5");
  text.Set("12.5xyz");
  double d = 0;
  // Reading a string property as a number parses the leading number and ignores trailing text;
  // read as a long, 12.5 truncates to 12.
  text.Get(d);
  EXPECT_DOUBLE_EQ(d, 12.5);
  text.Get(l);
  EXPECT_EQ(l, 12);
}

TEST(PropertyTest, FloatRefusesValuesThatAreNotFinite) {
  MM::FloatProperty real("F");
  real.Set(2.5);
  // Texts that parse to NaN or infinity, or that overflow the range of double, are refused, and
  // the earlier 2.5 is kept.
  for (const char* text : {"nan", "-nan", "inf", "-inf", "1e400", "-1e400"}) {
    EXPECT_FALSE(real.Set(text)) << text;
    EXPECT_EQ(TextOf(real), "2.5000") << text;
  }
  EXPECT_FALSE(real.Set(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_TRUE(real.Set("1e-400"));  // underflows to 0
  EXPECT_EQ(TextOf(real), "0.0000");
}

TEST(PropertyTest, FloatTextIsCutAt59Characters) {
  MM::FloatProperty real("F");
  real.Set(1e300);
  // 1e300 written with four decimals would run to over 300 characters; the stored text stops at
  // 59.
  EXPECT_EQ(TextOf(real).size(), 59u);
}

TEST(PropertyTest, RoundingLeavesHugeValuesAlone) {
  namespace vt = value_text;
  const double huge = 1e12 + 0.5;  // x * scale is above 2^52: no +0.5, no floor
  // Once x times the scale is above 2^52 every double there is already whole, so rounding returns
  // x*scale/scale unchanged and SnapLowerBound returns its input.
  EXPECT_EQ(vt::RoundToGrid(huge, 10000.0), huge * 10000.0 / 10000.0);
  EXPECT_EQ(vt::SnapLowerBound(-huge, 10000.0), -huge);
  EXPECT_DOUBLE_EQ(vt::RoundToGrid(0.12345, 10000.0), 0.1235);
  // Negative values round symmetrically, away from zero.
  EXPECT_DOUBLE_EQ(vt::RoundToGrid(-0.12345, 10000.0), -0.1235);
  // FormatDefaultStream gives six significant digits like a default stream: 123.456789 becomes
  // "123.457" and 0.000001 becomes "1e-06".
  EXPECT_EQ(vt::FormatDefaultStream(123.456789), "123.457");
  EXPECT_EQ(vt::FormatDefaultStream(0.000001), "1e-06");
}

TEST(PropertyTest, IntegerLimitsAreInclusiveAndRefusalsKeepTheValue) {
  MM::IntegerProperty integer("I");
  // Both bounds are inclusive: 0 and 10 are accepted, while 11 and -1 are refused.
  ASSERT_TRUE(integer.SetLimits(0, 10));
  EXPECT_TRUE(integer.Set(0L));
  EXPECT_TRUE(integer.Set(10L));
  EXPECT_FALSE(integer.Set(11L));
  EXPECT_FALSE(integer.Set(-1L));
  EXPECT_TRUE(integer.Set("abc"));  // "abc" is 0, inside the range
  EXPECT_EQ(TextOf(integer), "0");
  integer.Set(7L);
  // Text is parsed before the range check, so "11" is refused and the earlier 7 stays.
  EXPECT_FALSE(integer.Set("11"));
  EXPECT_EQ(TextOf(integer), "7");
  // Limits never move the current value.
  ASSERT_TRUE(integer.SetLimits(0, 5));
  // Narrowing the range below the current value does not clamp 7.
  EXPECT_EQ(TextOf(integer), "7");
}

TEST(PropertyTest, FloatLimitsSnapInwardOntoTheGrid) {
  MM::FloatProperty real("F");
  ASSERT_TRUE(real.SetLimits(0.00001, 1.99999));
  // The lower bound snaps up onto the 0.0001 grid (0.00001 becomes 0.0001) and the upper bound
  // snaps down (1.99999 becomes 1.9999), so both stay inside the range asked for.
  EXPECT_DOUBLE_EQ(real.GetLowerLimit(), 0.0001);
  EXPECT_DOUBLE_EQ(real.GetUpperLimit(), 1.9999);
  EXPECT_FALSE(real.Set(1.99996));  // rounds to 2.0
  // The value is rounded before the check: 1.99994 rounds to 1.9999, which equals the upper bound
  // and is accepted.
  EXPECT_TRUE(real.Set(1.99994));
  EXPECT_EQ(TextOf(real), "1.9999");
}

TEST(PropertyTest, CommonLimitRule) {
  MM::IntegerProperty empty("I");
  // Equal bounds are refused; without limits both bounds read as 0.
  EXPECT_FALSE(empty.SetLimits(5, 5));
  EXPECT_FALSE(empty.HasLimits());
  EXPECT_EQ(empty.GetLowerLimit(), 0.0);
  EXPECT_EQ(empty.GetUpperLimit(), 0.0);

  MM::IntegerProperty listed("L");
  listed.ReplaceAllowedValues({"1", "0", "1"});
  // Allowed values are deduplicated and sorted, and while a list exists SetLimits is refused.
  EXPECT_EQ(listed.GetAllowedValues(), (std::vector<std::string>{"0", "1"}));
  EXPECT_FALSE(listed.SetLimits(0, 10));
  EXPECT_FALSE(listed.HasLimits());
  EXPECT_EQ(listed.GetUpperLimit(), 0.0);

  MM::IntegerProperty limited("M");
  ASSERT_TRUE(limited.SetLimits(0, 10));
  limited.ReplaceAllowedValues({});  // an empty list keeps the limits
  EXPECT_TRUE(limited.HasLimits());
  limited.ReplaceAllowedValues({"3"});
  // A non-empty list replaces the limits, so HasLimits turns false.
  EXPECT_FALSE(limited.HasLimits());

  MM::StringProperty text("S");
  // String properties never take limits.
  EXPECT_FALSE(text.SetLimits(0, 10));
  EXPECT_FALSE(text.HasLimits());
}

TEST(PropertyTest, AllowedValuesSortByteWise) {
  MM::StringProperty text("S");
  text.ReplaceAllowedValues({"b", "B", "ab", "a"});
  // Sorting is byte-wise, and matching is exact and case-sensitive, so "A" does not match; a null
  // pointer is never allowed.
  EXPECT_EQ(text.GetAllowedValues(), (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_TRUE(text.IsAllowedValue("ab"));
  EXPECT_FALSE(text.IsAllowedValue("A"));
  EXPECT_FALSE(text.IsAllowedValue(nullptr));
}

TEST(PropertyTest, SequencesKeepOverlongEntriesButAnswer39) {
  MM::FloatProperty real("F");
  real.EnableSequencing(2);
  EXPECT_TRUE(real.SequenceableFlag());
  // Capacity is 2, so the third append is still stored but answers 39.
  EXPECT_EQ(real.AppendToSequence("1"), 0);
  EXPECT_EQ(real.AppendToSequence("2"), 0);
  EXPECT_EQ(real.AppendToSequence("3"), 39);
  EXPECT_EQ(real.SequenceValues(), (std::vector<std::string>{"1", "2", "3"}));
  // A null entry is refused with 1 and is not stored.
  EXPECT_EQ(real.AppendToSequence(nullptr), 1);
  EXPECT_EQ(real.ResetSequence(), 0);
  EXPECT_TRUE(real.SequenceValues().empty());
  real.EnableSequencing(0);
  // A capacity of 0 turns sequencing off.
  EXPECT_FALSE(real.SequenceableFlag());
  EXPECT_EQ(real.CommitSequence(), 0);  // no action
}

}  // namespace

}  // namespace qv
