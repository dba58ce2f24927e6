/*
 * Builds the simulator's four built-in camera models and keeps permanent copies of them. Each
 * builder fills a ModelInfo's public record and its simulator-only ranges and sensor constants.
 * BuiltInModels copies the four into process-lifetime storage through CopyModel on first use. The
 * name and kind lookups walk that list in catalogue order. CopyModel appends under its own static
 * mutex to a deque, whose push_back at the end keeps earlier elements' addresses valid, so every
 * pointer it has handed out stays usable.
 */
#include "sim/catalogue.h"

#include <deque>

#include "base/mutex.h"

namespace qv::sim {
namespace {

namespace format = sdk::Format;

// Turns capability bit numbers into a mask, e.g. {0, 3} gives 1 | 8 = 9.
uint64_t Bits(std::initializer_list<unsigned> bits) {
  uint64_t v = 0;
  for (unsigned b : bits) v |= uint64_t{1} << b;
  return v;
}

// Entries are stored in list order, and the count becomes the list's length, e.g. three sizes give
// resolutionCount 3.
void SetResolutions(ModelInfo* m, std::initializer_list<SdkResolution> list) {
  unsigned i = 0;
  for (const SdkResolution& r : list) m->record.resolutions[i++] = r;
  m->record.resolutionCount = i;
}

// record.modelName points into this ModelInfo's own string, so it is valid only while this object
// lives and its name is unchanged.
void Name(ModelInfo* m, const char* name) {
  m->name = name;
  m->record.modelName = m->name.c_str();
}

using namespace SdkCapability;

ModelInfo CooledMono() {
  ModelInfo m;
  Name(&m, "Quorvex M5 Cool");
  m.record.capabilities = Bits({Cmos, Monochrome, Usb3, TemperatureSensor, Fan, Cooler, Heater,
                                LowNoise, GlobalShutter, FrameMemory});
  m.record.maxSpeed = 2;
  m.record.maxFanSpeed = 3;
  m.record.ioLineCount = 3;
  m.record.pixelSize = 3.45f;
  SetResolutions(&m, {{2448, 2048}, {1224, 1024}, {612, 512}});
  m.exposureMinUs = 20;
  // 3600 s in microseconds, which fits in a 32-bit unsigned value (limit about 4.29e9).
  m.exposureMaxUs = 3600000000u;
  m.gainMax = 4000;
  m.pixelFormats = {format::Raw8, format::Raw12, format::Raw16};
  m.maxCds = 3;
  m.maxHeater = 2;
  m.laneCount = 4;
  m.maxAntiBlooming = 0;
  m.mechanicalShutter = true;
  m.readoutUsPerRow = 8;
  m.sensor.quantumEfficiency = 0.72;  // low read noise, cooled
  m.sensor.fullWellE = 10500;
  m.sensor.readNoiseE = 2.2;
  m.sensor.darkCurrentE = 8.0;
  return m;
}

ModelInfo ColourIsp() {
  ModelInfo m;
  Name(&m, "Quorvex C8 ISP");
  m.record.capabilities = Bits({Cmos, Usb3, Isp, FrameMemory});
  m.record.maxSpeed = 3;
  m.record.maxFanSpeed = 0;
  m.record.ioLineCount = 0;
  m.record.pixelSize = 2.0f;
  SetResolutions(&m, {{3840, 2160}, {1920, 1080}, {960, 540}});
  m.pixelFormats = {format::Raw8, format::Raw12};
  m.readoutUsPerRow = 6;
  m.sensor.quantumEfficiency = 0.80;  // small pixels, warm
  m.sensor.fullWellE = 6000;
  m.sensor.readNoiseE = 3.0;
  m.sensor.darkCurrentE = 30.0;
  m.sensor.hotPixelShare = 5e-5;
  m.kindStandIn = true;
  return m;
}

ModelInfo GigE() {
  ModelInfo m;
  Name(&m, "Quorvex G3 GigE");
  m.record.capabilities =
      Bits({Cmos, Monochrome, SdkCapability::GigE, FrameRateControl, GlobalShutter, FrameMemory});
  m.record.maxSpeed = 0;
  m.record.maxFanSpeed = 0;
  m.record.ioLineCount = 4;
  m.record.pixelSize = 3.45f;
  SetResolutions(&m, {{2048, 1536}, {1024, 768}, {512, 384}});
  m.pixelFormats = {format::Raw8, format::Raw12};
  m.maxFrameRateTenths = 550;
  m.maxAntiBlooming = 3;
  m.sensor.quantumEfficiency = 0.68;  // global shutter, more read noise
  m.sensor.fullWellE = 10000;
  m.sensor.readNoiseE = 4.5;
  m.sensor.darkCurrentE = 20.0;
  m.kindStandIn = true;
  return m;
}

ModelInfo ColourHdr() {
  ModelInfo m;
  Name(&m, "Quorvex C4 HDR");
  m.record.capabilities = Bits({Cmos, Usb32, ConversionGain, ThreeLevelConversionGain,
                                HdrConversionGain, TemperatureSensor, Fan, FrameMemory, LowNoise});
  m.record.maxSpeed = 1;
  m.record.maxFanSpeed = 2;
  m.record.ioLineCount = 2;
  m.record.pixelSize = 2.9f;
  SetResolutions(&m, {{2688, 1520}, {1344, 760}, {896, 506}, {672, 380}});
  m.gainMax = 10000;
  m.pixelFormats = {format::Raw8, format::Raw12};
  m.hdrPixelFormats = {format::Raw8, format::Raw16, format::Hdr12HL};
  m.laneCount = 2;
  m.readoutUsPerRow = 12;
  m.sensor.quantumEfficiency = 0.78;  // large well at low conversion gain
  m.sensor.fullWellE = 15000;
  m.sensor.readNoiseE = 2.8;
  m.sensor.darkCurrentE = 12.0;
  return m;
}

std::deque<ModelInfo>& Storage() {
  // The deque is heap-allocated and never deleted, so it is never destroyed at exit while callers
  // still hold pointers into it.
  static auto* storage = new std::deque<ModelInfo>();  // never freed: records outlive users
  return *storage;
}

}  // namespace

const std::vector<const ModelInfo*>& BuiltInModels() {
  // A function-local static is initialised once, even with concurrent first calls. Each builder's
  // temporary is copied into storage, so the list holds only permanent records.
  static const std::vector<const ModelInfo*>* models = [] {
    auto* list = new std::vector<const ModelInfo*>();
    for (const ModelInfo& m : {CooledMono(), ColourIsp(), GigE(), ColourHdr()})
      list->push_back(CopyModel(m));
    return list;
  }();
  return *models;
}

const ModelInfo* FindModel(const std::string& name) {
  for (const ModelInfo* m : BuiltInModels())
    if (m->name == name) return m;
  return nullptr;
}

const ModelInfo& FirstModelOfKind(bool mono) {
  // Returns the first match in catalogue order.
  for (const ModelInfo* m : BuiltInModels())
    if (m->mono() == mono) return *m;
  return *BuiltInModels().front();  // not reached: the catalogue has both kinds
}

const ModelInfo& KindStandIn(bool mono) {
  for (const ModelInfo* m : BuiltInModels())
    if (m->kindStandIn && m->mono() == mono) return *m;
  return FirstModelOfKind(mono);  // not reached: the catalogue marks one of each
}

ModelInfo* CopyModel(const ModelInfo& base) {
  static qv::Mutex mu;
  qv::MutexLock lock(mu);
  Storage().push_back(base);
  ModelInfo* m = &Storage().back();
  // After the copy, modelName still points at base's string, which may be a temporary, so it is
  // re-pointed at the stored copy's own name.
  m->record.modelName = m->name.c_str();
  return m;
}

}  // namespace qv::sim
