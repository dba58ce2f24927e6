// SimCamera: one opened simulated camera, the SdkCamera that DllOpen returns.
//
// Contract: every operation is logged (Simulator call log), then checked
// against the fault switches, then executed against the camera's own state;
// values are range-checked the way a strict camera would. Geometry cannot
// change while the stream runs (Status::WrongState), so a frame always fits the
// buffer sized from GetOutputSize. After Close every call answers
// Status::ClosedHandle. The object is never freed (see Simulator).
//
// Thread safety: every operation may be called from any thread. State is
// guarded by mu; the stream thread calls the event callback with no lock
// held, and StopStreaming/Close join that thread, so no callback runs after
// they return. Called from inside the callback (on the stream thread itself)
// they never join: StopStreaming/Close end the stream, no callback follows the
// running one, and the thread ends when it returns (the join is left to the
// next Start/Stop/Close); StartStreaming after such a stop keeps the running
// thread as the new stream's thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "interface/sdk_camera.h"
#include "sim/call_text.h"
#include "sim/camera_clock.h"
#include "sim/config.h"
#include "sim/frame_renderer.h"
#include "sim/image_corrections.h"
#include "sim/option_rules.h"
#include "sim/status.h"

namespace qv::sim {

class SimCamera;

class SimSerialInfo final : public SdkSerialInfo {
 public:
  explicit SimSerialInfo(SimCamera* camera) : owner(camera) {}
  int32_t QueryInterface(const SdkGuid* iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  int32_t GetSerialNumber(char serial[32]) override;

 private:
  SimCamera* owner;
};

class SimVersionInfo final : public SdkVersionInfo {
 public:
  explicit SimVersionInfo(SimCamera* camera) : owner(camera) {}
  int32_t QueryInterface(const SdkGuid* iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  int32_t GetFirmwareVersion(char text[16]) override;
  int32_t GetHardwareVersion(char text[16]) override;
  int32_t GetProductionDate(char text[16]) override;
  int32_t GetFpgaVersion(char text[16]) override;

 private:
  SimCamera* owner;
};

class SimCamera final : public SdkCamera {
 public:
  static constexpr unsigned kReadyQueue = 4;  // frames held for pulling; older ones are dropped

  SimCamera(const CameraConfig& config, const char* text);

  const std::string& id() const { return cameraId; }
  bool closed() const { return closedFlag.load(); }
  const ModelInfo& model() const { return *modelInfo; }

  // ---- control API (no logging, no fault switches) ----
  int32_t PeekOption(unsigned option, int* value) EXCLUDES(mu);
  int32_t PokeOption(unsigned option, int value) EXCLUDES(mu);  // bypasses range checks
  int32_t PeekNamedValue(const char* name, int* value) EXCLUDES(mu);
  int32_t PokeNamedValue(const char* name, int value) EXCLUDES(mu);
  int32_t PeekIo(unsigned line, unsigned request, int* value) EXCLUDES(mu);
  int32_t PokeIo(unsigned line, unsigned request, int value) EXCLUDES(mu);
  int32_t PeekState(const std::string& name, int* value) EXCLUDES(mu);  // QvSimGetState
  int TriggerMode() EXCLUDES(mu);
  bool Streaming() EXCLUDES(mu);
  unsigned FramesProduced() EXCLUDES(mu);
  unsigned ReadyFrames() EXCLUDES(mu);
  std::string OpenText() const { return openText; }
  // Raises an event through the stream's callback on the stream thread and
  // returns once the callback returned (Status::Ok); Status::WrongState when no stream
  // (callback) is installed, or when the stream stopped before the event was
  // delivered. On the stream thread itself the callback is called directly.
  int32_t FireEvent(unsigned event) EXCLUDES(mu);
  // Hardware trigger pulses: each makes one frame in external-trigger mode
  // while a hardware trigger source is selected. Returns the pulses accepted.
  int32_t ExternalPulse(unsigned count) EXCLUDES(mu);
  // Makes the stream thread plan again (the trigger bus changed).
  void Wake() EXCLUDES(mu) {
    qv::MutexLock lock(mu);
    KickLocked();
  }
  // Stops the stream thread without logging (process exit).
  void StopAtExit() { StopStreamThread(); }
  // Sets the simulated sensor temperature (tenths) at once.
  void SetTemperature(int tenths) EXCLUDES(mu);
  // What the camera looks at from the next frame on.
  void SetScene(const SceneChoice& choice) EXCLUDES(mu);
  // The camera's own pulse generator on an input line (a trigger bus of
  // one): rateHz > 0 starts it, 0 stops it; it starts over with every
  // stream. Its pulses, like the rig bus's, reach the camera as hardware
  // trigger pulses (see ExternalPulse) when a trigger source listens to
  // the line.
  int32_t SetTriggerGenerator(double rateHz, unsigned line) EXCLUDES(mu);

