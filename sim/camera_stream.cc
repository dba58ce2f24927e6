// The frame stream of a SimCamera: its thread (what it waits for and the
// order of its work), starting and stopping it, and the events fired through
// the control API. The frames it makes are in camera_frame.cc, the triggers
// in camera_triggers.cc, the automation in camera_automation.cc.
#include <algorithm>

#include "sim/camera_enter.h"
#include "sim/sim_camera.h"
#include "sim/status.h"

namespace qv::sim {
namespace {

constexpr auto kTick = std::chrono::milliseconds(50);
constexpr auto kIdle = std::chrono::milliseconds(500);
// Pacing off, a frame still takes the time its values take at this rate
// (faster than a camera link, and than a host's two copies of the frame): a
// frame that costs nothing to make (the noiseless picture is copied, not
// made) must not come a million times a second, each one an event.
constexpr double kUnpacedBytesPerSecond = 20e9;

namespace opt = sdk::Option;
namespace trigger = sdk::TriggerMode;

}  // namespace

bool SimCamera::OnStreamThread() const { return threadId.load() == std::this_thread::get_id(); }

bool SimCamera::NextFrameDueLocked(Clock::time_point* due, bool* fromPulse) {
  *fromPulse = false;
  if (waitForPull && readyFrames == kReadyQueue) return false;  // a pull kicks the thread
  switch (settings.options[opt::TriggerMode]) {
    case trigger::FreeRunning:
      *due = nextFrameDue;
      return true;
    case trigger::Software:
      *due = nextFrameDue;
      return pendingTriggers > 0;
    case trigger::External:
      if (acceptedCount > 0) {  // a pulse of a train: the frame is ready at its time
        *due = acceptedPulses[0].readyAt;
        *fromPulse = true;
        return true;
      }
      *due = nextFrameDue;
      return pendingPulses > 0;
    default:
      return false;
  }
}

SimCamera::Clock::duration SimCamera::FramePeriodLocked() {
  if (!pacing) {  // every frame as soon as it is made, at most at kUnpacedBytesPerSecond
    unsigned width = 0, height = 0;
    OutputSizeLocked(&width, &height);
    const double bytes =
        static_cast<double>(width) * height * (modelInfo->mono() ? 1 : 4) * sizeof(uint16_t);
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(bytes / kUnpacedBytesPerSecond));
  }
  const unsigned rows = settings.roiWidth ? settings.roiHeight : ResolutionLocked().height;
  const double readoutUs = rows * RowTimeUsLocked();
  const double exposureUs = RealExposureLocked();
  double periodUs = exposureUs + readoutUs;  // triggered: expose, then read out
  if (settings.options[opt::TriggerMode] == trigger::FreeRunning) {
    if (modelInfo->has(SdkCapability::FrameRateControl)) {
      int tenths = 0;
      ReadOptionLocked(opt::FrameRate, &tenths);
      periodUs = std::max(exposureUs, 1e7 / std::max(tenths, 1));
    } else {
      periodUs = std::max(exposureUs, readoutUs);  // rolling: exposure overlaps readout
    }
  }
  periodUs = std::max(periodUs, 1000.0);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::micro>(periodUs));
}

