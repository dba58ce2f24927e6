#include "bench/bench_cameras.h"

#include <nlohmann/json.hpp>

#include "sim/catalogue.h"

namespace qv::bench {

const CameraKind kMono16{"Bench Mono", "bench-mono", "RAW16", 2, true};
const CameraKind kColour64{"Bench Colour", "bench-colour", "RAW12", 8, false};

const std::vector<FrameSize>& ScalingSizes() {
  static const std::vector<FrameSize> sizes = {
      {640, 480}, {1280, 1024}, {1920, 1080}, {2048, 2048}, {3840, 2160}};
  return sizes;
}

std::string ResolutionText(FrameSize size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

const std::vector<std::string>& BuiltInModels() {
  static const std::vector<std::string> models = [] {
    std::vector<std::string> names;
    for (const sim::ModelInfo* m : sim::BuiltInModels()) names.push_back(m->name);
    return names;
  }();
  return models;
}

std::string SimulatorConfig(SimSwitches switches) {
  using nlohmann::json;
  json resolutions = json::array();
  // The simulator lists a model's resolutions largest first.
  const auto& sizes = ScalingSizes();
  for (auto s = sizes.rbegin(); s != sizes.rend(); ++s)
    resolutions.push_back({s->width, s->height});
  json cameras = json::array();
  for (const CameraKind* kind : {&kMono16, &kColour64}) {
    const sim::ModelInfo& model = sim::FirstModelOfKind(kind == &kMono16);
    cameras.push_back({{"displayName", kind->device},
                       {"id", kind->id},
                       {"model", model.name},
                       {"modelOverrides", {{"resolutions", resolutions}}}});
  }
  for (const std::string& model : BuiltInModels())
    cameras.push_back({{"displayName", model}, {"model", model}});
  json config = {{"cameras", cameras},
                 {"callLog", false},  // a real SDK keeps no call log
                 {"persistSettings", false},
                 {"pacing", switches.pacing},
                 // Pacing off, a camera makes its next frame when one is
                 // pulled: the frame path sets the pace, and the simulator
                 // spends no core on frames nobody takes.
                 {"waitForPull", !switches.pacing},
                 {"noise", switches.noise}};
  return config.dump();
}

}  // namespace qv::bench