  // ---- SdkCamera ----
  int32_t QueryInterface(const SdkGuid* iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  int32_t SetResolutionIndex(unsigned index) override;
  int32_t GetResolutionIndex(unsigned* index) override;
  int32_t GetAutoExposure(int* enabled) override;
  int32_t SetAutoExposure(int enabled) override;
  int32_t GetAutoExposureTarget(unsigned short* target) override;
  int32_t SetAutoExposureTarget(unsigned short target) override;
  int32_t WhiteBalanceOnce(void* completionCallback, void* completionContext) override;
  int32_t SetWhiteBalanceGain(const int gains[3]) override;
  int32_t GetWhiteBalanceGain(int gains[3]) override;
  int32_t SetHue(int hue) override;
  int32_t GetHue(int* hue) override;
  int32_t SetSaturation(int saturation) override;
  int32_t GetSaturation(int* saturation) override;
  int32_t SetBrightness(int brightness) override;
  int32_t GetBrightness(int* brightness) override;
  int32_t GetExposureTime(unsigned* microseconds) override;
  int32_t SetExposureTime(unsigned microseconds) override;
  int32_t GetGain(unsigned short* gain) override;
  int32_t SetGain(unsigned short gain) override;
  int32_t GetContrast(int* contrast) override;
  int32_t SetContrast(int contrast) override;
  int32_t GetGamma(int* gamma) override;
  int32_t SetGamma(int gamma) override;
  int32_t GetVerticalFlip(int* flip) override;
  int32_t SetVerticalFlip(int flip) override;
  int32_t GetHorizontalFlip(int* flip) override;
  int32_t SetHorizontalFlip(int flip) override;
  int32_t SetSpeed(unsigned short speed) override;
  int32_t GetSpeed(unsigned short* speed) override;
  int32_t SetPowerFrequency(int frequency) override;
  int32_t GetPowerFrequency(int* frequency) override;
  int32_t SetBinningMode(int mode) override;
  int32_t GetBinningMode(int* mode) override;
  int32_t GetExposureRange(unsigned* min, unsigned* max, unsigned* def) override;
  int32_t GetGainRange(unsigned short* min, unsigned short* max, unsigned short* def) override;
  int32_t SetAutoExposureLimits(unsigned maxTime, unsigned short maxGain) override;
  int32_t GetRealExposureTime(unsigned* microseconds) override;
  int32_t GetTemperature(short* tenths) override;
  int32_t SetSensorRegion(unsigned x, unsigned y, unsigned width, unsigned height) override;
  int32_t GetSensorRegion(unsigned* x, unsigned* y, unsigned* width, unsigned* height) override;
  int32_t GetFanSpeed(unsigned short* speed) override;
  int32_t SetFanSpeed(unsigned short speed) override;
  int32_t GetResolutionRatio(unsigned index, int* numerator, int* denominator) override;
  int32_t GetTecTarget(int* tenths) override;
  int32_t SetTecTarget(int tenths) override;
  int32_t PutOption(unsigned option, int value) override;
  int32_t GetOption(unsigned option, int* value) override;
  int32_t IoControl(unsigned line, unsigned request, int input, int* output) override;
  int32_t SetDeviceMode(int mode) override;
  int32_t PrepareSnap() override;
  int32_t SetNegative(int negative) override;
  int32_t GetNegative(int* negative) override;
  int32_t GetAutoExposureLimits(unsigned* maxTime, unsigned short* maxGain) override;
  int32_t GetOutputSize(unsigned* width, unsigned* height) override;
  int32_t GetRawFormat(unsigned* fourCC, unsigned* bitsPerPixel) override;
  int32_t TriggerFrames(unsigned short count) override;
  int32_t SetNamedValue(const char* name, int value) override;
  int32_t GetNamedValue(const char* name, int* value) override;
  int32_t GetNamedValueText(const char* name, char text[128]) override;
  int32_t ListNamedValues(const char* name, int* count, int reserved,
                          const char* names[128]) override;
  int32_t StartStreaming(void* frameCallback, void* frameContext, void* reserved1, void* reserved2,
                         SdkEventCallback onEvent, void* reserved3, void* eventContext) override;
  int32_t StopStreaming(int flags) override;
  int32_t Close() override;
  int32_t GetFrameStatistics(unsigned* frames, unsigned* milliseconds, unsigned* total,
                             void* reserved1, void* reserved2) override;
  const SdkModel* GetModelRecord() override;
  int32_t PullFrame(int waitMs, void* buffer, int bitsPerPixel, int rowPitch,
                    void* frameInfo) override;
  int32_t QueryCapability(const char* name) override;
  int32_t GetParameter(const char* name, int* value) override;
  int32_t SetParameter(const char* name, int value) override;

  // Texts of the secondary interfaces ("serial", "firmware", ...).
  int32_t ReadText(const char* op, const char* key, char* out, size_t size);

 private:
  using Clock = std::chrono::steady_clock;

  struct Correction {  // one of FFC, DFC, FPNC
    bool enabled = false;
    bool initialised = false;
    unsigned target = 0;  // frames requested by the running build, 0: none
    unsigned done = 0;
    uint64_t build = 0;  // the running or last build (`correctionBuilds`)
  };

  // Every setting a factory reset restores.
  struct Settings {
    unsigned resolutionIndex = 0;
    unsigned roiX = 0, roiY = 0, roiWidth = 0, roiHeight = 0;  // width 0: no region
    unsigned exposureUs = 10000;
    unsigned short gain = 100;
    int autoExposure = 0;
    unsigned short aeTarget = 120;
    unsigned aeMaxTime = 350;
    unsigned short aeMaxGain = 500;
    std::array<int, 3> wbGain{{0, 0, 0}};
    int hue = 0, saturation = 128, brightness = 0, contrast = 0, gamma = 100;
    int vflip = 0, hflip = 0, negative = 0;
    unsigned short speed = 0;
    int powerFrequency = 0, binningMode = 0;
    unsigned short fan = 0;
    int tecTarget = -100;
    int deviceMode = sdk::DeviceMode::Opened;
    std::map<unsigned, int> options;
    std::map<std::string, int> named;
    std::map<std::string, int> parameters;
    std::array<Correction, 3> corrections;
    std::vector<std::map<unsigned, int>> io;  // per line: read code -> value
  };

  // Logs the call and applies closed-state and fault switches; true means
  // "return *status now".
  bool Enter(const CallText& line, const char* op, const std::string& selector, int32_t* status);

  // The settings at open and after a factory reset (camera_defaults.cc).
  Settings DefaultSettings() const;
  // The per-model settings file named by the open text (";ini=<path>"), when
  // the configuration asks for it (camera_settings_file.cc).
  std::string SettingsFilePath() const;
  void LoadSettingsFile() REQUIRES(mu);
  void SaveSettingsFile() REQUIRES(mu);
  void ApplyConfiguredState(const CameraConfig& config) REQUIRES(mu);

  // Geometry (camera_geometry.cc). Options and named values may hold any
  // number a preset put there (configuration, settings file, QvSimSetOption),
  // so every table lookup below is checked: the geometry settings are
  // clamped to what the model has, a pixel format outside the table is null.
  void OutputSizeLocked(unsigned* width, unsigned* height) REQUIRES(mu);
  // The part of the binned full frame, on the unmirrored sensor, that the
  // output shows (mirrored and rotated after).
  SceneWindow SceneWindowLocked() REQUIRES(mu);
  // The current resolution entry (the index kept within the model's list).
  const SdkResolution& ResolutionLocked() REQUIRES(mu);
  // Bin factor of Option::Binning, 1 .. 8 (0 is 1, anything above 8 is 8).
  unsigned BinFactorLocked() REQUIRES(mu);
  // Option::Rotation: 0, 90, 180 or 270 (any other number is 0).
  int RotationLocked() REQUIRES(mu);
  const std::vector<unsigned>& PixelFormatListLocked() REQUIRES(mu);
  // Option::PixelFormat as stored, and its table entry (null outside the table).
  int PixelFormatIndexLocked() REQUIRES(mu);
  const PixelFormat* PixelFormatLocked() REQUIRES(mu);
  double RowTimeUsLocked() REQUIRES(mu);
  unsigned RealExposureLocked() REQUIRES(mu);
  int MaxFrameRateTenthsLocked() REQUIRES(mu);

  // Options and named values (camera_options.cc).
  bool OptionExists(unsigned option) const;
  int32_t ReadOptionLocked(unsigned option, int* value) REQUIRES(mu);
  // Checks the value against the option's row (sim/option_rules.h), then
  // stores it; what a change sets in motion happens first.
  int32_t WriteOptionLocked(unsigned option, int value) REQUIRES(mu);
  // The row's upper limit on this camera (the model's, where it decides).
  long long OptionMaxLocked(const OptionRule& rule) REQUIRES(mu);
  // The running stream refuses the change from `stored` to `value`.
  bool StreamRefusesLocked(const OptionRule& rule, int stored, int value) REQUIRES(mu);
  // What a valid write starts, before `value` replaces `*stored`: the
  // thermal model catches up, a new trigger mode starts the sensor over, a
  // white-balance interval that was off starts now.
  void OptionChangingLocked(unsigned option, int* stored, int value) REQUIRES(mu);
  int32_t ReadNamedLocked(const std::string& name, int* value) REQUIRES(mu);
  int32_t WriteNamedLocked(const std::string& name, int value) REQUIRES(mu);
  int CorrectionIndex(const std::string& name, const char* suffix) const;
  // Gain modes of the model (named value "GainMode" 0 .. count - 1).
  int GainModeCount() const;
  int32_t CapabilityValue(const std::string& name) EXCLUDES(mu);
  int32_t IoLocked(unsigned line, unsigned request, int input, int* output) REQUIRES(mu);

  // Thermal model, advanced lazily on every read (camera_thermal.cc).
  void UpdateThermalLocked() REQUIRES(mu);
  // The sensor temperature the picture is made at (°C): in steps, and
  // changed at most once per interval unless the temperature was set by hand.
  double PictureTemperatureLocked() REQUIRES(mu);
  int TecPowerLocked() REQUIRES(mu);  // Option::TecPower, of 1000

  // Stream (camera_stream.cc).
  struct QueuedEvent {  // an event fired through the control API
    unsigned event;
    uint64_t ticket;  // key of the waiting FireEvent call in `eventOutcomes`
  };
  enum EventOutcome { kEventWaiting, kEventDelivered, kEventDropped };
  void StreamLoop() EXCLUDES(mu);
  void StopStreamThread() EXCLUDES(mu);
  // The slots belong to the stream thread while it runs: only without one.
  void ReleaseFrameSlotsLocked() REQUIRES(mu);
  size_t FrameSlotBytesLocked() const REQUIRES(mu);
  // The state of a new stream; the thread is the caller's business.
  void BeginStreamLocked(SdkEventCallback onEvent, void* eventContext) REQUIRES(mu);
  // The state of a stopped stream; events still queued are dropped.
  void EndStreamLocked() REQUIRES(mu);
  // Tells a waiting FireEvent call what became of its event.
  void ResolveEventLocked(uint64_t ticket, bool delivered) REQUIRES(mu);
  void DropQueuedEventsLocked() REQUIRES(mu);
  Clock::duration FramePeriodLocked() REQUIRES(mu);
  bool OnStreamThread() const;
  // When the next frame is due, if one is armed; *fromPulse when it is the
  // frame of an accepted train pulse (acceptedPulses[0]).
  bool NextFrameDueLocked(Clock::time_point* due, bool* fromPulse) REQUIRES(mu);
  // Triggers (camera_triggers.cc). The pulses of the camera's own generator
  // and of the rig's trigger bus that came by `now` reach the trigger input,
  // each at its own time.
  struct TrainCursor {  // how far the camera followed one train
    uint64_t generation = UINT64_MAX;  // none yet: the next step catches up
    uint64_t seen = 0;                 // pulses handled (numbers 1 .. seen)
  };
  void PulseStepLocked(Clock::time_point now) REQUIRES(mu);
  void FollowTrainLocked(const PulseTrain& train, TrainCursor* cursor, Clock::time_point now)
      REQUIRES(mu);
  // The time of the next train pulse this camera has not handled, if any.
  bool NextTrainPulseLocked(Clock::time_point* when) REQUIRES(mu);
  // Train pulse `number` on `line` at `pulseTime`: starts an exposure after
  // the trigger delay unless the sensor is still busy with the last one at
  // that time (then it is missed).
  void AcceptPulseLocked(unsigned line, Clock::time_point pulseTime, uint64_t number)
      REQUIRES(mu);
  void DropAcceptedPulseLocked() REQUIRES(mu);  // its frame is made
  // Automation while streaming (camera_automation.cc).
  void AutoExposureStepLocked(std::vector<unsigned>* events) REQUIRES(mu);
  void WhiteBalanceStepLocked(Clock::time_point now, std::vector<unsigned>* events) REQUIRES(mu);
  std::array<int, 3> AutoWhiteBalanceGains() const;
  // Frames (camera_frame.cc). A frame made on the stream thread: its parameters are taken under mu,
  // it is rendered without the lock into a slot no reader uses, then
  // published (it becomes the newest ready frame).
  struct FrameJob {
    FrameLayout layout;
    FrameParams params;
    CorrectionJob corrections;
    unsigned slot = 0;
    bool fromPulse = false;  // the frame of acceptedPulses[0]
  };
  FrameJob PrepareFrameLocked(bool fromPulse) REQUIRES(mu);
  // The pulse that started the frame and its exposure start on the camera's clock.
  void StampTimesLocked(bool fromPulse, FrameStamp* stamp) REQUIRES(mu);
  CorrectionJob CorrectionJobLocked(const ExposureConditions& exposure) REQUIRES(mu);
  void RenderFrame(const FrameJob& job);  // stream thread, no lock
  void PublishFrameLocked(const FrameJob& job, std::vector<unsigned>* events) REQUIRES(mu);
  ExposureConditions ExposureLocked() REQUIRES(mu);
  Orientation OrientationLocked() REQUIRES(mu);
  // Copies the ready frame `slot` into the caller's buffer (8 or 16 bits per
  // component, any pitch).
  void CopyFrameLocked(unsigned slot, unsigned depth, void* buffer, int bitsPerComponent,
                       long rowPitch) REQUIRES(mu);
  void KickLocked() REQUIRES(mu) {
    ++kicks;
    wake.NotifyAll();
  }

  const std::string cameraId;
  const ModelInfo* const modelInfo;
  const std::string openText;
  const std::map<std::string, int> capabilityOverrides;
  const std::map<std::string, std::string> texts;
  const bool persistSettings;
  std::atomic<bool> closedFlag{false};
  std::atomic<uint32_t> refs{1};
  SimSerialInfo serialInfo{this};
  SimVersionInfo versionInfo{this};

  qv::Mutex streamMu ACQUIRED_BEFORE(mu);  // serialises stream start, stop and close
  qv::Mutex mu;
  qv::CondVar wake;  // stream thread and PullFrame waiters
  Settings settings GUARDED_BY(mu);
  // Thermal state.
  double temperature GUARDED_BY(mu) = 250.0;  // tenths of a degree
  Clock::time_point thermalTime GUARDED_BY(mu);
  double pictureTemperatureC GUARDED_BY(mu) = 0.0;  // see PictureTemperatureLocked
  Clock::time_point pictureTemperatureAt GUARDED_BY(mu);
  bool pictureTemperatureStale GUARDED_BY(mu) = true;  // follow the sensor at the next frame
  // Stream state.
  bool streaming GUARDED_BY(mu) = false;
  bool stopRequested GUARDED_BY(mu) = false;
  SdkEventCallback callback GUARDED_BY(mu) = nullptr;
  void* callbackContext GUARDED_BY(mu) = nullptr;
  std::thread thread GUARDED_BY(streamMu);
  std::atomic<std::thread::id> threadId{};  // the stream thread while it runs
  // Bumped first by every stop; a change between two callbacks ends the batch.
  std::atomic<uint64_t> stops{0};
  // Another thread is waiting for the stream thread to end (a start from
  // inside the callback must not keep it running then).
  bool retiring GUARDED_BY(mu) = false;
  unsigned pendingTriggers GUARDED_BY(mu) = 0;
  unsigned pendingPulses GUARDED_BY(mu) = 0;
  Clock::time_point nextFrameDue GUARDED_BY(mu);
  unsigned readyFrames GUARDED_BY(mu) = 0;
  uint32_t frameNumber GUARDED_BY(mu) = 0;     // number of the newest ready frame
  unsigned framesProduced GUARDED_BY(mu) = 0;  // since open
  unsigned streamFrames GUARDED_BY(mu) = 0;    // since the stream started
  Clock::time_point streamStart GUARDED_BY(mu);
  bool wbOncePending GUARDED_BY(mu) = false;
  Clock::time_point nextWbDue GUARDED_BY(mu);
  // The picture. `pattern` and the contents of the slots follow a protocol
  // instead of a lock: `pattern` belongs to the stream thread; a slot is
  // written only by the stream thread while it is in none of `ready` (chosen
  // under mu), and read only under mu while it is in `ready`.
  // A noiseless picture without its overlay, shared by the frames that show
  // it: such frames differ only in the bar and the stamp, so the picture is
  // made once and each frame is a copy of it with its own overlay. Never
  // changed once made.
  struct StillPicture {
    FrameLayout layout;
    FrameParams params;  // of the frame it was made for
    UninitialisedVector<uint16_t> values;
  };
  struct FrameSlot {
    UninitialisedVector<uint16_t> values;  // the frame, unless `still` is set
    std::shared_ptr<const StillPicture> still;  // the frame is `still` with `overlay`
    FrameOverlay overlay;
    unsigned depth = 8;
    unsigned width = 0, height = 0, components = 1;
  };
  // `still` as a caller pulls it: converted once for all the frames that
  // show it.
  struct ConvertedStill {
    std::shared_ptr<const StillPicture> from;
    int bitsPerComponent = 0, shift = 0;
    std::vector<unsigned char> bytes;  // packed rows
  };
  // The stream thread's newest still picture (as `pattern`, its own).
  std::shared_ptr<const StillPicture> still;
  ConvertedStill convertedStill GUARDED_BY(mu);
  // The still picture of a noiseless frame (`still`, or a new one when the
  // frame's picture differs). Stream thread, no lock.
  std::shared_ptr<const StillPicture> StillFor(const FrameJob& job);
  // The bytes of `frame`'s still picture as ConvertRow makes them.
  const ConvertedStill& ConvertedStillLocked(const FrameSlot& frame, int bitsPerComponent,
                                             int shift) REQUIRES(mu);
  FramePattern pattern;
  ImageCorrections imageCorrections;  // as `pattern`: the stream thread's, or nobody's without one
  std::array<FrameSlot, kReadyQueue + 1> slots;
  std::array<unsigned, kReadyQueue> ready GUARDED_BY(mu){};  // slot indices, oldest first
  double sceneMean GUARDED_BY(mu) = 0.5;                     // of the newest frame
  const bool noise;
  const bool pacing;
  const bool waitForPull;  // a full ready queue holds the next frame back instead of dropping one
  const bool timeStamp;      // the pulse and the clock painted next to the frame number
  const CameraClock clock;   // what the frames' times are read from
  const SensorConstants sensor;
  const uint64_t seed;  // the fixed pattern's and the noise's
  SceneChoice scene GUARDED_BY(mu);
  // Pulse trains: the camera's own generator (configuration "trigger",
  // QvSimTriggerGenerator) and the rig's bus (TriggerBus).
  PulseTrain ownTrain GUARDED_BY(mu);
  TrainCursor ownCursor GUARDED_BY(mu);
  TrainCursor busCursor GUARDED_BY(mu);
  // Train pulses taken, whose frames are not made yet, oldest first.
  struct AcceptedPulse {
    uint64_t number = 0;
    Clock::time_point time, exposureStart, readyAt;
  };
  std::array<AcceptedPulse, 8> acceptedPulses GUARDED_BY(mu);
  unsigned acceptedCount GUARDED_BY(mu) = 0;
  Clock::time_point sensorBusyUntil GUARDED_BY(mu);
  unsigned missedPulses GUARDED_BY(mu) = 0;
  uint64_t correctionBuilds GUARDED_BY(mu) = 0;  // builds started since open
  uint64_t kicks GUARDED_BY(mu) = 0;             // bumped whenever the stream thread must re-plan
  std::vector<QueuedEvent> queuedEvents
      GUARDED_BY(mu);                        // fired by hand, delivered by the stream thread
  uint64_t eventTickets GUARDED_BY(mu) = 0;  // the last ticket handed out
  // Outcome of every fired event whose FireEvent call still waits.
  std::map<uint64_t, EventOutcome> eventOutcomes GUARDED_BY(mu);
};

}  // namespace qv::sim
