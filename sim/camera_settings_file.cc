// The per-model settings file of a SimCamera: what a real camera's SDK keeps
// between sessions. Read when the camera is opened and written when it is
// closed, only when the configuration sets "persistSettings" (tests stay
// hermetic otherwise). A missing or broken file is ignored.
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

// Options that describe the session rather than the camera's set-up.
bool Persisted(unsigned option) {
  return option != sdk::Option::TriggerMode && option != sdk::Option::FactorySettings;
}

}  // namespace

std::string SimCamera::SettingsFilePath() const {
  const std::string key = ";ini=";
  const size_t at = openText.find(key);
  return at == std::string::npos ? std::string() : openText.substr(at + key.size());
}

void SimCamera::SaveSettingsFile() {
  const std::string path = SettingsFilePath();
  if (path.empty()) return;
  nlohmann::json j;
  j["model"] = modelInfo->name;
  j["resolutionIndex"] = settings.resolutionIndex;
  j["exposureUs"] = settings.exposureUs;
  j["gain"] = settings.gain;
  j["autoExposure"] = settings.autoExposure;
  j["aeTarget"] = settings.aeTarget;
  j["wbGain"] = settings.wbGain;
  j["hue"] = settings.hue;
  j["saturation"] = settings.saturation;
  j["brightness"] = settings.brightness;
  j["contrast"] = settings.contrast;
  j["gamma"] = settings.gamma;
  j["speed"] = settings.speed;
  j["fan"] = settings.fan;
  j["tecTarget"] = settings.tecTarget;
  for (const auto& [option, value] : settings.options)
    if (Persisted(option)) j["options"][std::to_string(option)] = value;
  j["named"] = settings.named;
  j["parameters"] = settings.parameters;
  std::ofstream(path) << j.dump(2) << '\n';
}

void SimCamera::LoadSettingsFile() {
  const std::string path = SettingsFilePath();
  std::ifstream in(path);
  if (path.empty() || !in) return;
  try {
    const nlohmann::json j = nlohmann::json::parse(in);
    if (j.value("model", std::string()) != modelInfo->name) return;
    Settings s = settings;
    s.resolutionIndex =
        std::min(j.value("resolutionIndex", 0u), modelInfo->record.resolutionCount - 1);
    s.exposureUs = j.value("exposureUs", s.exposureUs);
    s.gain = j.value("gain", s.gain);
    s.autoExposure = j.value("autoExposure", s.autoExposure);
    s.aeTarget = j.value("aeTarget", s.aeTarget);
    s.wbGain = j.value("wbGain", s.wbGain);
    s.hue = j.value("hue", s.hue);
    s.saturation = j.value("saturation", s.saturation);
    s.brightness = j.value("brightness", s.brightness);
    s.contrast = j.value("contrast", s.contrast);
    s.gamma = j.value("gamma", s.gamma);
    s.speed = j.value("speed", s.speed);
    s.fan = j.value("fan", s.fan);
    s.tecTarget = j.value("tecTarget", s.tecTarget);
    if (j.contains("options"))
      for (auto it = j["options"].begin(); it != j["options"].end(); ++it) {
        const unsigned option = static_cast<unsigned>(std::stoul(it.key()));
        if (Persisted(option) && s.options.count(option)) s.options[option] = it.value().get<int>();
      }
    for (const char* field : {"named", "parameters"}) {
      if (!j.contains(field)) continue;
      auto& target = std::string(field) == "named" ? s.named : s.parameters;
      for (auto it = j[field].begin(); it != j[field].end(); ++it)
        if (target.count(it.key())) target[it.key()] = it.value().get<int>();
    }
    settings = s;
  } catch (const std::exception&) {
    // A broken file is a camera without saved settings.
  }
}

}  // namespace qv::sim
