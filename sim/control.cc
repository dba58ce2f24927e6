// The QvSim* control functions: thin C wrappers over Simulator and SimCamera.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/catalogue.h"
#include "sim/sim_camera.h"
#include "sim/sim_control.h"
#include "sim/simulator.h"
#include "sim/status.h"
#include "sim/trigger_bus.h"

// C linkage with default visibility keeps these names unmangled and exported even when the library
// hides its other symbols.
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using qv::sim::SimCamera;
using qv::sim::Simulator;

SimCamera* Find(const char* camera) { return Simulator::Instance().FindCamera(camera); }

// Returns the full text length without the NUL, even when it truncates. With "abcdef" and size 4,
// the buffer holds "abc" and 6 is returned, so a caller can retry with a buffer of the returned
// length plus one. A null buffer or a size of 0 or less only measures.
int CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// Any negative SDK status becomes -1, and every other status, including positive ones, becomes 0.
int Status(int32_t sdkStatus) { return sdkStatus < 0 ? -1 : 0; }

}  // namespace

QV_EXPORT int QvSimConfigure(const char* json) {
  // A null text is refused without a message, unlike a text that fails to parse.
  if (json == nullptr) return -1;
  std::string error;
  if (Simulator::Instance().Configure(json, &error)) return 0;
  std::fprintf(stderr, "Quorvex simulator: configuration refused: %s\n", error.c_str());
  return -1;
}

QV_EXPORT void QvSimReset(void) { Simulator::Instance().Reset(); }

QV_EXPORT int QvSimCallLog(const char* camera, char* buffer, int size) {
  return CopyOut(Simulator::Instance().LogText(camera), buffer, size);
}

QV_EXPORT int QvSimCallCount(const char* camera, const char* prefix) {
  return Simulator::Instance().CountCalls(camera, prefix);
}

QV_EXPORT void QvSimClearCallLog(void) { Simulator::Instance().ClearLog(); }

QV_EXPORT int QvSimSetFault(const char* camera, const char* key, int status, int times) {
  // A missing key is refused, while a null camera name is passed on as "".
  if (key == nullptr || *key == '\0') return -1;
  Simulator::Instance().SetFault(camera ? camera : "", key, status, times);
  return 0;
}

QV_EXPORT void QvSimClearFaults(void) { Simulator::Instance().ClearFaults(); }

QV_EXPORT int QvSimGetOption(const char* camera, unsigned option, int* value) {
  SimCamera* c = Find(camera);
  // Both a known camera and an output pointer are required; otherwise the result is -1 and *value
  // is not touched.
  return c && value ? Status(c->PeekOption(option, value)) : -1;
}

QV_EXPORT int QvSimSetOption(const char* camera, unsigned option, int value) {
  SimCamera* c = Find(camera);
  return c ? Status(c->PokeOption(option, value)) : -1;
}

QV_EXPORT int QvSimGetNamedValue(const char* camera, const char* name, int* value) {
  SimCamera* c = Find(camera);
  return c && value ? Status(c->PeekNamedValue(name, value)) : -1;
}

QV_EXPORT int QvSimSetNamedValue(const char* camera, const char* name, int value) {
  SimCamera* c = Find(camera);
  return c ? Status(c->PokeNamedValue(name, value)) : -1;
}

QV_EXPORT int QvSimGetIo(const char* camera, unsigned line, unsigned request, int* value) {
  SimCamera* c = Find(camera);
  return c && value ? Status(c->PeekIo(line, request, value)) : -1;
}

QV_EXPORT int QvSimSetIo(const char* camera, unsigned line, unsigned request, int value) {
  SimCamera* c = Find(camera);
  return c ? Status(c->PokeIo(line, request, value)) : -1;
}

QV_EXPORT int QvSimGetState(const char* camera, const char* name, int* value) {
  SimCamera* c = Find(camera);
  return c && name && value ? Status(c->PeekState(name, value)) : -1;
}

// The pointer is converted to SdkCamera* first, so the void* holds the address of that base class,
// which callers can cast back to SdkCamera*.
QV_EXPORT void* QvSimCamera(const char* camera) { return static_cast<SdkCamera*>(Find(camera)); }

QV_EXPORT int QvSimTriggerMode(const char* camera) {
  SimCamera* c = Find(camera);
  return c ? c->TriggerMode() : -1;
}

QV_EXPORT int QvSimIsStreaming(const char* camera) {
  SimCamera* c = Find(camera);
  // Returns 1 or 0 for a known camera, and -1 for an unknown one.
  return c ? (c->Streaming() ? 1 : 0) : -1;
}

QV_EXPORT int QvSimFramesProduced(const char* camera) {
  SimCamera* c = Find(camera);
  return c ? static_cast<int>(c->FramesProduced()) : -1;
}

