// A property is created with the value its first refresh stores: the
// catalogue and the handlers take it from one reading. Checked on every
// model of the simulated SDK, whose cameras answer every read.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "camera/controls/catalogue.h"
#include "interface/sdk_entry_points.h"
#include "sim/sim_control.h"
#include "tests/support/fake_context.h"

namespace qv {

namespace {

constexpr const char* kModels[] = {"Quorvex M5 Cool", "Quorvex C8 ISP", "Quorvex G3 GigE",
                                   "Quorvex C4 HDR"};

// The sensor temperature, which the simulated camera moves by itself
// between two reads.
const std::set<std::string> kMoving = {"Temperature"};

struct Simulator {
  void* handle = dlopen(QUORVEX_SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  template <class Fn>
  Fn Entry(const char* name) const {
    return reinterpret_cast<Fn>(handle != nullptr ? dlsym(handle, name) : nullptr);
  }
};

const Simulator& Sim() {
  static const Simulator sim;
  return sim;
}

// Every property as a host reads it: refreshed first.
std::map<std::string, std::string> ReadAll(test::FakeContext& context) {
  std::map<std::string, std::string> values;
  std::string name;
  for (unsigned i = 0; context.table.NameAt(i, name); ++i) {
    std::string value;
    EXPECT_EQ(context.table.GetPropertyText(name, value), 0) << name;
    values[name] = value;
  }
  return values;
}

class ReadingParity : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadingParity, EveryPropertyIsCreatedWithWhatItsRefreshShows) {
  const Simulator& sim = Sim();
  ASSERT_NE(sim.handle, nullptr) << dlerror();
  // The cooler's power held at a third of its maximum (the camera would
  // compute it from the moving temperature): a percentage with decimals.
  const std::string json = std::string(R"({"noise": false, "cameras": [{"displayName": "P", )") +
                           R"("id": "parity-1", "options": {"32": 100, "33": 300}, "model": ")" +
                           GetParam() + R"("}]})";
  ASSERT_EQ(sim.Entry<decltype(&QvSimConfigure)>("QvSimConfigure")(json.c_str()), 0);
  SdkDeviceEntry entries[MaxCameras] = {};
  ASSERT_EQ(sim.Entry<DllEnumCameraFn>("DllEnumCamera")(entries), 1u);
  SdkCamera* opened = sim.Entry<DllOpenFn>("DllOpen")("@parity-1;ini=/tmp/.mmgr/ReadingParity.ini");
  ASSERT_NE(opened, nullptr);

  // The catalogue alone, on an SDK camera that is not streaming: nothing
  // but the rows' own reads comes between creation and the reads below.
  test::FakeContext context;
  context.entry = entries[0];
  context.sdkCamera = opened;
  opened->GetResolutionIndex(&context.resolutionIndex);
  using controls::PropertyCatalogue;
  for (auto phase : {PropertyCatalogue::Phase::Identification, PropertyCatalogue::Phase::Main,
                     PropertyCatalogue::Phase::AfterStream}) {
    PropertyCatalogue::Create(context, phase);
  }
  context.sdkCamera = nullptr;  // the handlers stand still: reads show the created values
  const std::map<std::string, std::string> created = ReadAll(context);
  context.sdkCamera = opened;  // every read refreshes first
  const std::map<std::string, std::string> refreshed = ReadAll(context);
  context.sdkCamera = nullptr;
  opened->Close();

  ASSERT_EQ(created.count("Exposure"), 1u) << "the catalogue ran";
  for (const auto& [name, value] : created) {
    if (kMoving.count(name) != 0) continue;
    EXPECT_EQ(refreshed.at(name), value) << GetParam() << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(SimulatedModels, ReadingParity, ::testing::ValuesIn(kModels),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace

}  // namespace qv
