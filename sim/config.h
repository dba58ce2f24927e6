// Configuration of the simulator: which cameras exist, what the GigE
// discovery finds, per-camera initial state and fault switches.
//
// Read from QUORVEX_SIM_CONFIG (JSON text starting with '{', or the path of a
// JSON file) when first needed, or replaced through QvSimConfigure. A parsed
// Config is a plain value; the Simulator guards the current one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/camera_clock.h"
#include "sim/catalogue.h"
#include "sim/scene.h"
#include "sim/sensor_model.h"

namespace qv::sim {

struct CameraConfig {
  std::string displayName;
  std::string id;
  const ModelInfo* model = nullptr;
  std::map<unsigned, int> options;          // initial option values
  std::map<std::string, int> namedValues;   // initial named values
  std::map<std::string, int> parameters;    // initial parameters
  std::map<std::string, int> capabilities;  // QueryCapability answers replacing the model's
  std::map<std::string, std::string>
      texts;                          // "serial", "firmware", "hardware", "fpga", "productionDate"
  std::map<std::string, int> faults;  // fault key -> status (see README)
  bool persistSettings = false;       // copied from Config at open
  // The picture: the sensor model ("noise") or the noiseless picture.
  bool noise = true;         // "noise" of the entry, else of the configuration
  int noiseSetHere = -1;     // the entry's own "noise" (-1 none)
  bool pacing = true;        // copied from Config at open
  bool waitForPull = false;  // copied from Config at open
  SensorConstants sensor;    // the model's, changed by the entry's "sensor"
  bool sensorSet = false;    // "sensor" given (else the model's at open)
  uint64_t seed = 0;         // "seed": mixed into the noise and fixed pattern
  SceneChoice scene;         // "scene"
  double triggerRateHz = 0;  // "trigger": pulse generator, 0 off
  unsigned triggerLine = 0;
  CameraClock clock;          // "clock": what the frames' times are read from
  bool timeStamp = false;     // "timeStamp" of the entry, else of the configuration
  int timeStampSetHere = -1;  // the entry's own "timeStamp" (-1 none)
};

// "triggerBus": the rig's pulse generator, started when the configuration is applied.
struct TriggerBusConfig {
  double rateHz = 0;  // 0: no bus
  unsigned line = 0;
  uint64_t count = 0;  // pulses in all, 0: until stopped
};

struct Config {
  std::vector<CameraConfig> cameras;
  int gigeResult = -1;                    // DllGigeEnable's answer
  std::vector<CameraConfig> gigeCameras;  // enumerated after a successful DllGigeEnable
  bool hasCount = false;
  long long count = 0;  // DllEnumCamera's answer when hasCount
  int defAeResult = 0;  // DllGetDefAE
  unsigned short defAeValue = 160;
  bool persistSettings = false;  // read/write the open text's ini file
  bool callLog = true;           // false: nothing is logged
  bool noise = true;             // "noise": the sensor model on every camera
  bool pacing = true;  // "pacing" (and QUORVEX_SIM_PACING=off): frames at the camera's pace
  // "waitForPull": a camera whose ready frames nobody pulls waits for a pull
  // instead of dropping the oldest; with pacing off, frames are then made
  // exactly as fast as they are pulled (benchmarks of the frame path).
  bool waitForPull = false;
  bool timeStamp = false;  // "timeStamp": every camera stamps pulse and time
  TriggerBusConfig triggerBus;
};

// QUORVEX_SIM_PACING=off (or 0, false) in the environment turns pacing off.
bool PacingFromEnvironment();

// The configuration used when nothing is configured: one camera per built-in
// model, the cooled monochrome camera first.
Config DefaultConfig();

// Parses JSON text. Returns false (and leaves *config alone) on malformed
// input or an unknown model name; *error says why.
bool ParseConfig(const std::string& json, Config* config, std::string* error);

// Reads QUORVEX_SIM_CONFIG: unset or empty gives DefaultConfig(); a value
// starting with '{' is JSON text, anything else a file path. A broken
// configuration is reported on stderr and gives DefaultConfig().
Config ConfigFromEnvironment();

}  // namespace qv::sim