QV_EXPORT int QvSimReadyFrames(const char* camera) {
  SimCamera* c = Find(camera);
  return c ? static_cast<int>(c->ReadyFrames()) : -1;
}

QV_EXPORT int QvSimSetScene(const char* camera, const char* scene) {
  SimCamera* c = Find(camera);
  if (c == nullptr || scene == nullptr) return -1;
  qv::sim::SceneChoice choice;
  // The argument is tried as a scene name first and as an image path only when no name matches.
  if (qv::sim::SceneKindByName(scene, &choice.kind)) {
    c->SetScene(choice);
    return 0;
  }
  std::string why;
  choice.image = qv::sim::LoadSceneImage(scene, &why);
  if (!choice.image) {
    std::fprintf(stderr, "Quorvex simulator: scene file %s %s; showing the specimen\n", scene,
                 why.c_str());
    // A failed load still changes the camera, which drops to the default scene, and the call
    // returns -1.
    c->SetScene(qv::sim::SceneChoice());
    return -1;
  }
  choice.kind = qv::sim::SceneKind::File;
  c->SetScene(choice);
  return 0;
}

QV_EXPORT int QvSimTriggerGenerator(const char* camera, double rateHz, unsigned line) {
  SimCamera* c = Find(camera);
  if (c == nullptr) return -1;
  return Status(c->SetTriggerGenerator(rateHz, line));
}

QV_EXPORT int QvSimTriggerBus(double rateHz, unsigned line, unsigned count) {
  // The negated test refuses negative rates and NaN; line and count are passed on unchecked.
  if (!(rateHz >= 0)) return -1;
  qv::sim::TriggerBus::Instance().Start(rateHz, line, count);
  // Streams are woken after the bus starts so that any stream waiting for a pulse sees the new
  // generator.
  Simulator::Instance().WakeStreams();
  return 0;
}

QV_EXPORT long long QvSimTriggerBusPulses(void) {
  return static_cast<long long>(qv::sim::TriggerBus::Instance().Pulses());
}

QV_EXPORT int QvSimSetTemperature(const char* camera, int tenths) {
  SimCamera* c = Find(camera);
  if (c == nullptr) return -1;
  c->SetTemperature(tenths);
  return 0;
}

QV_EXPORT int QvSimOpenText(const char* camera, char* buffer, int size) {
  SimCamera* c = Find(camera);
  // A known camera gives its own open text, and an unknown non-empty name gives -1. A null or
  // empty name gives the text of the most recent open.
  if (c != nullptr) return CopyOut(c->OpenText(), buffer, size);
  if (camera != nullptr && *camera != '\0') return -1;
  return CopyOut(Simulator::Instance().GetCounters().lastOpenText, buffer, size);
}

QV_EXPORT int QvSimOpenCount(void) { return Simulator::Instance().GetCounters().opens; }
QV_EXPORT int QvSimCloseCount(void) { return Simulator::Instance().GetCounters().closes; }
QV_EXPORT int QvSimFailedOpenCount(void) { return Simulator::Instance().GetCounters().failedOpens; }
QV_EXPORT int QvSimCallsAfterClose(void) {
  return Simulator::Instance().GetCounters().callsAfterClose;
}
QV_EXPORT int QvSimEnumCount(void) { return Simulator::Instance().GetCounters().enumerations; }
QV_EXPORT int QvSimGigeEnabled(void) {
  return Simulator::Instance().GetCounters().gigeEnabled ? 1 : 0;
}

// The function-try-block turns any exception from building or dumping the JSON into -1.
QV_EXPORT int QvSimModels(char* buffer, int size) try {
  nlohmann::json models = nlohmann::json::array();
  for (const qv::sim::ModelInfo* m : qv::sim::BuiltInModels()) {
    nlohmann::json resolutions = nlohmann::json::array();
    for (unsigned i = 0; i < m->record.resolutionCount; ++i)
      resolutions.push_back({m->record.resolutions[i].width, m->record.resolutions[i].height});
    models.push_back({{"name", m->name}, {"mono", m->mono()}, {"resolutions", resolutions}});
  }
  return CopyOut(models.dump(), buffer, size);
} catch (...) {  // nothing thrown crosses the C boundary
  return -1;
}

QV_EXPORT int QvSimAppName(char* buffer, int size) {
  return CopyOut(Simulator::Instance().GetCounters().appName, buffer, size);
}

QV_EXPORT int QvSimFireEvent(const char* camera, unsigned event) {
  SimCamera* c = Find(camera);
  return c ? Status(c->FireEvent(event)) : -1;
}

QV_EXPORT int QvSimExternalPulse(const char* camera, unsigned count) {
  SimCamera* c = Find(camera);
  // The camera's result is returned as it is, without the mapping through Status.
  return c ? c->ExternalPulse(count) : -1;
}
