// The module's one device class: a camera of the vendor SDK, shown to the host
// as an MM::Camera with about 110 properties.
//
// Contract. The constructor builds only the properties that exist before
// initialisation; Initialize opens (or shares with another device: OpenSdkCameras)
// the SDK camera, creates the property catalogue, starts the frame stream and
// the status monitor; Shutdown stops the threads and releases the SDK camera
// (closing it when this was its last user). A shut-down camera can be
// initialised again.
//
// The feature handlers (camera/controls/) live with their family and see the
// camera only through the Context it lends them (controls/context.h): the SDK
// camera, the value lists, and a few device operations. Everything else here
// is private.
//
// The SDK rule for every operation and handler: nothing calls through a null
// SDK camera. Camera operations answer CommunicationFailed (35) or their
// neutral value when `HasSdk()` is false; property handlers run only behind
// the catalogue's one gate (ControlAction), which answers 0 and touches
// nothing while no SDK camera is open, so a handler may assume it is open.
//
// Threads. The host's threads (initialisation, property access, captures);
// the SDK's event thread (OnSdkEvent); one status monitor and one event
// dispatcher per initialised camera; one sequence thread per running
// sequence. `frameLock` serialises frame pulls, stream restarts and
// frame-buffer refits; `deliveryLock` keeps the frame buffer's content
// steady from a pull until the host has copied it; `frameSignalLock` guards
// the frame-ready flag that `frameReady` signals. Properties carry their own
// locks (framework). The SDK camera, `shared`, the enumeration record and
// the value lists are written only by Initialize and Shutdown while no other
// camera thread runs (Shutdown stops and waits for the others first);
// handlers only read them.
//
// Contract with the host's callbacks. The host core is called on the host's
// own calling thread, on the status monitor, on the event dispatcher (the
// SDK's exposure and white-balance events) and on the sequence thread, never
// on the SDK's event thread. From inside any callback the host may read or
// write properties, snap, start or stop a sequence, or shut the device down:
// a thread never waits for itself, and no exception leaves a module function.
// Deleting the device from inside its own callback is not supported.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/worker_thread.h"
#include "camera/controls/context.h"
#include "camera/event_dispatcher.h"
#include "camera/frame_buffer.h"
#include "camera/shared_sdk_camera.h"
#include "camera/shared_stream.h"
#include "framework/camera_base.h"
#include "interface/sdk_camera.h"
#include "interface/sdk_records.h"
#include "module/sdk_library.h"

namespace qv {

using FrameLockHold = ScopedLock<StreamLock>;

class Camera final : public CCameraBase<Camera> {
 public:
  // A device on the SDK library `library`, which outlives it (the module's
  // binding, or a test's own library).
  Camera(const char* name, const module::SdkLibrary& library);
  ~Camera() override;

  // ---- MM::Device ---------------------------------------------------------
  int Initialize() override;
  int Shutdown() override;
  void GetName(char* name) const override;

  // ---- MM::Camera (positions 44 to 84) -----------------------------------
  int CaptureImage() override;
  const unsigned char* ImagePixels() override;
  const unsigned char* ChannelPixels(unsigned channel) override;
  const unsigned* ImagePixelsRgb32() override;
  unsigned ComponentCount() const override;
  int ComponentName(unsigned component, char* name) override;
  unsigned ChannelCount() const override;
  int ChannelName(unsigned channel, char* name) override;
  long ImageBufferSize() const override;
  unsigned ImageWidth() const override;
  unsigned ImageHeight() const override;
  unsigned ImageBytesPerPixel() const override;
  unsigned ImageBitDepth() const override;
  double PixelSizeUm() const override;
  int BinFactor() const override;
  int SetBinFactor(int factor) override;
  void SetExposure(double ms) override;
  double GetExposure() const override;
  int SetRegion(unsigned x, unsigned y, unsigned width, unsigned height) override;
  int GetRegion(unsigned& x, unsigned& y, unsigned& width, unsigned& height) override;
  int ClearRegion() override;
  bool SupportsMultiRegion() override { return false; }
  bool IsMultiRegionSet() override { return false; }
  int MultiRegionCount(unsigned&) override { return DeviceError::UnsupportedCommand; }
  int SetMultiRegion(const unsigned*, const unsigned*, const unsigned*, const unsigned*,
                     unsigned) override {
    return DeviceError::UnsupportedCommand;
  }
  int GetMultiRegion(unsigned*, unsigned*, unsigned*, unsigned*, unsigned&) override {
    return DeviceError::UnsupportedCommand;
  }
  int StartSequence(long count, double intervalMs, bool stopOnOverflow) override;
  int StartContinuousSequence(double intervalMs) override;
  int StopSequence() override;
  int PrepareSequence() override { return DeviceError::Ok; }
  int ExposureCanSequence(bool& sequenceable) const override {
    sequenceable = false;
    return DeviceError::Ok;
  }
  int ExposureSequenceCapacity(long&) const override { return DeviceError::UnsupportedCommand; }
  int BeginExposureSequence() override { return DeviceError::UnsupportedCommand; }
  int EndExposureSequence() override { return DeviceError::UnsupportedCommand; }
  int ResetExposureSequence() override { return DeviceError::UnsupportedCommand; }
  int AppendExposureSequence(double) override { return DeviceError::UnsupportedCommand; }
  int CommitExposureSequence() override { return DeviceError::UnsupportedCommand; }

