// The SDK's numbers are its binary interface: SDK libraries built by others
// answer and expect exactly these values. Every name of the vocabulary is
// pinned here to its raw number, and the pixel-format table to its entries.
#include "interface/sdk_vocabulary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace {

namespace sdk = qv::sdk;

// Pairs a constant's evaluated value with the raw number it must equal, and keeps the constant's
// spelling for failure messages.
struct Pin {
  const char* name;
  int64_t value;  // the constant
  int64_t raw;    // what it must be
};
// The macro stringizes the constant expression to make the name and widens both sides to int64_t,
// so enumerators, masks and negative numbers compare on one scale. For example, the raw
// 0xFF000000u becomes 4278190080 and does not wrap.
#define PIN(constant, raw) \
  Pin { #constant, static_cast < int64_t>(constant), static_cast < int64_t>(raw) }

// EXPECT rather than ASSERT, so every mismatching constant in a list is reported, each by name,
// instead of stopping at the first one.
void ExpectPinned(const std::vector<Pin>& pins) {
  for (const Pin& pin : pins) EXPECT_EQ(pin.value, pin.raw) << pin.name;
}

// Two names of one group never share a number (a copied line left unedited).
void ExpectDistinct(const std::vector<Pin>& pins) {
  // Maps each value to the first name seen with it. emplace refuses a repeated key and returns the
  // existing entry, whose name goes into the message.
  std::map<int64_t, const char*> seen;
  for (const Pin& pin : pins) {
    const auto [at, fresh] = seen.emplace(pin.value, pin.name);
    EXPECT_TRUE(fresh) << pin.name << " and " << at->second << " share " << pin.value;
  }
}

// The option numbers are sparse. Only the listed numbers are pinned; values in the gaps are not
// checked.
const std::vector<Pin> kOptions = {
    PIN(sdk::Option::Tec, 8),
    PIN(sdk::Option::ToneMapping, 10),
    PIN(sdk::Option::TriggerMode, 11),
    PIN(sdk::Option::OutputFormat, 12),
    PIN(sdk::Option::AutoExposurePolicy, 16),
    PIN(sdk::Option::Binning, 23),
    PIN(sdk::Option::Rotation, 24),
    PIN(sdk::Option::ConversionGain, 25),
    PIN(sdk::Option::PixelFormat, 26),
    PIN(sdk::Option::Sharpening, 30),
    PIN(sdk::Option::FactorySettings, 31),
    PIN(sdk::Option::TecPower, 32),
    PIN(sdk::Option::TecPowerMax, 33),
    PIN(sdk::Option::ByteOrder, 42),
    PIN(sdk::Option::FrameRateMax, 44),
    PIN(sdk::Option::FrameRate, 45),
    PIN(sdk::Option::Bandwidth, 46),
    PIN(sdk::Option::Denoise, 53),
    PIN(sdk::Option::HeaterMax, 54),
    PIN(sdk::Option::Heater, 55),
    PIN(sdk::Option::LowNoise, 56),
    PIN(sdk::Option::PowerConsumption, 57),
    PIN(sdk::Option::GlobalReset, 58),
    PIN(sdk::Option::AutoExposurePeak, 74),
    PIN(sdk::Option::AntiShutterEffect, 75),
    PIN(sdk::Option::DefectThresholds, 86),
    PIN(sdk::Option::HdrKB, 87),
    PIN(sdk::Option::HdrThreshold, 88),
    PIN(sdk::Option::LowPower, 102),
    PIN(sdk::Option::ReadoutMode, 105),
    PIN(sdk::Option::WhiteBalanceInterval, 108),
    PIN(sdk::Option::TecTargetRange, 109),
    PIN(sdk::Option::CorrelatedDoubleSampling, 110),
    PIN(sdk::Option::MechanicalShutter, 118),
    PIN(sdk::Option::Lane, 126),
    PIN(sdk::Option::VoltageBias, 127),
    PIN(sdk::Option::VoltageBiasRange, 128),
    PIN(sdk::Option::AntiBlooming, 139),
    PIN(sdk::Option::AntiBloomingMax, 140),
};

// Most get requests sit one below their matching set request, for example GetDirection 3 and
// SetDirection 4. GetDirections 1, GetCounter 23 and ResetCounter 24 have no such partner here.
const std::vector<Pin> kIoRequests = {
    PIN(sdk::IoRequest::GetDirections, 1),       PIN(sdk::IoRequest::GetDirection, 3),
    PIN(sdk::IoRequest::SetDirection, 4),        PIN(sdk::IoRequest::GetOutputInverter, 7),
    PIN(sdk::IoRequest::SetOutputInverter, 8),   PIN(sdk::IoRequest::GetInputActivation, 9),
    PIN(sdk::IoRequest::SetInputActivation, 10), PIN(sdk::IoRequest::GetDebouncerTime, 11),
    PIN(sdk::IoRequest::SetDebouncerTime, 12),   PIN(sdk::IoRequest::GetTriggerSource, 13),
    PIN(sdk::IoRequest::SetTriggerSource, 14),   PIN(sdk::IoRequest::GetTriggerDelay, 15),
    PIN(sdk::IoRequest::SetTriggerDelay, 16),    PIN(sdk::IoRequest::GetCounterSource, 19),
    PIN(sdk::IoRequest::SetCounterSource, 20),   PIN(sdk::IoRequest::GetCounterValue, 21),
    PIN(sdk::IoRequest::SetCounterValue, 22),    PIN(sdk::IoRequest::GetCounter, 23),
    PIN(sdk::IoRequest::ResetCounter, 24),       PIN(sdk::IoRequest::GetPwmSource, 29),
    PIN(sdk::IoRequest::SetPwmSource, 30),       PIN(sdk::IoRequest::GetOutputMode, 31),
    PIN(sdk::IoRequest::SetOutputMode, 32),      PIN(sdk::IoRequest::GetStrobeDelayMode, 33),
    PIN(sdk::IoRequest::SetStrobeDelayMode, 34), PIN(sdk::IoRequest::GetStrobeDelayTime, 35),
    PIN(sdk::IoRequest::SetStrobeDelayTime, 36), PIN(sdk::IoRequest::GetStrobeDuration, 37),
    PIN(sdk::IoRequest::SetStrobeDuration, 38),  PIN(sdk::IoRequest::GetUserValue, 39),
    PIN(sdk::IoRequest::SetUserValue, 40),
};

const std::vector<Pin> kEvents = {
    PIN(sdk::Event::Exposure, 1),
    PIN(sdk::Event::FrameReady, 4),
    PIN(sdk::Event::WhiteBalance, 6),
};

// Each raw word is written in unsigned hex and cast to int32_t before widening, so every status
// except Ok is negative: 0x80004005u becomes -2147467259.
const std::vector<Pin> kStatusWords = {
    PIN(sdk::Status::Ok, 0),
    PIN(sdk::Status::PullPending, static_cast<int32_t>(0x8000000au)),
    PIN(sdk::Status::PullPendingAlt, static_cast<int32_t>(0x8000ffffu)),
    PIN(sdk::Status::Fail, static_cast<int32_t>(0x80004005u)),
    PIN(sdk::Status::NotImplemented, static_cast<int32_t>(0x80004001u)),
    PIN(sdk::Status::NoInterface, static_cast<int32_t>(0x80004002u)),
    PIN(sdk::Status::Pointer, static_cast<int32_t>(0x80004003u)),
    PIN(sdk::Status::AccessDenied, static_cast<int32_t>(0x80070005u)),
    PIN(sdk::Status::ClosedHandle, static_cast<int32_t>(0x80070006u)),
    PIN(sdk::Status::InvalidArgument, static_cast<int32_t>(0x80070057u)),
    PIN(sdk::Status::WrongState, static_cast<int32_t>(0x8007139fu)),
};

// The group entries hold references to the vectors rather than copies. Distinctness is checked
// only within a group, since numbers repeat across groups: Option::TriggerMode and
// IoRequest::GetDebouncerTime are both 11.
TEST(SdkVocabulary, EachGroupPinsItsNumbersAndNoTwoNamesShareOne) {
  const struct {
    const char* group;
    const std::vector<Pin>& pins;
  } groups[] = {{"options", kOptions},
                {"I/O requests", kIoRequests},
                {"events", kEvents},
                {"status words", kStatusWords}};
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    ExpectPinned(g.pins);
    ExpectDistinct(g.pins);
  }
}

