// The device base seen from the host: codes, recorded names, error texts,
// host buffers, creation helpers and the camera tag store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_camera.h"
#include "tests/support/recording_host.h"

namespace qv {

namespace {

// SetUp attaches the RecordingHost, so log messages and change notices from the base reach host.
class DeviceBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { camera.SetCallback(&host); }

  // Returns the text ErrorText writes. When known is given, it also receives ErrorText's answer of
  // whether the code is one it knows.
  std::string Error(int code, bool* known = nullptr) {
    char text[HostStringLimit];
    bool result = camera.ErrorText(code, text);
    if (known) *known = result;
    return text;
  }
  std::string Read(const char* name) {
    // The buffer is filled with "unset" first, so a read that writes nothing shows up as that
    // text.
    char text[HostStringLimit] = "unset";
    EXPECT_EQ(camera.ReadProperty(name, text), 0) << name;
    return text;
  }

  test::RecordingHost host;
  TestCamera camera;
};

// Counts its own destruction, so ownership mistakes show up as counts.
struct CountedAction : MM::ActionFunctor {
  // Holds a reference to a counter owned by the test. The counter must outlive the action.
  explicit CountedAction(int& deaths) : deaths(deaths) {}
  ~CountedAction() override { ++deaths; }
  int Execute(MM::PropertyBase*, MM::ActionKind) override { return 0; }
  int& deaths;
};

// The camera base alone creates exactly four properties, in this name order, each starting at "0".
// PropertyNameAt and AllowedValueAt return false for an index past the end. A missing name gives
// false or a count of 0, not an error code.
TEST_F(DeviceBaseTest, CameraBaseStartsWithTheFourTransposeProperties) {
  EXPECT_EQ(camera.PropertyCount(), 4u);
  char name[HostStringLimit];
  const char* expected[] = {"TransposeCorrection", "TransposeMirrorX", "TransposeMirrorY",
                            "TransposeXY"};
  for (unsigned i = 0; i < 4; ++i) {
    ASSERT_TRUE(camera.PropertyNameAt(i, name));
    EXPECT_STREQ(name, expected[i]);
    EXPECT_EQ(Read(name), "0");
  }
  EXPECT_FALSE(camera.PropertyNameAt(4, name));
  char value[HostStringLimit];
  EXPECT_EQ(camera.AllowedValueCount("TransposeMirrorX"), 2u);
  EXPECT_TRUE(camera.AllowedValueAt("TransposeMirrorX", 0, value));
  EXPECT_STREQ(value, "0");
  EXPECT_TRUE(camera.AllowedValueAt("TransposeMirrorX", 1, value));
  EXPECT_STREQ(value, "1");
  EXPECT_FALSE(camera.AllowedValueAt("TransposeMirrorX", 2, value));
  EXPECT_FALSE(camera.AllowedValueAt("missing", 0, value));
  EXPECT_EQ(camera.AllowedValueCount("missing"), 0u);
  int kind = 0;
  EXPECT_EQ(camera.PropertyKindOf("TransposeXY", kind), 0);
  EXPECT_EQ(kind, 3);
}

// Allowed values are compared as exact strings. "1.0" and "01" are refused with code 3 even though
// they equal 1 as numbers, and the stored value stays "0".
TEST_F(DeviceBaseTest, WritesAreCheckedAgainstAllowedValuesAsExactTexts) {
  for (const char* refused : {"2", "1.0", "01", ""}) {
    EXPECT_EQ(camera.WriteProperty("TransposeXY", refused), 3) << refused;
    EXPECT_EQ(Read("TransposeXY"), "0");
  }
  EXPECT_EQ(camera.WriteProperty("TransposeXY", "1"), 0);
  EXPECT_EQ(Read("TransposeXY"), "1");
}

// Code 2's text appends the last recorded property name and then clears it, so a second call ends
// with an empty name. A successful read also records the name, as the code 3 text shows.
TEST_F(DeviceBaseTest, ErrorTextAppendsAndClearsTheLastPropertyName) {
  EXPECT_EQ(camera.WriteProperty("Nope", "1"), 2);
  EXPECT_EQ(Error(2), "Invalid property name encountered: Nope");
  EXPECT_EQ(Error(2), "Invalid property name encountered: ");

  Read("TransposeXY");
  EXPECT_EQ(Error(3), "Invalid property value: TransposeXY");

  Read("TransposeXY");
  bool known = false;
  // Code 1's text carries no name, yet it still clears the recorded one.
  EXPECT_EQ(Error(1, &known), "Unknown error in the device");
  EXPECT_TRUE(known);
  EXPECT_EQ(camera.LastPropertyName(), "");  // any known code clears it

  // Unknown codes leave the name for a later text.
  Read("TransposeXY");
  // Unknown codes are given in decimal and hex: 25 is 19 hex, 10001 is 2711 hex, and -1 appears as
  // its 32-bit form ffffffff. The name survives these texts, so the code 4 text that follows still
  // ends with TransposeXY.
  EXPECT_EQ(Error(25, &known), "Error code 25 (19 hex)");
  EXPECT_FALSE(known);
  EXPECT_EQ(Error(-1), "Error code -1 (ffffffff hex)");
  EXPECT_EQ(Error(10001), "Error code 10001 (2711 hex)");
  EXPECT_EQ(Error(4), "Duplicate property names are not allowed: TransposeXY");

  // These known texts take no property name.
  EXPECT_EQ(Error(14), "Serial command failed.  Is the device connected to the serial port?");
  EXPECT_EQ(Error(30),
            "Camera is busy acquiring images.  Stop camera activity before changing this property");
  EXPECT_EQ(Error(41), "This command has not yet been implemented for this device.");
}

// Each call uses a name that does not exist and must answer 2. The nine queries and setters record
// that name; PropertyKindOf fails without recording it.
TEST_F(DeviceBaseTest, WhichOperationsRecordTheName) {
  bool flag;
  double number;
  int kind;
  struct Case {
    const char* name;
    std::function<int()> call;
    bool records;
  };
  const Case cases[] = {
      {"r1", [&] { return camera.IsPropertyReadOnly("r1", flag); }, true},
      {"r2", [&] { return camera.IsPropertyPreInit("r2", flag); }, true},
      {"r3", [&] { return camera.PropertyHasLimits("r3", flag); }, true},
      {"r4", [&] { return camera.PropertyLowerLimit("r4", number); }, true},
      {"r5", [&] { return camera.PropertyUpperLimit("r5", number); }, true},
      {"r6", [&] { return camera.PropertyCanSequence("r6", flag); }, true},
      {"r7", [&] { return camera.BeginPropertySequence("r7"); }, true},
      {"r8", [&] { return camera.AppendPropertySequence("r8", "1"); }, true},
      {"r9", [&] { return camera.SetPropertyLimits("r9", 0, 1); }, true},
      {"n1", [&] { return camera.PropertyKindOf("n1", kind); }, false},
  };
  for (const Case& c : cases) {
    // Code 1 is known, so this call clears any name left over from the case before.
    Error(1);  // clears
    EXPECT_EQ(c.call(), 2) << c.name;
    EXPECT_EQ(camera.LastPropertyName(), c.records ? c.name : "") << c.name;
  }
}

TEST_F(DeviceBaseTest, SequenceOperationsGateOnSequenceability) {
  // A property without sequencing refuses sequence calls with 38. After that code's text, no name
  // is left recorded.
  EXPECT_EQ(camera.BeginPropertySequence("TransposeXY"), 38);
  EXPECT_EQ(Error(38), "This property is not sequenceable");
  EXPECT_EQ(camera.LastPropertyName(), "");

  // A handler that enables sequencing when asked, and answers the others.
  struct Handler {
    std::vector<MM::ActionKind> kinds;
    // Logs each action kind it is called with. It grants a capacity of 2 when asked, and fails the
    // sequence start with 11.
    int Handle(MM::PropertyBase* property, MM::ActionKind kind) {
      kinds.push_back(kind);
      if (kind == MM::ActionKind::QuerySequencing) property->EnableSequencing(2);
      return kind == MM::ActionKind::SequenceStart ? 11 : 0;
    }
  } handler;
  ASSERT_EQ(camera.CreateProperty("Seq", "0", MM::PropertyKind::Float, false,
                                  new MM::Action<Handler>(&handler, &Handler::Handle)),
            0);
  long capacity = 0;
  // The capacity comes from the handler's answer to the sequencing query.
  EXPECT_EQ(camera.PropertySequenceCapacity("Seq", capacity), 0);
  EXPECT_EQ(capacity, 2);
  // The handler's 11 is returned as it is, and no name is recorded for it.
  EXPECT_EQ(camera.BeginPropertySequence("Seq"), 11);
  EXPECT_EQ(camera.LastPropertyName(), "");  // a handler's code is passed on unrecorded
  EXPECT_EQ(camera.EndPropertySequence("Seq"), 0);
  EXPECT_EQ(camera.ResetPropertySequence("Seq"), 0);
  EXPECT_EQ(camera.AppendPropertySequence("Seq", "1"), 0);
  EXPECT_EQ(camera.AppendPropertySequence("Seq", "2"), 0);
  // A third entry exceeds the capacity of 2, so it is refused with 39.
  EXPECT_EQ(camera.AppendPropertySequence("Seq", "3"), 39);
  EXPECT_EQ(camera.CommitPropertySequence("Seq"), 0);
  // Committing hands the loaded sequence to the handler as its last call.
  EXPECT_EQ(handler.kinds.back(), MM::ActionKind::SequenceLoaded);
}

TEST_F(DeviceBaseTest, WriteSemantics) {
  struct Refuser {
    // Fails every apply with 32 and accepts every other action kind.
    int Handle(MM::PropertyBase*, MM::ActionKind kind) {
      return kind == MM::ActionKind::Apply ? 32 : 0;
    }
  } refuser;
  camera.CreateProperty("Locked", "a", MM::PropertyKind::String, true);
  camera.CreateProperty("Refused", "a", MM::PropertyKind::String, false,
                        new MM::Action<Refuser>(&refuser, &Refuser::Handle));
  camera.CreateIntegerProperty("Range", 5);
  camera.SetPropertyLimits("Range", 0, 10);

  // A read-only property answers 0 to a write but keeps its value.
  EXPECT_EQ(camera.WriteProperty("Locked", "b"), 0);  // ignored, not refused
  EXPECT_EQ(Read("Locked"), "a");
  Error(1);
  // The handler's refusal is returned and the name is recorded, but the written "b" is already
  // stored and stays.
  EXPECT_EQ(camera.WriteProperty("Refused", "b"), 32);
  EXPECT_EQ(camera.LastPropertyName(), "Refused");
  EXPECT_EQ(Read("Refused"), "b");  // the stored value stays
  // A value above the upper limit of 10 is refused with 3, and the stored 5 is kept.
  EXPECT_EQ(camera.WriteProperty("Range", "11"), 3);
  EXPECT_EQ(Read("Range"), "5");
  bool flag = false;
  EXPECT_EQ(camera.IsPropertyReadOnly("Range", flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(camera.IsPropertyPreInit("Range", flag), 0);
  EXPECT_FALSE(flag);
}

TEST_F(DeviceBaseTest, CreationHelpers) {
  ASSERT_EQ(camera.CreateFloatProperty("Six", 123.456789, false), 0);
  // 123.456789 is first cut to six significant digits (123.457) and then shown with four decimals.
  EXPECT_EQ(Read("Six"), "123.4570");  // six significant digits first
  ASSERT_EQ(camera.CreateFloatProperty("Tenth", 0.1, true), 0);
  EXPECT_EQ(Read("Tenth"), "0.1000");
  ASSERT_EQ(camera.CreateIntegerProperty("Count", -42), 0);
  EXPECT_EQ(Read("Count"), "-42");
  int kind = 0;
  camera.PropertyKindOf("Tenth", kind);
  // Float properties report kind 2. The transpose properties report 3.
  EXPECT_EQ(kind, 2);
}

// Every refused creation destroys the action it was given: three for a duplicate name (code 4) and
// one for an unknown kind 9 (code 5). That makes four destructions.
TEST_F(DeviceBaseTest, RefusedCreationsDestroyTheirActions) {
  int deaths = 0;
  EXPECT_EQ(camera.CreateProperty("TransposeXY", "0", MM::PropertyKind::Integer, false,
                                  new CountedAction(deaths)),
            4);
  EXPECT_EQ(camera.CreateProperty("Bad", "0", static_cast<MM::PropertyKind>(9), false,
                                  new CountedAction(deaths)),
            5);
  EXPECT_EQ(camera.CreateFloatProperty("TransposeXY", 1.0, false, new CountedAction(deaths)), 4);
  EXPECT_EQ(camera.CreateIntegerProperty("TransposeXY", 1, new CountedAction(deaths)), 4);
  EXPECT_EQ(deaths, 4);
  {
    // An accepted action is owned by the camera's table. It is destroyed only when the camera goes
    // at the end of this block.
    TestCamera other;
    ASSERT_EQ(other.CreateProperty("Kept", "0", MM::PropertyKind::Integer, false,
                                   new CountedAction(deaths)),
              0);
    EXPECT_EQ(deaths, 4);
  }
  EXPECT_EQ(deaths, 5);  // the table destroyed the accepted one
}

TEST_F(DeviceBaseTest, SetPropertyLimitsLogsARefusal) {
  // Refused limits return 24 and log one message that is not debug-only. The numbers are printed
  // with six significant digits, so 123.456789 appears as 123.457.
  EXPECT_EQ(camera.SetPropertyLimits("TransposeXY", 0.5, 123.456789), 24);
  ASSERT_EQ(host.Logs().size(), 1u);
  EXPECT_EQ(host.Logs()[0].text,
            "Device adapter requests invalid values ( 0.5, 123.457) for property: TransposeXY");
  EXPECT_FALSE(host.Logs()[0].debugOnly);
  camera.CreateIntegerProperty("Range", 5);
  EXPECT_EQ(camera.SetPropertyLimits("Range", 0, 10), 0);
  bool has = false;
  camera.PropertyHasLimits("Range", has);
  EXPECT_TRUE(has);
  camera.SetCallback(nullptr);
  // Equal lower and upper limits are refused as well. With no host attached, nothing is logged.
  EXPECT_EQ(camera.SetPropertyLimits("Range", 3, 3), 24);  // no host: nothing logged
  EXPECT_EQ(host.Logs().size(), 1u);
}

TEST_F(DeviceBaseTest, IdentityTextsAreCutAt1023Characters) {
  const std::string longLabel(2000, 'L');
  camera.SetLabel(longLabel.c_str());
  char text[HostStringLimit];
  // The buffer is filled with 'x' first, so a missing terminator after the 1023 copied characters
  // would show up in the comparison.
  std::memset(text, 'x', sizeof text);
  camera.GetLabel(text);
  EXPECT_EQ(std::string(text), longLabel.substr(0, 1023));

  camera.SetModuleName("Quorvex");
  camera.GetModuleName(text);
  EXPECT_STREQ(text, "Quorvex");
  camera.SetDescription("desc");
  camera.GetDescription(text);
  EXPECT_STREQ(text, "desc");
  camera.SetDelayMs(2.5);
  EXPECT_EQ(camera.DelayMs(), 2.5);
  EXPECT_FALSE(camera.UsesDelay());
  int handle;
  camera.SetLibraryHandle(&handle);
  EXPECT_EQ(camera.LibraryHandle(), &handle);
  // Fixed answers from the base: device type 2, hook 0, status query -2, and never busy.
  EXPECT_EQ(camera.DeviceType(), 2);
  EXPECT_EQ(camera.HostHook(), 0);
  EXPECT_EQ(camera.HostStatusQuery(), -2);
  EXPECT_FALSE(camera.IsBusy());
}

TEST_F(DeviceBaseTest, ParentIdIsCutAndForwardedToHubId) {
  const std::string id(1500, 'h');
  camera.SetParentId(id.c_str());
  char text[HostStringLimit];
  camera.GetParentId(text);
  // The parent id is cut to 1023 characters, like the label.
  EXPECT_EQ(std::string(text), id.substr(0, 1023));

  // Once a HubID property exists, setting the parent id also writes it there.
  camera.CreateProperty("HubID", "", MM::PropertyKind::String, false);
  camera.SetParentId("hub-7");
  EXPECT_EQ(Read("HubID"), "hub-7");
}

TEST_F(DeviceBaseTest, NullTextsFromAHostDoNotCrash) {
  char text[HostStringLimit];
  bool flag;
  // A null name gives 2, and so does a missing name checked before the null buffer. An existing
  // property with no output buffer gives 21.
  EXPECT_EQ(camera.ReadProperty(nullptr, text), 2);
  EXPECT_EQ(camera.ReadProperty("TransposeXY", nullptr), 21);  // nowhere to put the value
  EXPECT_EQ(camera.ReadProperty("Missing", nullptr), 2);
  EXPECT_EQ(camera.WriteProperty(nullptr, "1"), 2);
  EXPECT_EQ(camera.WriteProperty("TransposeXY", nullptr), 3);
  EXPECT_FALSE(camera.PropertyExists(nullptr));
  EXPECT_EQ(camera.IsPropertyReadOnly(nullptr, flag), 2);
  EXPECT_EQ(camera.AllowedValueCount(nullptr), 0u);
  EXPECT_FALSE(camera.AllowedValueAt(nullptr, 0, text));
  EXPECT_EQ(camera.BeginPropertySequence(nullptr), 2);
  // Sequencing is checked before the value, so a null value on a non-sequenceable property still
  // gives 38.
  EXPECT_EQ(camera.AppendPropertySequence("TransposeXY", nullptr), 38);
  EXPECT_FALSE(camera.ErrorText(2, nullptr));
  EXPECT_FALSE(camera.PropertyNameAt(0, nullptr));
  EXPECT_FALSE(camera.AllowedValueAt("TransposeXY", 0, nullptr));
  // These calls return nothing. The test only needs them to return without crashing.
  camera.SetLabel(nullptr);
  camera.GetLabel(nullptr);
  camera.SetParentId(nullptr);
  camera.AddCameraTag(nullptr, nullptr, nullptr);
  camera.RemoveCameraTag(nullptr);
  camera.GetCameraTags(nullptr);
}

TEST_F(DeviceBaseTest, DeliveryWithoutAHostAnswersNoCallback) {
  camera.SetCallback(nullptr);
  // With no host attached, image delivery and a sequence step both answer 13.
  EXPECT_EQ(camera.DeliverImage(), 13);
  EXPECT_EQ(camera.RunSequenceStep(), 13);
}

TEST_F(DeviceBaseTest, CameraTagStore) {
  camera.AddCameraTag("Exposure", "Cam1", "10");
  camera.AddCameraTag("Binning", "_", "1");
  // A tag whose device is "_" keeps its bare name. Any other device prefixes its name with a
  // hyphen, as in "Cam1-Exposure". The keys come back in name order, not in the order they were
  // added.
  EXPECT_EQ(camera.CameraTagKeys(), (std::vector<std::string>{"Binning", "Cam1-Exposure"}));
  EXPECT_EQ(camera.CameraTagValue("Cam1-Exposure"), "10");
  // The bare name of a prefixed tag is not a key, and looking it up throws.
  EXPECT_THROW(camera.CameraTagValue("Exposure"), MetadataKeyError);
  char text[HostStringLimit];
  camera.GetCameraTags(text);
  // The serialized store starts with the tag count. Each tag then follows, with its name and
  // device given separately.
  EXPECT_STREQ(text, "2\ns\nBinning\n_\n1\n1\ns\nExposure\nCam1\n1\n10\n");
  camera.RemoveCameraTag("Binning");
  // Removing a tag that is already gone leaves the store as it is.
  camera.RemoveCameraTag("Binning");
  EXPECT_EQ(camera.CameraTagKeys().size(), 1u);

  // A store longer than the host buffer is cut to 1023 characters and a NUL.
  camera.AddCameraTag("Long", "_", std::string(3000, 'v').c_str());
  // Prefilled again, so that the length check sees the NUL written at position 1023.
  std::memset(text, 'x', sizeof text);
  camera.GetCameraTags(text);
  EXPECT_EQ(std::strlen(text), 1023u);
}

}  // namespace

}  // namespace qv