  // ---- Camera base (position 88) -----------------------------------------
  // Waits for and pulls the next frame, then delivers exactly that frame:
  // its pixels and geometry as pulled, also when a stream restart changes the
  // geometry meanwhile. A stop while waiting delivers nothing (answers 1).
  int RunSequenceStep() override;
  // Delivers the image in the frame buffer, its content held steady.
  int DeliverImage() override;

  // ---- The SDK's event callback (context: the Camera streaming) ----------
  // Hands the event to every Camera that uses the same SDK camera.
  static void OnSdkEvent(unsigned event, void* context);
  // One user's share of an SDK event: a ready frame wakes this camera's
  // capture; exposure and white-balance changes go to the event dispatcher.
  // Called on the SDK's event thread; never calls the host.
  void ReceiveSdkEvent(unsigned event);
  // The SDK camera's stream was restarted (by any of its users): a waiting
  // snap wakes, as the restart dropped its trigger or its frame.
  void ReceiveStreamRestart();

  // ---- Observers ----------------------------------------------------------
  // Whether an SDK camera is open (between Initialize and Shutdown).
  bool HasSdk() const { return context.HasSdk(); }
  // The trigger source a sequence of this camera runs with (a position in the
  // trigger source list; -1 unknown), read by the other users of its SDK
  // camera.
  int32_t SequenceTriggerSource() const { return context.triggerSourceIndex.load(); }

 private:
  // What the controls see of this camera: the Context's data, and its device
  // operations forwarded to the camera's own (camera_context.cc).
  class ControlContext final : public controls::Context {
   public:
    explicit ControlContext(Camera& camera) : camera(camera) {}
    void RefreshAndNotify(const char* name) override;
    int RefreshProperty(std::string_view name) override;
    int RefreshAllProperties() override;
    int GetPropertyText(std::string_view name, std::string& value) override;
    int WriteProperty(const char* name, const char* value) override;
    int SetAllowedValues(std::string_view name, const controls::Texts& values) override;
    int SetPropertyLimits(std::string_view name, double lower, double upper) override;
    int CreateProperty(std::string_view name, std::string_view value, MM::PropertyKind kind,
                       bool readOnly, MM::ActionFunctor* action) override;
    bool IsSequenceRunning() override;
    void RestartStream(const std::function<void()>& change) override;
    double GetExposure() override;
    void SetExposure(double milliseconds) override;
    void AnnounceExposure(double milliseconds) override;
    unsigned SnapCount() override;

   private:
    Camera& camera;
  };