// No distinctness check here, because some names share a number: DeviceMode::Last and Capture are
// both 3, and LaneQuery::Count equals TagMask.
TEST(SdkVocabulary, ValuesAndBitsPinTheirNumbers) {
  // The PackRange pin shows the layout: the high bound fills the upper 16 bits (400 is 0x0190) and
  // the low bound fills the lower 16 bits in two's complement (-500 is 0xFE0C).
  ExpectPinned({
      PIN(sdk::TriggerMode::FreeRunning, 0),
      PIN(sdk::TriggerMode::Software, 1),
      PIN(sdk::TriggerMode::External, 2),
      PIN(sdk::DeviceMode::Opened, 0),
      PIN(sdk::DeviceMode::Setup, 1),
      PIN(sdk::DeviceMode::Capture, 3),
      PIN(sdk::DeviceMode::Last, 3),
      PIN(sdk::TriggerSource::OptoIsolatedInput, 0),
      PIN(sdk::TriggerSource::Gpio0, 1),
      PIN(sdk::TriggerSource::Gpio1, 2),
      PIN(sdk::TriggerSource::Counter, 3),
      PIN(sdk::TriggerSource::Pwm, 4),
      PIN(sdk::TriggerSource::Software, 5),
      PIN(sdk::TriggerSource::LastHardware, 4),
      PIN(sdk::TriggerSource::Last, 5),
      PIN(sdk::OutputFormat::Colour16, 1),
      PIN(sdk::OutputFormat::Colour8, 2),
      PIN(sdk::OutputFormat::Mono8, 3),
      PIN(sdk::OutputFormat::Mono16, 4),
      PIN(sdk::ExposurePolicy::ExposureOnly, 0),
      PIN(sdk::ExposurePolicy::ExposurePreferred, 1),
      PIN(sdk::ExposurePolicy::GainOnly, 2),
      PIN(sdk::ExposurePolicy::GainPreferred, 3),
      PIN(sdk::Binning::FactorMask, 0x0F),
      PIN(sdk::Binning::AverageBit, 0x80),
      PIN(sdk::Binning::MaxFactor, 8),
      PIN(sdk::Sharpening::ValueMask, 0xFFFF),
      PIN(sdk::Sharpening::WriteBit, 0x20000),
      PIN(sdk::LaneQuery::TagMask, 0xFF000000u),
      PIN(sdk::LaneQuery::IndexMask, 0x00FFFFFFu),
      PIN(sdk::LaneQuery::Count, 0xFF000000u),
      PIN(sdk::LaneQuery::Width, 0xFE000000u),
      PIN(sdk::TecRange::DefaultLow, -500),
      PIN(sdk::TecRange::DefaultHigh, 400),
      PIN(sdk::PackRange(sdk::TecRange::DefaultLow, sdk::TecRange::DefaultHigh), 0x0190FE0C),
      PIN(sdk::IoDirection::Input, 1),
      PIN(sdk::IoDirection::Output, 2),
      PIN(sdk::GainMode::Hdr, 3),
      PIN(sdk::CorrectionStatus::Idle, 0),
      PIN(sdk::CorrectionStatus::Enabled, 1),
      PIN(sdk::CorrectionStatus::Initialised, 2),
      PIN(sdk::CorrectionStatus::StateMask, 0xFF),
      PIN(sdk::CorrectionStatus::CountMask, 0xFF),
      PIN(sdk::CorrectionStatus::DoneShift, 8),
      PIN(sdk::CorrectionStatus::RequestedShift, 16),
  });
}

