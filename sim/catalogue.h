// The simulator's built-in camera models and pixel formats.
//
// A ModelInfo is the public SdkModel record plus what only the simulated
// firmware knows (ranges, pixel formats, texts). Records live until process
// exit: the module keeps SdkModel pointers for as long as it runs, so neither
// the built-in nor the configured (overridden) models are ever freed.
//
// Thread safety: the built-in table is immutable after first use; MakeModel
// may be called from any thread (it takes its own lock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/sdk_records.h"
#include "sim/sensor_constants.h"
#include "sim/status.h"

namespace qv::sim {

// An entry of the SDK's pixel-format table (sdk::PixelFormats); the pixel
// format option is an index into it. sdk::PixelFormatAt gives null for a
// number outside the table (the option holds whatever a preset put there).
using PixelFormat = sdk::PixelFormat;

struct ModelInfo {
  SdkModel record{};
  std::string name;  // owns record.modelName
  // Exposure in microseconds, gain in percent (100 = unity).
  unsigned exposureMinUs = 10, exposureMaxUs = 2000000, exposureDefUs = 10000;
  unsigned short gainMin = 100, gainMax = 1600, gainDef = 100;
  std::vector<unsigned> pixelFormats;     // pixel formats (sdk::Format) offered, first = default
  std::vector<unsigned> hdrPixelFormats;  // offered in the HDR gain mode (HDR models)
  unsigned laneCount = 1;                 // Option::Lane
  int maxCds = 0;                         // QueryCapability("maxCDS"); 0: no CDS option
  int maxAntiBlooming = 0;                // Option::AntiBloomingMax; <= 1: no Option::AntiBlooming
  unsigned maxHeater = 0;                 // Option::HeaterMax
  unsigned maxFrameRateTenths = 0;        // Option::FrameRateMax at full size (frame-rate models)
  unsigned readoutUsPerRow = 10;          // free-running period without frame-rate control
  bool mechanicalShutter = false;         // Option::MechanicalShutter
  SensorConstants sensor;                 // the sensor's physics (sim/sensor_model.h)
  // Its sensor stands for a configured model of a name the catalogue does not
  // know (one built-in model of each kind, monochrome and colour).
  bool kindStandIn = false;
  bool hasTemperature() const { return HasCapability(&record, SdkCapability::TemperatureSensor); }
  bool has(unsigned bit) const { return HasCapability(&record, bit); }
  bool mono() const { return has(SdkCapability::Monochrome); }
};

// The built-in models in catalogue order (the first is the cooled monochrome
// camera, the default camera of the project).
const std::vector<const ModelInfo*>& BuiltInModels();

// Built-in model by exact name, or null.
const ModelInfo* FindModel(const std::string& name);

// The first built-in model of a kind (monochrome or colour), and the one
// whose sensor stands for a model of that kind that the catalogue does not
// know by name (never null).
const ModelInfo& FirstModelOfKind(bool mono);
const ModelInfo& KindStandIn(bool mono);

// A permanent copy of `base` (may then be changed by the caller before it is
// handed out; the record's name pointer follows `name`).
ModelInfo* CopyModel(const ModelInfo& base);

}  // namespace qv::sim