  // ---- Data model, in declaration order ----------------------------------
  // Written by Initialize and Shutdown on the host thread only, while no
  // other thread of this camera runs; read by the handlers.
  std::string deviceName;
  const module::SdkLibrary& library;  // the SDK library the camera was made for
  // The SDK camera (null before Initialize and after Shutdown), its record,
  // the value lists and the settings the handlers keep.
  ControlContext context{*this};
  // The open SDK camera this camera uses, shared with the other devices on it.
  std::shared_ptr<SharedSdkCamera> shared;
  std::atomic<uint32_t> snapCount{0};  // frames pulled successfully ("SnapStat")
  // The one image the host reads. Geometry and array change only under
  // frameLock; the host's queries read it without a lock.
  FrameBuffer frameBuffer;
  // Pulls, stream restarts and frame-buffer refits, shared with every Camera
  // on the same SDK camera (see SharedStream).
  StreamLock frameLock;
  // SharedStream::geometry when frameBuffer was last fitted.
  uint64_t fittedGeometry GUARDED_BY(frameLock) = 0;
  // Held from a pull until the host has copied the frame (a sequence step's
  // delivery, or a pull that other pulls must not overwrite mid-copy).
  // Taken before frameLock, never while waiting for a frame.
  RecursiveMutex deliveryLock;
  // Frames being handed to the host; a refit then keeps the replaced
  // arrays in retiredPixels until the delivery ends, so the host's copy
  // never reads a released array.
  unsigned deliveries GUARDED_BY(frameLock) = 0;
  std::vector<std::unique_ptr<uint8_t[]>> retiredPixels GUARDED_BY(frameLock);
  // The last refit found an output size the SDK would not or could not give:
  // the frame buffer reads 0 x 0 and captures fail until a refit succeeds.
  bool frameSizeUnknown GUARDED_BY(frameLock) = false;
  Mutex frameSignalLock;  // guards framePending, waits on frameReady
  CondVar frameReady;     // notified by event 4, stream restarts and StopSequence
  // A frame became ready since the last capture consumed the signal: a snap
  // clears it before it triggers, so an event that beats the wait is kept.
  bool framePending GUARDED_BY(frameSignalLock) = false;
  // Stream restarts signalled by ReceiveStreamRestart; a snap waits for a
  // frame or for this to change.
  uint64_t restartsSignalled GUARDED_BY(frameSignalLock) = 0;
  WorkerThread statusThread;            // the status monitor
  std::atomic<bool> statusStop{false};  // stop request of the status monitor
  std::atomic<unsigned> statusRun{0};   // the run that may go on; older runs end
  EventDispatcher sdkEvents;            // runs the handlers of SDK events 1 and 6

  // ---- Helpers (status_monitor.cc, capture.cc) ---------------------------
  const SdkModel* Model() const { return context.Model(); }
  bool ModelHas(unsigned bit) const { return context.ModelHas(bit); }
  // Refreshes the named property and reports its value to the host.
  void RefreshAndNotify(const char* name);
  // Refits the frame buffer to the SDK's output size and pixel format.
  void UpdateFrameBuffer();
  // Trigger mode for this camera's running sequence (true) or idle and
  // snaps (false).
  void ApplyTriggerMode(bool streaming);
  // Trigger mode for a sequence with that trigger source, or for idle and
  // snaps when there is none.
  void ArmTriggerMode(std::optional<int32_t> sequenceSource);
  // Stops the stream, runs change, refits, re-arms software trigger, starts.
  // The one bracket for every geometry or format change (under frameLock).
  void RestartStream(const std::function<void()>& change);

  // Lifecycle pieces (camera_lifecycle.cc).
  int InitializeCamera();
  int OpenSdkCamera();
  void UseSharedCamera(std::shared_ptr<SharedSdkCamera> camera);
  void CreateIdentificationProperties();
  void ReleaseSdkCamera();
  void StartStatusMonitor();
  void StopStatusMonitor();
  void JoinThreadsOfTheLastShutdown();
  void StatusMonitorLoop(unsigned run);
  void DispatchSdkEvent(unsigned event);
  // Capture pieces (capture.cc).
  int32_t PullFrame() REQUIRES(frameLock);
  int CaptureSingle();
  // A pulled frame: its array and the geometry it was pulled in.
  struct PulledFrame {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0, bytesPerPixel = 0;
  };
  // Pulls the next frame of a running sequence, waiting for frame events.
  // With `pulled`, the frame is taken for delivery (see DeliverPulledFrame).
  // 1 when the pull fails or the sequence is stopped.
  int CaptureInSequence(PulledFrame* pulled);
  // The frame buffer as it is now, taken for delivery.
  PulledFrame TakeForDelivery() REQUIRES(frameLock);
  // Pushes a frame taken for delivery, then lets refits release arrays again.
  int DeliverPulledFrame(const PulledFrame& frame);
  // Sequence pieces (sequence.cc).
  bool SequenceStopRequested();
  // Notifies frameReady after passing through frameSignalLock, so a waiter
  // that just found no reason to wake cannot miss it.
  void WakeCapture();
};

// Time limit of a single capture, in milliseconds, for an exposure in
// microseconds: (exposure / 1000) x 102 / 100 + 4000, each step rounding down.
uint32_t SnapTimeLimitMs(uint32_t exposureMicroseconds);

}  // namespace qv