void SimCamera::StreamLoop() {
  threadId.store(std::this_thread::get_id());
  std::vector<unsigned> events;     // raised by the camera itself
  std::vector<QueuedEvent> byHand;  // fired through the control API
  mu.Lock();
  while (!stopRequested) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due;
    bool fromPulse = false;
    if (NextFrameDueLocked(&due, &fromPulse) && due <= now) {
      // The frame is made without the lock; a stop meanwhile discards it.
      const FrameJob job = PrepareFrameLocked(fromPulse);
      const uint64_t stopsSeen = stops.load();
      mu.Unlock();
      RenderFrame(job);
      mu.Lock();
      if (stopRequested || stopsSeen != stops.load()) continue;
      PublishFrameLocked(job, &events);
      const int modeNow = settings.options[opt::TriggerMode];
      if (modeNow == trigger::Software && pendingTriggers > 0) --pendingTriggers;
      if (job.fromPulse) {
        DropAcceptedPulseLocked();  // the next accepted pulse has its own time
      } else {
        if (modeNow == trigger::External && pendingPulses > 0) --pendingPulses;
        nextFrameDue += FramePeriodLocked();
        const Clock::time_point after = Clock::now();
        if (nextFrameDue < after)
          nextFrameDue = after + FramePeriodLocked();  // no bursts after a stall
      }
    }
    PulseStepLocked(Clock::now());
    WhiteBalanceStepLocked(now, &events);
    byHand.swap(queuedEvents);  // both keep their capacity: no allocation once warm
    if (!events.empty() || !byHand.empty()) {
      const SdkEventCallback eventCallback = callback;
      void* const context = callbackContext;
      const uint64_t stopsSeen = stops.load();
      mu.Unlock();
      // A stop requested by a callback (or meanwhile) ends the batch at once,
      // also when the callback started the stream again: the rest of the
      // batch belonged to the stream that stopped.
      auto current = [&] { return stops.load() == stopsSeen; };
      size_t delivered = 0;
      if (eventCallback != nullptr) {
        for (unsigned e : events) {
          if (!current()) break;
          eventCallback(e, context);
        }
        for (; delivered < byHand.size() && current(); ++delivered)
          eventCallback(byHand[delivered].event, context);
      }
      events.clear();
      mu.Lock();
      for (size_t i = 0; i < byHand.size(); ++i)
        ResolveEventLocked(byHand[i].ticket, i < delivered);
      byHand.clear();
      continue;
    }
    const auto awb = settings.options.find(
        opt::WhiteBalanceInterval);  // continuous white balance (colour models)
    const bool continuousWb = awb != settings.options.end() && awb->second != 0;
    Clock::time_point wakeAt = now + (settings.autoExposure || continuousWb ? kTick : kIdle);
    Clock::time_point nextDue, nextPulse;
    bool fromPulseNext = false;
    if (NextFrameDueLocked(&nextDue, &fromPulseNext)) wakeAt = std::min(wakeAt, nextDue);
    if (continuousWb) wakeAt = std::min(wakeAt, nextWbDue);
    if (NextTrainPulseLocked(&nextPulse)) wakeAt = std::min(wakeAt, nextPulse);
    const uint64_t seen = kicks;
    wake.WaitUntil(mu, wakeAt, [&]() REQUIRES(mu) { return stopRequested || kicks != seen; });
  }
  DropQueuedEventsLocked();  // fired while the thread was ending: never delivered
  mu.Unlock();
  threadId.store(std::thread::id());  // the id may be reused by a thread of the caller
}

void SimCamera::BeginStreamLocked(SdkEventCallback onEvent, void* eventContext) {
  streaming = true;
  stopRequested = false;
  callback = onEvent;
  callbackContext = eventContext;
  readyFrames = 0;
  pendingTriggers = pendingPulses = 0;
  streamFrames = 0;
  streamStart = Clock::now();
  nextFrameDue = streamStart + FramePeriodLocked();
  nextWbDue = streamStart;
  // The camera's own generator starts with the stream; the bus runs on its
  // own, and this stream takes its pulses from now on.
  if (ownTrain.defined())
    ownTrain = StartedTrain(ownTrain.rateHz, ownTrain.line, 0, streamStart, ownTrain.generation);
  ownCursor = busCursor = TrainCursor();
  acceptedCount = 0;
  sensorBusyUntil = streamStart;
  KickLocked();
}

void SimCamera::ReleaseFrameSlotsLocked() {
  for (FrameSlot& slot : slots) {
    UninitialisedVector<uint16_t>().swap(slot.values);
    slot.still.reset();
    slot.width = slot.height = 0;
  }
  still.reset();
  convertedStill = ConvertedStill();
  imageCorrections.Release();
}

size_t SimCamera::FrameSlotBytesLocked() const {
  size_t bytes = 0;
  for (const FrameSlot& slot : slots) bytes += slot.values.capacity() * sizeof(uint16_t);
  if (still != nullptr) bytes += still->values.capacity() * sizeof(uint16_t);
  bytes += convertedStill.bytes.capacity();
  return bytes;
}

void SimCamera::EndStreamLocked() {
  streaming = false;
  callback = nullptr;
  callbackContext = nullptr;
  readyFrames = 0;
  pendingTriggers = pendingPulses = 0;
  acceptedCount = 0;
  wbOncePending = false;
  DropQueuedEventsLocked();
  KickLocked();  // PullFrame and FireEvent waiters
}

void SimCamera::ResolveEventLocked(uint64_t ticket, bool delivered) {
  auto it = eventOutcomes.find(ticket);
  if (it != eventOutcomes.end()) it->second = delivered ? kEventDelivered : kEventDropped;
  wake.NotifyAll();
}

void SimCamera::DropQueuedEventsLocked() {
  for (const QueuedEvent& e : queuedEvents) ResolveEventLocked(e.ticket, false);
  queuedEvents.clear();
}