// The size check comes first so the loop cannot read past either array. Indexing by GainMode::Hdr,
// which is 3, must reach the last name.
TEST(SdkVocabulary, GainModeNamesAreTheSdkTexts) {
  const char* const expected[] = {"Sensitive", "High Fullwell Capacity", "Balance",
                                  "High Dynamic Range (HDR)"};
  ASSERT_EQ(std::size(sdk::GainModeNames), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(sdk::GainModeNames[i], expected[i]) << i;
  }
  EXPECT_STREQ(sdk::GainModeNames[sdk::GainMode::Hdr], "High Dynamic Range (HDR)");
}

// Each row is checked both ways, index to entry and name back to index. The HDR*HL formats report
// depth 16 whatever number their name carries.
TEST(SdkVocabulary, PixelFormatTableEntries) {
  const struct {
    int index;
    const char* name;
    unsigned depth;
  } table[] = {
      {0, "RAW8", 8},        {1, "RAW10", 10},    {2, "RAW12", 12},    {3, "RAW14", 14},
      {4, "RAW16", 16},      {5, "YUV411", 8},    {6, "VUYY", 8},      {7, "YUV444", 8},
      {8, "RGB888", 8},      {9, "GMCY8", 8},     {10, "GMCY12", 12},  {11, "UYVY", 8},
      {12, "RAW12PACK", 12}, {13, "RAW11", 11},   {14, "HDR8HL", 16},  {15, "HDR10HL", 16},
      {16, "HDR11HL", 16},   {17, "HDR12HL", 16}, {18, "HDR14HL", 16}, {19, "RAW10PACK", 10},
      {20, "RAW14PACK", 14},
  };
  // 21 rows, so valid indices run from 0 to 20. The lookup test below treats 21 as the first index
  // outside the table.
  ASSERT_EQ(sdk::PixelFormatCount, static_cast<int>(std::size(table)));
  for (const auto& row : table) {
    const sdk::PixelFormat* format = sdk::PixelFormatAt(row.index);
    ASSERT_NE(format, nullptr) << row.name;
    EXPECT_EQ(format->index, row.index) << row.name;
    EXPECT_STREQ(format->name, row.name) << row.index;
    EXPECT_EQ(format->depth, row.depth) << row.name;
    EXPECT_EQ(sdk::PixelFormatIndex(row.name), row.index) << row.name;
  }
  // The index names used by the module and the simulator.
  ExpectPinned({
      PIN(sdk::Format::Raw8, 0),       PIN(sdk::Format::Raw10, 1),
      PIN(sdk::Format::Raw12, 2),      PIN(sdk::Format::Raw14, 3),
      PIN(sdk::Format::Raw16, 4),      PIN(sdk::Format::Yuv411, 5),
      PIN(sdk::Format::Vuyy, 6),       PIN(sdk::Format::Yuv444, 7),
      PIN(sdk::Format::Rgb888, 8),     PIN(sdk::Format::Gmcy8, 9),
      PIN(sdk::Format::Gmcy12, 10),    PIN(sdk::Format::Uyvy, 11),
      PIN(sdk::Format::Raw12Pack, 12), PIN(sdk::Format::Raw11, 13),
      PIN(sdk::Format::Hdr8HL, 14),    PIN(sdk::Format::Hdr10HL, 15),
      PIN(sdk::Format::Hdr11HL, 16),   PIN(sdk::Format::Hdr12HL, 17),
      PIN(sdk::Format::Hdr14HL, 18),   PIN(sdk::Format::Raw10Pack, 19),
      PIN(sdk::Format::Raw14Pack, 20),
  });
}

