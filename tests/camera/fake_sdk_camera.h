// A scriptable SdkCamera for focused camera tests: options and I/O values in
// maps, scripted PullFrame answers, the streaming callback and context kept,
// and a count of every call by name. Installed through SetSdkLibraryForTesting
// by CameraFixture (camera_fixture.h).
//
// Thread safety: one mutex guards every field; the camera calls it from the
// host's thread, the status monitor and the sequence thread.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "interface/sdk_camera.h"

namespace sdk = qv::sdk;

// Each method that reads or writes the maps, the call counts or the stream fields takes the mutex.
// AddRef, Release, GetOutputSize, GetModelRecord, GetExposureTime, QueryCapability, GetRawFormat
// and GetResolutionRatio are not counted, so Calls() reports 0 for them.
class FakeSdkCamera final : public SdkCamera {
 public:
  // Keeps the model pointer without owning it; the record must outlive the fake.
  explicit FakeSdkCamera(const SdkModel* model) : model(model) {}

  // Fails with a null object, so a caller asking for any other interface gets nothing.
  int32_t QueryInterface(const SdkGuid*, void** object) override {
    Note("QueryInterface");
    *object = nullptr;
    return -1;
  }
  // Fixed answers: the fake's lifetime is not tied to a reference count.
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  // An option missing from the map answers -1 and leaves *value untouched, so a test makes a read
  // fail by leaving the option out.
  int32_t GetOption(unsigned option, int* value) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["GetOption"];
    auto found = options.find(option);
    if (found == options.end()) return -1;
    *value = found->second;
    return 0;
  }
  // Always succeeds and overwrites, so a later GetOption or Option() sees the last value written.
  int32_t PutOption(unsigned option, int value) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["PutOption"];
    options[option] = value;
    return 0;
  }
  // A non-null output makes this a read: an unset request is inserted as 0 and reads back as 0.
  // Otherwise it stores input. The first argument is ignored, so every line shares one value per
  // request.
  int32_t IoControl(unsigned, unsigned request, int input, int* output) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["IoControl"];
    if (output != nullptr)
      *output = io[request];
    else
      io[request] = input;
    return 0;
  }
  int32_t GetNamedValue(const char*, int*) override { return Note("GetNamedValue", -1); }
  // Records the bit depth and buffer before answering, so a test sees them even on a failing pull.
  // Scripted answers are used first in, first out; once the queue is empty each pull returns
  // defaultPull.
  int32_t PullFrame(int, void* buffer, int bitsPerPixel, int, void*) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["PullFrame"];
    lastBitsPerPixel = bitsPerPixel;
    lastBuffer = buffer;
    if (pullAnswers.empty()) return defaultPull;
    int32_t answer = pullAnswers.front();
    pullAnswers.pop_front();
    return answer;
  }
  // Keeps the event callback and its context; Fire delivers through them and Context() shows which
  // object currently receives the events.
  int32_t StartStreaming(void*, void*, void*, void*, SdkEventCallback onEvent, void*,
                         void* eventContext) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["StartStreaming"];
    callback = onEvent;
    context = eventContext;
    streaming = true;
    return 0;
  }
  // Leaves callback and context in place, so Fire after a stop still reaches the last context.
  int32_t StopStreaming(int) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["StopStreaming"];
    streaming = false;
    return 0;
  }
  int32_t PrepareSnap() override { return Note("PrepareSnap"); }
  // Note takes and releases the mutex before Fire locks it again; the mutex is not recursive, so
  // the order keeps this from deadlocking. With eventOnTrigger set, the ready event arrives inside
  // this call, before the camera begins to wait.
  int32_t TriggerFrames(unsigned short) override {
    Note("TriggerFrames");
    // The frame is ready before the capture waits.
    if (eventOnTrigger) Fire(sdk::Event::FrameReady);
    return 0;
  }
  // The defaults of 64 x 32 are the dimensions behind the image buffer sizes the tests expect.
  int32_t GetOutputSize(unsigned* width, unsigned* height) override {
    std::lock_guard<std::mutex> hold(mutex);
    *width = outputWidth;
    *height = outputHeight;
    return 0;
  }
  const SdkModel* GetModelRecord() override { return model; }
  // The default of 10000 us is what the camera shows as an exposure of 10.0 before any change.
  int32_t GetExposureTime(unsigned* microseconds) override {
    std::lock_guard<std::mutex> hold(mutex);
    *microseconds = exposureUs;
    return 0;
  }
  // Counted, so a test can tell whether an exposure change reached the SDK at all.
  int32_t SetExposureTime(unsigned microseconds) override {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls["SetExposureTime"];
    exposureUs = microseconds;
    return 0;
  }
  // A name not in the map answers 0.
  int32_t QueryCapability(const char* name) override {
    std::lock_guard<std::mutex> hold(mutex);
    auto found = capabilities.find(name);
    return found != capabilities.end() ? found->second : 0;
  }
  int32_t Close() override { return Note("Close"); }
  // Out pointers may be null and are then skipped; rawBits defaults to 12.
  int32_t GetRawFormat(unsigned* fourCC, unsigned* bits) override {
    if (fourCC != nullptr) *fourCC = 0x47425247;  // "GRBG"
    if (bits != nullptr) *bits = rawBits;
    return 0;
  }
  // Gives the same 2/1 ratio for every index.
  int32_t GetResolutionRatio(unsigned, int* numerator, int* denominator) override {
    *numerator = 2;
    *denominator = 1;
    return 0;
  }

  // Everything else answers success and leaves its out values alone.
  int32_t SetResolutionIndex(unsigned /*index*/) override { return Note("SetResolutionIndex"); }
  // Like the rest below, answers 0 through Note without touching the out value, so the caller
  // keeps whatever its variable held before the call.
  int32_t GetResolutionIndex(unsigned* /*index*/) override { return Note("GetResolutionIndex"); }
  int32_t GetAutoExposure(int* /*enabled*/) override { return Note("GetAutoExposure"); }
  int32_t SetAutoExposure(int /*enabled*/) override { return Note("SetAutoExposure"); }
  int32_t GetAutoExposureTarget(unsigned short* /*target*/) override {
    return Note("GetAutoExposureTarget");
  }
  int32_t SetAutoExposureTarget(unsigned short /*target*/) override {
    return Note("SetAutoExposureTarget");
  }
  int32_t WhiteBalanceOnce(void* /*callback*/, void* /*context*/) override {
    return Note("WhiteBalanceOnce");
  }
  int32_t SetWhiteBalanceGain(const int /*gains*/[3]) override {
    return Note("SetWhiteBalanceGain");
  }
  int32_t GetWhiteBalanceGain(int /*gains*/[3]) override { return Note("GetWhiteBalanceGain"); }
  int32_t SetHue(int /*hue*/) override { return Note("SetHue"); }
  int32_t GetHue(int* /*hue*/) override { return Note("GetHue"); }
  int32_t SetSaturation(int /*saturation*/) override { return Note("SetSaturation"); }
  int32_t GetSaturation(int* /*saturation*/) override { return Note("GetSaturation"); }
  int32_t SetBrightness(int /*brightness*/) override { return Note("SetBrightness"); }
  int32_t GetBrightness(int* /*brightness*/) override { return Note("GetBrightness"); }
  int32_t GetGain(unsigned short* /*gain*/) override { return Note("GetGain"); }
  int32_t SetGain(unsigned short /*gain*/) override { return Note("SetGain"); }
  int32_t GetContrast(int* /*contrast*/) override { return Note("GetContrast"); }
  int32_t SetContrast(int /*contrast*/) override { return Note("SetContrast"); }
  int32_t GetGamma(int* /*gamma*/) override { return Note("GetGamma"); }
  int32_t SetGamma(int /*gamma*/) override { return Note("SetGamma"); }
  int32_t GetVerticalFlip(int* /*flip*/) override { return Note("GetVerticalFlip"); }
  int32_t SetVerticalFlip(int /*flip*/) override { return Note("SetVerticalFlip"); }
  int32_t GetHorizontalFlip(int* /*flip*/) override { return Note("GetHorizontalFlip"); }
  int32_t SetHorizontalFlip(int /*flip*/) override { return Note("SetHorizontalFlip"); }
  int32_t SetSpeed(unsigned short /*speed*/) override { return Note("SetSpeed"); }
  int32_t GetSpeed(unsigned short* /*speed*/) override { return Note("GetSpeed"); }
  int32_t SetPowerFrequency(int /*frequency*/) override { return Note("SetPowerFrequency"); }
  int32_t GetPowerFrequency(int* /*frequency*/) override { return Note("GetPowerFrequency"); }
  int32_t SetBinningMode(int /*mode*/) override { return Note("SetBinningMode"); }
  int32_t GetBinningMode(int* /*mode*/) override { return Note("GetBinningMode"); }
  // Success with untouched out values: the range the camera ends up with is whatever its own
  // variables held before the call.
  int32_t GetExposureRange(unsigned* /*min*/, unsigned* /*max*/, unsigned* /*def*/) override {
    return Note("GetExposureRange");
  }
  int32_t GetGainRange(unsigned short* /*min*/, unsigned short* /*max*/,
                       unsigned short* /*def*/) override {
    return Note("GetGainRange");
  }
  int32_t SetAutoExposureLimits(unsigned /*maxTime*/, unsigned short /*maxGain*/) override {
    return Note("SetAutoExposureLimits");
  }
  int32_t GetRealExposureTime(unsigned* /*microseconds*/) override {
    return Note("GetRealExposureTime");
  }
  int32_t GetTemperature(short* /*tenths*/) override { return Note("GetTemperature"); }
  int32_t SetSensorRegion(unsigned /*x*/, unsigned /*y*/, unsigned /*width*/,
                          unsigned /*height*/) override {
    return Note("SetSensorRegion");
  }
  int32_t GetSensorRegion(unsigned* /*x*/, unsigned* /*y*/, unsigned* /*width*/,
                          unsigned* /*height*/) override {
    return Note("GetSensorRegion");
  }
  int32_t GetFanSpeed(unsigned short* /*speed*/) override { return Note("GetFanSpeed"); }
  int32_t SetFanSpeed(unsigned short /*speed*/) override { return Note("SetFanSpeed"); }
  int32_t GetTecTarget(int* /*tenths*/) override { return Note("GetTecTarget"); }
  int32_t SetTecTarget(int /*tenths*/) override { return Note("SetTecTarget"); }
  int32_t SetDeviceMode(int /*mode*/) override { return Note("SetDeviceMode"); }
  int32_t SetNegative(int /*negative*/) override { return Note("SetNegative"); }
  int32_t GetNegative(int* /*negative*/) override { return Note("GetNegative"); }
  int32_t GetAutoExposureLimits(unsigned* /*maxTime*/, unsigned short* /*maxGain*/) override {
    return Note("GetAutoExposureLimits");
  }
  int32_t SetNamedValue(const char* /*name*/, int /*value*/) override {
    return Note("SetNamedValue");
  }
  int32_t GetNamedValueText(const char* /*name*/, char /*text*/[128]) override {
    return Note("GetNamedValueText");
  }
  int32_t ListNamedValues(const char* /*name*/, int* /*count*/, int /*reserved*/,
                          const char* /*names*/[128]) override {
    return Note("ListNamedValues");
  }
  int32_t GetFrameStatistics(unsigned* /*frames*/, unsigned* /*milliseconds*/, unsigned* /*total*/,
                             void* /*reserved1*/, void* /*reserved2*/) override {
    return Note("GetFrameStatistics");
  }
  int32_t GetParameter(const char* /*name*/, int* /*value*/) override {
    return Note("GetParameter");
  }
  int32_t SetParameter(const char* /*name*/, int /*value*/) override {
    return Note("SetParameter");
  }

  // Delivers an SDK event through the installed callback.
  void Fire(unsigned event) {
    // Copies callback and context under the lock and calls outside it, so the callback can call
    // back into the fake, which locks again, without deadlocking.
    SdkEventCallback cb;
    void* ctx;
    {
      std::lock_guard<std::mutex> hold(mutex);
      cb = callback;
      ctx = context;
    }
    // With no callback installed the event is dropped.
    if (cb != nullptr) cb(event, ctx);
  }
  // Reads through operator[], so a name that was never called is inserted and reads 0.
  int Calls(const std::string& name) {
    std::lock_guard<std::mutex> hold(mutex);
    return calls[name];
  }
  void* Context() {
    std::lock_guard<std::mutex> hold(mutex);
    return context;
  }
  // A missing option is inserted as 0 and returns 0, so this cannot tell unset from 0; use
  // options.count to check absence.
  int Option(unsigned option) {
    std::lock_guard<std::mutex> hold(mutex);
    return options[option];
  }

  const SdkModel* const model;
  std::mutex mutex;
  std::map<unsigned, int> options;
  std::map<unsigned, int> io;
  std::map<std::string, int> capabilities;
  std::map<std::string, int> calls;
  // Consumed front first by PullFrame; defaultPull answers once it runs dry.
  std::deque<int32_t> pullAnswers;
  int32_t defaultPull = 0;
  int lastBitsPerPixel = 0;
  void* lastBuffer = nullptr;
  SdkEventCallback callback = nullptr;
  void* context = nullptr;
  bool streaming = false;
  // Atomic, so TriggerFrames reads it without taking the mutex.
  std::atomic<bool> eventOnTrigger{false};
  unsigned outputWidth = 64, outputHeight = 32;
  unsigned exposureUs = 10000;
  unsigned rawBits = 12;

 private:
  // Counts the call by name under the lock and returns the given answer, 0 by default.
  int32_t Note(const char* name, int32_t answer = 0) {
    std::lock_guard<std::mutex> hold(mutex);
    ++calls[name];
    return answer;
  }
};