int32_t SimCamera::StartStreaming(void* frameCallback, void* frameContext, void* reserved1,
                                  void* reserved2, SdkEventCallback onEvent, void* reserved3,
                                  void* eventContext) {
  QV_ENTER(Call("StartStreaming"), "StartStreaming", "");
  if (frameCallback != nullptr || frameContext != nullptr || reserved1 != nullptr ||
      reserved2 != nullptr || reserved3 != nullptr)
    return Status::NotImplemented;  // only the event (pull) mode is simulated
  if (OnStreamThread()) {
    // From inside the event callback, after a stop there: this thread carries
    // on as the new stream's thread once the callback returns (it cannot join
    // itself). Not when another thread is already waiting for it to end.
    qv::MutexLock lock(mu);
    if (streaming || retiring) return Status::WrongState;
    BeginStreamLocked(onEvent, eventContext);
    const FrameJob job = PrepareFrameLocked(false);
    pattern.Fit(job.layout, sensor);  // this thread owns the pattern
    return Status::Ok;
  }
  qv::MutexLock start(streamMu);
  {
    qv::MutexLock lock(mu);
    if (streaming) return Status::WrongState;
    retiring = true;
  }
  if (thread.joinable()) thread.join();  // left by a stop from inside the callback
  {
    qv::MutexLock lock(mu);
    retiring = false;
    BeginStreamLocked(onEvent, eventContext);
    // The scene is built here, once per geometry, before the thread that
    // owns the pattern from now on starts.
    const FrameJob job = PrepareFrameLocked(false);
    pattern.Fit(job.layout, sensor);
  }
  thread = std::thread([this] { StreamLoop(); });
  return Status::Ok;
}

void SimCamera::StopStreamThread() {
  ++stops;
  if (OnStreamThread()) {
    // Called from inside the event callback: the thread ends after the
    // callback returns, unless the callback starts the stream again; the next
    // Start/Stop/Close joins it.
    qv::MutexLock lock(mu);
    stopRequested = true;
    EndStreamLocked();
    return;
  }
  qv::MutexLock stop(streamMu);
  {
    qv::MutexLock lock(mu);
    stopRequested = true;
    retiring = true;
    KickLocked();
  }
  if (thread.joinable()) thread.join();
  qv::MutexLock lock(mu);
  retiring = false;
  EndStreamLocked();
}

int32_t SimCamera::StopStreaming(int flags) {
  QV_ENTER(Call("StopStreaming", flags), "StopStreaming", "");
  StopStreamThread();
  return Status::Ok;
}

int32_t SimCamera::Close() {
  QV_ENTER(Call("Close"), "Close", "");
  StopStreamThread();
  {
    qv::MutexLock lock(mu);
    if (persistSettings) SaveSettingsFile();
    // The object outlives its close (a late call is answered, not a crash),
    // its frames need not: a host that opens and closes cameras for days
    // would otherwise keep every closed camera's frame slots.
    ReleaseFrameSlotsLocked();
  }
  closedFlag.store(true);
  Simulator::Instance().CameraClosed(this);
  return Status::Ok;
}

int32_t SimCamera::PrepareSnap() {
  QV_ENTER(Call("PrepareSnap"), "PrepareSnap", "");
  qv::MutexLock lock(mu);
  readyFrames = 0;  // a snap must not get a frame that was ready before it
  return Status::Ok;
}

// ---- control API ----

int32_t SimCamera::FireEvent(unsigned event) {
  if (OnStreamThread()) {
    SdkEventCallback eventCallback;
    void* context;
    {
      qv::MutexLock lock(mu);
      eventCallback = callback;
      context = callbackContext;
    }
    if (eventCallback == nullptr) return Status::WrongState;
    eventCallback(event, context);
    return Status::Ok;
  }
  qv::MutexLock lock(mu);
  if (!streaming || callback == nullptr) return Status::WrongState;
  const uint64_t ticket = ++eventTickets;
  queuedEvents.push_back({event, ticket});
  auto outcome = eventOutcomes.emplace(ticket, kEventWaiting).first;
  KickLocked();
  // The stream thread delivers the event, or a stop drops it; either answers
  // at once. The bound only guards against a callback that never returns.
  wake.WaitUntil(mu, Clock::now() + std::chrono::seconds(5),
                 [&]() REQUIRES(mu) { return outcome->second != kEventWaiting; });
  const EventOutcome result = outcome->second;
  eventOutcomes.erase(outcome);
  if (result == kEventWaiting) {  // not delivered in time: never deliver it later
    queuedEvents.erase(std::remove_if(queuedEvents.begin(), queuedEvents.end(),
                                      [&](const QueuedEvent& e) { return e.ticket == ticket; }),
                       queuedEvents.end());
  }
  return result == kEventDelivered ? Status::Ok : Status::WrongState;
}

void SimCamera::SetScene(const SceneChoice& choice) {
  qv::MutexLock lock(mu);
  scene = choice;
}

int SimCamera::TriggerMode() {
  qv::MutexLock lock(mu);
  return settings.options[opt::TriggerMode];
}

bool SimCamera::Streaming() {
  qv::MutexLock lock(mu);
  return streaming;
}

unsigned SimCamera::FramesProduced() {
  qv::MutexLock lock(mu);
  return framesProduced;
}

unsigned SimCamera::ReadyFrames() {
  qv::MutexLock lock(mu);
  return readyFrames;
}

}  // namespace qv::sim
