// The metadata store: keys, order, serialised text, the key error.
#include "framework/metadata.h"

#include <gtest/gtest.h>

#include "framework/image_tag_text.h"

namespace qv {

namespace {

// The store serialises as a count line, then for each tag in key order the lines "s", name,
// device, read-only flag and value. The key is the bare name when the device is "_", and
// "device-name" otherwise. So "Cam1-Exposure" sorts between "B" and "a", because upper-case
// letters come before lower-case ones in byte order.
TEST(MetadataTest, SerialisesInKeyOrder) {
  ImageMetadata store;
  // An empty store is just the count line "0\n", with no tag blocks after it.
  EXPECT_EQ(store.Serialize(), "0\n");
  store.PutTag("a", "_", "2");
  // An empty value still takes its own line, which shows up as the blank line in the "B" block
  // below.
  store.PutTag("B", "_", "");
  store.PutTag("Exposure", "Cam1", "10");
  EXPECT_EQ(store.GetKeys(), (std::vector<std::string>{"B", "Cam1-Exposure", "a"}));
  EXPECT_EQ(store.Serialize(),
            "3\n"
            "s\nB\n_\n1\n\n"
            "s\nExposure\nCam1\n1\n10\n"
            "s\na\n_\n1\n2\n");
}

TEST(MetadataTest, PutReplacesRemoveIsSilentAndMissingKeysThrow) {
  ImageMetadata store;
  store.PutTag("Exposure", "Cam1", "1");
  store.PutTag("Exposure", "Cam1", "2");
  // A null value is kept as empty text, as the GetValue on "Gain" further down shows.
  store.PutTag("Gain", "_", nullptr);
  // The second put on "Cam1-Exposure" replaced the first rather than adding a tag, so only two
  // keys remain.
  EXPECT_EQ(store.TagCount(), 2u);
  MetadataSingleTag tag = store.GetSingleTag("Cam1-Exposure");
  EXPECT_EQ(tag.GetValue(), "2");
  EXPECT_EQ(tag.GetName(), "Exposure");
  EXPECT_TRUE(tag.IsReadOnly());
  EXPECT_EQ(store.GetSingleTag("Gain").GetValue(), "");
  // Removing a key that was never stored neither throws nor changes the count.
  store.RemoveTag("nothing");
  store.RemoveTag("Gain");
  EXPECT_EQ(store.TagCount(), 1u);
  store.Clear();
  try {
    store.GetSingleTag("Cam1-Exposure");
    FAIL() << "no exception";
  } catch (const MetadataError& error) {
    EXPECT_EQ(error.GetMessage(), "Undefined metadata key");
    // The error is caught through the MetadataError base, and the cast checks that its dynamic
    // type is the derived MetadataKeyError.
    EXPECT_NE(dynamic_cast<const MetadataKeyError*>(&error), nullptr);
  }
}

TEST(MetadataTest, RestoreReadsTheFourLines) {
  MetadataSingleTag tag;
  // Any flag line other than "0" restores as read-only; the "7" here is written back as "1" by
  // Serialize.
  EXPECT_TRUE(tag.Restore("Name\nDev\n7\nV\n"));
  EXPECT_EQ(tag.GetName(), "Name");
  EXPECT_EQ(tag.GetDevice(), "Dev");
  EXPECT_TRUE(tag.IsReadOnly());
  EXPECT_EQ(tag.GetValue(), "V");
  EXPECT_EQ(tag.Serialize(), "Name\nDev\n1\nV\n");
  std::unique_ptr<MetadataTag> copy(tag.Clone());
  EXPECT_EQ(copy->Serialize(), tag.Serialize());
  // A single tag answers null when asked for its array form, and so does its clone.
  EXPECT_EQ(copy->AsArrayTag(), nullptr);
}

// A text of fewer than four lines replaces every field all the same, so the
// result never depends on what the tag held before.
TEST(MetadataTest, RestoreOfAShortTextReplacesEveryField) {
  struct Case {
    const char* text;
    bool complete;
    const char* name;
    const char* device;
    bool readOnly;
    const char* value;
  };
  const Case cases[] = {
      {"", false, "", "", false, ""},
      {"Name", false, "Name", "", false, ""},
      {"Name\nDev\n1\n", false, "Name", "Dev", true, ""},
      {"Name\nDev\n0\nV", true, "Name", "Dev", false, "V"},
  };
  for (const Case& c : cases) {
    MetadataSingleTag tag("old", "old device", true);
    tag.SetValue("old value");
    // Restore reports true only when the value line is present; a final line without a trailing
    // newline still counts, as the last case shows, while three lines with no value give false.
    EXPECT_EQ(tag.Restore(c.text), c.complete) << c.text;
    EXPECT_EQ(tag.GetName(), c.name);
    EXPECT_EQ(tag.GetDevice(), c.device);
    EXPECT_EQ(tag.IsReadOnly(), c.readOnly);
    EXPECT_EQ(tag.GetValue(), c.value);
  }
}

TEST(MetadataTest, PerImageTextFollowsTheLabel) {
  qv::ImageTagText text;
  // The per-image text is a one-tag store with name "Camera", device "_" and flag 1, whose value
  // is the label, so an empty label leaves an empty last line.
  EXPECT_EQ(text.ForLabel("Cam1"), "1\ns\nCamera\n_\n1\nCam1\n");
  EXPECT_EQ(text.ForLabel("Cam2"), "1\ns\nCamera\n_\n1\nCam2\n");
  EXPECT_EQ(text.ForLabel(""), "1\ns\nCamera\n_\n1\n\n");
}

}  // namespace

}  // namespace qv
