/*
 * Turns the simulator's JSON configuration into a Config value. ParseConfig starts from
 * DefaultConfig (one camera per built-in model) and reads each "cameras" and "gige.cameras" entry
 * through ReadCamera. ReadCamera looks up the model and applies "modelOverrides" first, and only
 * then reads the sensor, trigger and clock settings, which depend on that model. Every reader
 * throws on bad input, and ParseConfig catches any std::exception, so a failed parse returns false
 * with the message and leaves the caller's Config unchanged. Per-camera "noise" and "timeStamp"
 * stay tri-state until ParseConfig resolves them against the top-level values.
 */
#include "sim/config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qv::sim {
namespace {

using nlohmann::json;

constexpr double kMaxPulseRateHz = 100000;
// Bus lines are checked against this fixed range, not against any camera model's ioLineCount.
constexpr long long kLastBusLine = 31;
constexpr double kMaxDriftPpm = 10000;

// Integers may be given as numbers or as texts ("0x82", "-500").
long long ToInteger(const json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>();
  // Fractions are truncated toward zero: 2.9 becomes 2 and -2.9 becomes -2.
  if (v.is_number_float()) return static_cast<long long>(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    size_t used = 0;
    // Base 0 lets stoll read "0x82" as hex, a leading 0 as octal and anything else as decimal. It
    // throws std::invalid_argument when there are no digits and std::out_of_range on overflow, and
    // ParseConfig catches both.
    long long n = std::stoll(s, &used, 0);
    // Rejects trailing characters, so "12abc" fails even though stoll has read 12.
    if (used != s.size()) throw std::invalid_argument("not an integer: " + s);
    return n;
  }
  throw std::invalid_argument("not an integer: " + v.dump());
}

template <typename Key>
void ReadIntMap(const json& j, const char* field, std::map<Key, int>* out);

// String keys are stored as written, and a repeated key overwrites the earlier value.
template <>
void ReadIntMap(const json& j, const char* field, std::map<std::string, int>* out) {
  if (!j.contains(field)) return;
  for (auto it = j.at(field).begin(); it != j.at(field).end(); ++it)
    (*out)[it.key()] = static_cast<int>(ToInteger(it.value()));
}

// Keys are parsed with base 0, so "16" and "0x10" name the same option; whichever is read later
// wins.
template <>
void ReadIntMap(const json& j, const char* field, std::map<unsigned, int>* out) {
  if (!j.contains(field)) return;
  for (auto it = j.at(field).begin(); it != j.at(field).end(); ++it)
    (*out)[static_cast<unsigned>(std::stoul(it.key(), nullptr, 0))] =
        static_cast<int>(ToInteger(it.value()));
}

// Changes the record of a configured model: {"name", "capabilities",
// "addCapabilities", "removeCapabilities", "maxSpeed", "maxFanSpeed",
// "ioLineCount", "pixelSize", "resolutions": [[w, h], ...]}.
const ModelInfo* OverrideModel(const ModelInfo* base, const json& o) {
  // All edits go to a copy, so the built-in model that other cameras use is not changed.
  ModelInfo* m = CopyModel(*base);
  if (o.contains("name")) m->name = o.at("name").get<std::string>();
  // This runs after any rename so that the record's modelName points into this copy's name string.
  m->record.modelName = m->name.c_str();
  SdkModel& r = m->record;
  if (o.contains("capabilities"))
    r.capabilities = static_cast<uint64_t>(ToInteger(o.at("capabilities")));
  // Each entry is a bit index; for example 3 sets the mask bit 0x8. Removals run after additions,
  // so a bit listed in both ends up cleared.
  if (o.contains("addCapabilities"))
    for (const json& b : o.at("addCapabilities")) r.capabilities |= uint64_t{1} << ToInteger(b);
  if (o.contains("removeCapabilities"))
    for (const json& b : o.at("removeCapabilities"))
      r.capabilities &= ~(uint64_t{1} << ToInteger(b));
  if (o.contains("maxSpeed")) r.maxSpeed = static_cast<uint32_t>(ToInteger(o.at("maxSpeed")));
  if (o.contains("maxFanSpeed"))
    r.maxFanSpeed = static_cast<uint32_t>(ToInteger(o.at("maxFanSpeed")));
  if (o.contains("ioLineCount"))
    r.ioLineCount = static_cast<uint32_t>(ToInteger(o.at("ioLineCount")));
  if (o.contains("pixelSize")) r.pixelSize = o.at("pixelSize").get<float>();
  if (o.contains("resolutions")) {
    const json& list = o.at("resolutions");
    // An empty list or one longer than 16 is refused before resolutionCount is reset, so the
    // copy's resolution table is never partly overwritten by a rejected list.
    if (list.empty() || list.size() > 16)
      throw std::invalid_argument("resolutions: 1 to 16 entries");
    r.resolutionCount = 0;
    for (const json& e : list) {
      // Each entry must be an array of at least two items; at() throws on a shorter entry, and
      // that aborts the whole parse.
      r.resolutions[r.resolutionCount++] = {static_cast<uint32_t>(ToInteger(e.at(0))),
                                            static_cast<uint32_t>(ToInteger(e.at(1)))};
    }
  }
  return m;
}

// "sensor": {"quantumEfficiency", "fullWell", "readNoise", "darkCurrent",
// "darkDoubling", "blackLevel", "columnOffset", "hotPixelShare",
// "hotPixelFactor", "deadPixelShare"}; a value out of range is refused.
void ReadSensor(const json& j, CameraConfig* c) {
  // Defaults come from the camera's final model, after any overrides, and they are set even when
  // "sensor" is absent.
  c->sensor = DefaultSensorConstants(*c->model);
  if (!j.contains("sensor")) return;
  const json& s = j.at("sensor");
  if (!s.is_object()) throw std::invalid_argument("sensor: must be an object");
  const std::pair<const char*, double*> fields[] = {
      {"quantumEfficiency", &c->sensor.quantumEfficiency},
      {"fullWell", &c->sensor.fullWellE},
      {"readNoise", &c->sensor.readNoiseE},
      {"darkCurrent", &c->sensor.darkCurrentE},
      {"darkDoubling", &c->sensor.darkDoublingC},
      {"blackLevel", &c->sensor.blackLevelAdu16},
      {"columnOffset", &c->sensor.columnOffsetAdu16},
      {"hotPixelShare", &c->sensor.hotPixelShare},
      {"hotPixelFactor", &c->sensor.hotPixelFactor},
      {"deadPixelShare", &c->sensor.deadPixelShare}};
  // Every key is matched against the table, so a misspelt field is refused rather than ignored.
  for (auto it = s.begin(); it != s.end(); ++it) {
    bool known = false;
    for (const auto& [name, field] : fields)
      if (it.key() == name) {
        if (!it.value().is_number())
          throw std::invalid_argument("sensor." + it.key() + ": not a number");
        *field = it.value().get<double>();
        known = true;
      }
    if (!known) throw std::invalid_argument("sensor." + it.key() + ": unknown field");
  }
  std::string error;
  // Validation runs only after every field is read, so any checks that span fields see the final
  // values.
  if (!ValidSensorConstants(c->sensor, &error)) throw std::invalid_argument(error);
  // sensorSet is true only for a "sensor" object that passed validation.
  c->sensorSet = true;
}

// "scene": "specimen" | "flat" | "dark" | "pattern" | {"file": "x.tiff"}. A
// file that cannot be used is reported on stderr and the specimen is shown.
SceneChoice ReadScene(const json& v) {
  SceneChoice choice;
  if (v.is_string()) {
    if (!SceneKindByName(v.get<std::string>(), &choice.kind))
      throw std::invalid_argument("scene: unknown scene " + v.get<std::string>());
    return choice;
  }
  if (!v.is_object() || !v.contains("file") || !v.at("file").is_string())
    throw std::invalid_argument("scene: a name or {\"file\": path}");
  const std::string path = v.at("file").get<std::string>();
  std::string why;
  // A file that cannot be loaded is not a parse error: the choice keeps its default kind, and
  // parsing continues.
  choice.image = LoadSceneImage(path, &why);
  if (choice.image) {
    choice.kind = SceneKind::File;
  } else {
    std::fprintf(stderr, "Quorvex simulator: scene file %s %s; showing the specimen\n",
                 path.c_str(), why.c_str());
  }
  return choice;
}

// "trigger": {"rateHz": 20, "line": 0}: a pulse generator on an input line.
void ReadTrigger(const json& t, CameraConfig* c) {
  const double rate = t.value("rateHz", 0.0);
  // Written as a negated range test so that any value outside [0, 100000] is refused; 0 turns the
  // generator off.
  if (!(rate >= 0 && rate <= kMaxPulseRateHz))
    throw std::invalid_argument("trigger.rateHz: 0 to 100000");
  const long long line = ToInteger(t.value("line", json(0)));
  if (line < 0 || line >= static_cast<long long>(c->model->record.ioLineCount))
    throw std::invalid_argument("trigger.line: not an I/O line of the model");
  c->triggerRateHz = rate;
  c->triggerLine = static_cast<unsigned>(line);
}

// "clock": {"offsetUs": -250000, "driftPpm": 35}: the camera's own clock.
void ReadClock(const json& k, CameraConfig* c) {
  const double drift = k.value("driftPpm", 0.0);
  if (!(drift >= -kMaxDriftPpm && drift <= kMaxDriftPpm))
    throw std::invalid_argument("clock.driftPpm: -10000 to 10000");
  // offsetUs has no range check; only the drift is bounded.
  c->clock.offsetUs = ToInteger(k.value("offsetUs", json(0)));
  c->clock.driftPpm = drift;
}

// "triggerBus": {"rateHz": 20, "line": 0, "count": 0}: the rig's pulse generator.
TriggerBusConfig ReadTriggerBus(const json& b) {
  TriggerBusConfig bus;
  bus.rateHz = b.value("rateHz", 0.0);
  if (!(bus.rateHz >= 0 && bus.rateHz <= kMaxPulseRateHz))
    throw std::invalid_argument("triggerBus.rateHz: 0 to 100000");
  const long long line = ToInteger(b.value("line", json(0)));
  if (line < 0 || line > kLastBusLine) throw std::invalid_argument("triggerBus.line: 0 to 31");
  const long long count = ToInteger(b.value("count", json(0)));
  // Count 0 means pulses continue until the bus is stopped.
  if (count < 0) throw std::invalid_argument("triggerBus.count: 0 or more");
  bus.line = static_cast<unsigned>(line);
  bus.count = static_cast<uint64_t>(count);
  return bus;
}

CameraConfig ReadCamera(const json& j, size_t index) {
  CameraConfig c;
  // An entry without "model" gets the first built-in model.
  const std::string modelName = j.value("model", BuiltInModels().front()->name);
  c.model = FindModel(modelName);
  if (c.model == nullptr) throw std::invalid_argument("unknown model: " + modelName);
  if (j.contains("modelOverrides")) c.model = OverrideModel(c.model, j.at("modelOverrides"));
  // The default display name is taken from the model after overrides, so a renamed model's name is
  // used.
  c.displayName = j.value("displayName", c.model->name);
  // index counts across both lists: with two "cameras", the first "gige" camera defaults to
  // "qvsim-3".
  c.id = j.value("id", "qvsim-" + std::to_string(index + 1));
  ReadIntMap(j, "options", &c.options);
  ReadIntMap(j, "namedValues", &c.namedValues);
  ReadIntMap(j, "parameters", &c.parameters);
  ReadIntMap(j, "capabilities", &c.capabilities);
  ReadIntMap(j, "faults", &c.faults);
  for (const char* key : {"serial", "firmware", "hardware", "fpga", "productionDate"})
    if (j.contains(key)) c.texts[key] = j.at(key).get<std::string>();
  // noiseSetHere records 1 or 0 when the entry gives "noise"; otherwise it stays -1, and
  // ParseConfig later uses the top-level value.
  if (j.contains("noise")) c.noiseSetHere = j.at("noise").get<bool>() ? 1 : 0;
  // This must follow the override because the sensor defaults and the trigger line check read
  // c.model.
  ReadSensor(j, &c);
  if (j.contains("seed")) c.seed = static_cast<uint64_t>(ToInteger(j.at("seed")));
  if (j.contains("scene")) c.scene = ReadScene(j.at("scene"));
  if (j.contains("trigger")) ReadTrigger(j.at("trigger"), &c);
  if (j.contains("clock")) ReadClock(j.at("clock"), &c);
  if (j.contains("timeStamp")) c.timeStampSetHere = j.at("timeStamp").get<bool>() ? 1 : 0;
  return c;
}

std::vector<CameraConfig> ReadCameras(const json& list, size_t firstIndex) {
  std::vector<CameraConfig> cameras;
  for (size_t i = 0; i < list.size(); ++i)
    cameras.push_back(ReadCamera(list.at(i), firstIndex + i));
  return cameras;
}

}  // namespace