TEST(SdkVocabulary, LookupsStayInsideTheirTables) {
  // 1LL << 40 would become 0, a valid index, if narrowed to 32 bits. Expecting nullptr means the
  // value must reach the range check unnarrowed.
  for (long long outside : {-1LL, 21LL, 1LL << 40}) {
    EXPECT_EQ(sdk::PixelFormatAt(outside), nullptr) << outside;
  }
  // Name lookup needs an exact, case-sensitive match: a prefix, a lower-case spelling and an empty
  // name all give -1.
  EXPECT_EQ(sdk::PixelFormatIndex("RAW"), -1);
  EXPECT_EQ(sdk::PixelFormatIndex("raw8"), -1);
  EXPECT_EQ(sdk::PixelFormatIndex(""), -1);

  // Both pending codes count as pending, while Fail and Ok do not.
  EXPECT_TRUE(sdk::Status::IsPullPending(sdk::Status::PullPending));
  EXPECT_TRUE(sdk::Status::IsPullPending(sdk::Status::PullPendingAlt));
  EXPECT_FALSE(sdk::Status::IsPullPending(sdk::Status::Fail));
  EXPECT_FALSE(sdk::Status::IsPullPending(sdk::Status::Ok));

  const struct {
    long long source;
    bool hardware;
  } sources[] = {{-1, false}, {0, true}, {4, true}, {5, false}, {4294967295LL, false}};
  for (const auto& s : sources) {
    EXPECT_EQ(sdk::TriggerSource::IsHardware(s.source), s.hardware) << s.source;
  }
}

#undef PIN

}  // namespace