// Every camera here keeps sensorSet false, and no other settings are filled in.
Config DefaultConfig() {
  Config config;
  const auto& models = BuiltInModels();
  for (size_t i = 0; i < models.size(); ++i) {
    CameraConfig c;
    c.model = models[i];
    c.displayName = models[i]->name;
    c.id = "qvsim-" + std::to_string(i + 1);
    c.sensor = DefaultSensorConstants(*models[i]);
    config.cameras.push_back(c);
  }
  return config;
}

bool ParseConfig(const std::string& text, Config* config, std::string* error) {
  try {
    // A malformed text throws nlohmann's parse_error, which is caught below like every other
    // failure.
    const json j = json::parse(text);
    if (!j.is_object()) throw std::invalid_argument("configuration must be a JSON object");
    // Starting from the defaults means a text without "cameras" keeps the built-in cameras, while
    // "cameras": [] leaves none.
    Config c = DefaultConfig();
    if (j.contains("cameras")) c.cameras = ReadCameras(j.at("cameras"), 0);
    if (j.contains("gige")) {
      const json& g = j.at("gige");
      // Giving "gige" without "result" makes the result 0, not the -1 used when "gige" is absent.
      c.gigeResult = static_cast<int>(ToInteger(g.value("result", json(0))));
      if (g.contains("cameras")) c.gigeCameras = ReadCameras(g.at("cameras"), c.cameras.size());
    }
    if (j.contains("count")) {
      c.hasCount = true;
      c.count = ToInteger(j.at("count"));
    }
    c.persistSettings = j.value("persistSettings", false);
    c.callLog = j.value("callLog", true);
    c.noise = j.value("noise", true);
    c.pacing = j.value("pacing", true);
    c.waitForPull = j.value("waitForPull", false);
    c.timeStamp = j.value("timeStamp", false);
    // The per-camera flags are resolved only after the top-level "noise" and "timeStamp" are read,
    // and this covers both camera lists.
    for (std::vector<CameraConfig>* list : {&c.cameras, &c.gigeCameras})
      for (CameraConfig& camera : *list) {
        camera.noise = camera.noiseSetHere >= 0 ? camera.noiseSetHere == 1 : c.noise;
        camera.timeStamp =
            camera.timeStampSetHere >= 0 ? camera.timeStampSetHere == 1 : c.timeStamp;
      }
    if (j.contains("triggerBus")) c.triggerBus = ReadTriggerBus(j.at("triggerBus"));
    if (j.contains("defAE")) {
      const json& d = j.at("defAE");
      c.defAeResult = static_cast<int>(ToInteger(d.value("result", json(0))));
      // The default of 160 matches the struct's default, and the value is cut to 16 bits.
      c.defAeValue = static_cast<unsigned short>(ToInteger(d.value("value", json(160))));
    }
    *config = std::move(c);
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

bool PacingFromEnvironment() {
  const char* value = std::getenv("QUORVEX_SIM_PACING");
  // Pacing is on unless the variable holds exactly one of these four words. The match is
  // case-sensitive, so "OFF" leaves pacing on.
  if (value == nullptr) return true;
  const std::string v = value;
  return !(v == "off" || v == "0" || v == "false" || v == "no");
}

Config ConfigFromEnvironment() {
  const char* value = std::getenv("QUORVEX_SIM_CONFIG");
  if (value == nullptr || *value == '\0') return DefaultConfig();
  std::string text = value;
  // text is non-empty here, so text[0] is valid. Only a leading '{' marks inline JSON; a value
  // that starts with whitespace is treated as a path.
  if (text[0] != '{') {
    std::ifstream file(text);
    if (!file) {
      std::fprintf(stderr, "Quorvex simulator: cannot read QUORVEX_SIM_CONFIG file %s\n", value);
      return DefaultConfig();
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
  }
  Config config;
  std::string error;
  // Read and parse failures are reported, and the defaults are used instead, so this function
  // never fails.
  if (!ParseConfig(text, &config, &error)) {
    std::fprintf(stderr, "Quorvex simulator: ignoring QUORVEX_SIM_CONFIG: %s\n", error.c_str());
    return DefaultConfig();
  }
  return config;
}

}  // namespace qv::sim
