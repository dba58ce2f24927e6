/*
 * Runs several camera links together as a rig for the Python layer. The run is either simultaneous
 * sequences (RunTogether), optionally triggered by a TriggerBus, or a host-paced time-lapse where
 * each camera snaps at every time point (RunTimeLapse). Adapters wrap each CameraLink as the rig
 * core's camera and each output as its sink. Each frame is then either moved into the outcome's
 * per-camera vector or written as a page to that camera's file, or to its image in one OME-Zarr
 * store. Both runs open outputs before the cameras start, close every file after the run even when
 * it failed, and only then throw, in a fixed order.
 */
#include "host/python/rig_run.h"

#include <cmath>

#include "host/core/trigger_bus.h"
#include "host/io/camera_description.h"
#include "host/io/frame_file.h"
#include "host/io/frame_stamp.h"
#include "host/io/output_path.h"
#include "host/io/time_point_page.h"
#include "host/io/zarr_collection.h"
#include "host/python/link_feed.h"
#include "host/python/recorder.h"

namespace qv::host::python {
namespace {

// The trigger input every camera listens to when the rig triggers them.
constexpr const char* kTriggerSourceProperty = "IO:Trigger Source";
constexpr const char* kRigTriggerSource = "Opto-isolated input";

// The rig interface reports errors by return value, so a Failure from the link becomes a code and
// its text.
class LinkCamera final : public RigCamera {
 public:
  explicit LinkCamera(CameraLink& camera) : link(camera), feed(camera) {}
  std::string Name() const override { return link.name(); }
  int StartSequence(long count, bool, std::string* error) override {
    try {
      link.StartSequence(count, 0.0);  // a full buffer always ends it
      return 0;
    } catch (const Failure& failure) {
      *error = failure.what();
      // A Failure without a device code, such as a closed camera, still returns 1, so the rig sees
      // an error.
      return failure.code.value_or(1);
    }
  }
  SequenceFeed& Feed() override { return feed; }
  // The link's steady-clock arrival of that frame; nothing when the link does not know it.
  std::optional<Clock::time_point> Arrival(uint64_t index) override {
    return link.ArrivalTime(index);
  }
  ImageBufferStats BufferStats() const override { return link.BufferStats(); }

 private:
  CameraLink& link;
  LinkFeed feed;
};

// Keeps each frame (swapping its storage out), or writes it into a file.
class KeepOrWrite final : public RigSink {
 public:
  // A null file selects keeping, so per camera only one of keep and file is used.
  KeepOrWrite(std::vector<ImageFrame>* keep, FrameFileWriter* file, double exposure,
              std::string startedAt)
      : kept(keep), writer(file), exposureMs(exposure), startTime(std::move(startedAt)) {}
  bool Take(ImageFrame& frame, const FrameTiming& timing, std::string* error) override {
    if (writer == nullptr) {
      // Moving the frame out and resetting it gives the caller a fresh empty frame for its next
      // pop, so the kept pixels are not reused.
      kept->push_back(std::move(frame));
      frame = ImageFrame();
      return true;
    }
    FrameStamp stamp;
    stamp.number = frame.index;
    stamp.exposureMs = exposureMs;
    stamp.startTime = startTime;
    // arrivalUs is microseconds: 1500000 becomes 1.5 seconds. Every page shares the exposure read
    // before the run, not one read per frame.
    stamp.elapsedSeconds = static_cast<double>(timing.arrivalUs) / 1e6;
    const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
    return writer->WritePage(image, StampedPage(frame.metadata, stamp), error, {});
  }

 private:
  std::vector<ImageFrame>* kept;
  FrameFileWriter* writer;
  const double exposureMs;
  const std::string startTime;
};

// Like the single-camera recorder's writer but for the given path. zarrImage is set when the path
// is a camera's image inside the rig's store rather than a file of its own.
std::unique_ptr<FrameFileWriter> CreateWriter(CameraLink& link, const RigRequest& request,
                                              const std::string& path) {
  FrameFileOptions fileOptions;
  fileOptions.path = path;
  fileOptions.zarrImage = !request.dataset.empty();
  fileOptions.tiffFormat = FormatForName(path);
  fileOptions.tiffCompression = request.compression;
  fileOptions.zarrCompression = request.zarrCompression;
  fileOptions.expectedBytes = ExpectedFileBytes(static_cast<double>(request.count),
                                                static_cast<double>(link.ImageBufferSize()));
  fileOptions.overwrite = request.overwrite;
  fileOptions.overwriteHint = kOverwriteHint;
  std::string why;
  auto writer = CreateFrameFile(
      fileOptions, [&link, &request] { return link.DescribeAcquisition(request.creator); }, &why);
  if (writer == nullptr) throw Failure(why);
  return writer;
}

// A rate of 0 or less means no bus, and the cameras' trigger settings are left alone. Otherwise
// cameras are switched to the opto-isolated input one by one, and the first camera without the
// property fails the run after the earlier ones were switched.
std::unique_ptr<TriggerBus> PrepareTrigger(const RigRequest& request) {
  if (request.triggerRateHz <= 0) return nullptr;
  for (const auto& link : request.cameras) {
    if (!link->HasProperty(kTriggerSourceProperty)) {
      throw Failure("camera \"" + link->name() + "\" has no trigger input (no \"" +
                    kTriggerSourceProperty + "\")");
    }
    link->Write(kTriggerSourceProperty, kRigTriggerSource);
  }
  std::string why;
  auto bus = TriggerBus::Bind(request.adapterDir, &why);
  // The bus is bound only after every camera was switched, so a bind failure leaves the cameras
  // set to the external input.
  if (bus == nullptr) throw Failure(why);
  return bus;
}

// Where the run's frames go: a file per camera, an image per camera in one
// store, or nowhere (the frames are kept).
struct RigFiles {
  std::unique_ptr<ZarrCollection> dataset;
  std::vector<std::string> paths;  // per camera; empty: none
  std::vector<std::unique_ptr<FrameFileWriter>> writers;
};

// With a dataset, one image path per camera is appended. RunCameraRig forbids paths together with
// a dataset, so paths then holds exactly one per camera. writers always has one slot per camera,
// null where nothing is written.
RigFiles OpenFiles(const RigRequest& request) {
  RigFiles files;
  files.paths = request.paths;
  if (!request.dataset.empty()) {
    std::string why;
    if (!CheckOutputPath(request.dataset, request.overwrite, kOverwriteHint, &why) ||
        !(files.dataset = ZarrCollection::Create(request.dataset, request.cameras.size(), &why))) {
      throw Failure(why);
    }
    for (size_t i = 0; i < request.cameras.size(); ++i)
      files.paths.push_back(files.dataset->ImagePath(i));
  }
  files.writers.resize(request.cameras.size());
  for (size_t i = 0; i < files.paths.size(); ++i) {
    files.writers[i] = CreateWriter(*request.cameras[i], request, files.paths[i]);
  }
  return files;
}

// Every file closed (an empty one removed), then the store finished; false
// with the last error.
bool CloseFiles(RigFiles& files, std::string* why) {
  // Every writer is tried even after one fails, and why keeps the last error. A writer removed as
  // empty counts as closed.
  bool closed = true;
  for (auto& writer : files.writers) {
    if (writer != nullptr && !RemoveIfEmpty(&writer) && !writer->Close(why)) closed = false;
  }
  // The store is finished only after its images' writers have closed.
  if (files.dataset != nullptr && !files.dataset->Finish(why)) closed = false;
  return closed;
}

// A camera of a time-lapse: one snap per time point.
class LinkSnapper final : public TimePointCamera {
 public:
  explicit LinkSnapper(CameraLink& camera) : link(camera) {}
  std::string Name() const override { return link.name(); }
  // Exposure is read after each snap, so a change between time points shows in that capture.
  bool Capture(ImageFrame* frame, double* exposureMs, std::string* error) override {
    try {
      link.Snap(frame);
      *exposureMs = link.Exposure();
      return true;
    } catch (const Failure& failure) {
      *error = failure.what();
      return false;
    }
  }

 private:
  CameraLink& link;
};

// Keeps each capture, stamped as its page would be, or writes it into a file.
class KeepOrWriteCapture final : public TimePointSink {
 public:
  // writing is fixed by whether a file was given; the file sink is built either way but used only
  // when writing.
  KeepOrWriteCapture(std::vector<ImageFrame>* keep, std::vector<double>* times,
                     FrameFileWriter* file, const std::string& startedAt)
      : kept(keep), keptTimes(times), fileSink(file, startedAt), writing(file != nullptr),
        startTime(startedAt) {}
  bool Take(TimePointCapture& capture, std::string* error) override {
    if (writing) return fileSink.Take(capture, error);
    // A kept capture gets the stamp text its page would carry, and the time point as its index, so
    // kept and written runs describe frames alike.
    capture.frame.metadata =
        StampedText(capture.frame.metadata, TimePointStamp(capture, startTime));
    capture.frame.index = static_cast<uint64_t>(capture.timePoint);
    kept->push_back(std::move(capture.frame));
    keptTimes->push_back(capture.seconds);
    return true;
  }

 private:
  std::vector<ImageFrame>* kept;
  std::vector<double>* keptTimes;
  TimePointFileSink fileSink;
  const bool writing;
  const std::string startTime;
};

// Each camera's sequence, free-running or triggered by the bus.
RigOutcome RunTogether(const RigRequest& request, const std::function<bool()>& stopRequested) {
  const size_t n = request.cameras.size();
  // The trigger is prepared before files are opened, so a camera without a trigger input fails
  // before any file is created.
  std::unique_ptr<TriggerBus> bus = PrepareTrigger(request);
  RigOutcome outcome;
  outcome.frames.resize(n);
  RigFiles files = OpenFiles(request);
  outcome.files = files.paths;
  std::vector<std::unique_ptr<LinkCamera>> cameras;
  std::vector<std::unique_ptr<KeepOrWrite>> sinks;
  std::vector<RigCamera*> cameraList;
  std::vector<RigSink*> sinkList;
  // One start time is shared by every camera's pages.
  const std::string startedAt = UtcNow();
  for (size_t i = 0; i < n; ++i) {
    CameraLink& link = *request.cameras[i];
    // The unique_ptr vectors own the adapters for the whole run; RunRig takes the raw lists.
    cameras.push_back(std::make_unique<LinkCamera>(link));
    sinks.push_back(std::make_unique<KeepOrWrite>(&outcome.frames[i], files.writers[i].get(),
                                                  link.Exposure(), startedAt));
    cameraList.push_back(cameras.back().get());
    sinkList.push_back(sinks.back().get());
  }
  RigOptions options;
  options.count = request.count;
  options.onCameraError =
      request.continueOnCameraError ? CameraErrorPolicy::Continue : CameraErrorPolicy::Stop;
  // busStarted stays true without a bus. A failed start inside RunRig's callback is reported only
  // after the cleanup below.
  bool busStarted = true;
  outcome.result = RunRig(cameraList, sinkList, options, stopRequested, [&] {
    if (bus != nullptr) busStarted = bus->Start(request.triggerRateHz);
  });
  // The bus and every camera are stopped and the files closed before any error is thrown.
  if (bus != nullptr) bus->Stop();
  for (const auto& link : request.cameras) link->StopSequence();
  std::string why;
  const bool closed = CloseFiles(files, &why);
  // Errors are thrown in a fixed order: the start error, then the bus, then the files.
  if (!outcome.result.startError.empty()) throw Failure(outcome.result.startError);
  if (!busStarted) throw Failure("the trigger generator did not start");
  if (!closed) throw Failure(why);
  std::vector<std::vector<FrameTiming>> timings;
  for (const CameraRun& run : outcome.result.cameras) timings.push_back(run.timings);
  outcome.times.resize(n);
  for (size_t c = 0; c < n; ++c) {
    for (size_t k = 0; k < outcome.frames[c].size(); ++k) {
      // Frame k of a camera gets its k-th timing in seconds, or NaN when there are fewer timings
      // than frames. Written cameras keep no frames, so their times stay empty.
      outcome.times[c].push_back(
          k < timings[c].size() ? static_cast<double>(timings[c][k].arrivalUs) / 1e6 : NAN);
    }
  }
  // With a bus, frames are matched by pulse, otherwise by nearest start; the untimed count uses
  // the same rule.
  const MatchRule rule = bus != nullptr ? MatchRule::Pulse : MatchRule::NearestStart;
  outcome.sets = MatchFrameSets(timings, rule);
  outcome.summary = SummariseSets(outcome.sets, n);
  outcome.summary.untimed = FramesWithoutTheirTime(timings, rule);
  return outcome;
}

// A time-lapse: every camera snaps at each time point.
RigOutcome RunTimeLapse(const RigRequest& request, const std::function<bool()>& stopRequested) {
  const size_t n = request.cameras.size();
  if (request.triggerRateHz > 0) {
    throw Failure("a trigger rate and a time-lapse (an interval) do not go together: a "
                  "time-lapse captures at its time points");
  }
  RigOutcome outcome;
  outcome.frames.resize(n);
  outcome.times.resize(n);
  // The outputs are opened before any camera snaps, so a refused path fails before the time-lapse
  // begins.
  RigFiles files = OpenFiles(request);
  outcome.files = files.paths;
  std::vector<std::unique_ptr<LinkSnapper>> cameras;
  std::vector<std::unique_ptr<KeepOrWriteCapture>> sinks;
  std::vector<TimePointCamera*> cameraList;
  std::vector<TimePointSink*> sinkList;
  const std::string startedAt = UtcNow();
  for (size_t i = 0; i < n; ++i) {
    cameras.push_back(std::make_unique<LinkSnapper>(*request.cameras[i]));
    sinks.push_back(std::make_unique<KeepOrWriteCapture>(&outcome.frames[i], &outcome.times[i],
                                                         files.writers[i].get(), startedAt));
    cameraList.push_back(cameras.back().get());
    sinkList.push_back(sinks.back().get());
  }
  RigTimeLapseOptions options;
  options.count = request.count;
  options.intervalMs = request.intervalMs;
  options.onCameraError =
      request.continueOnCameraError ? CameraErrorPolicy::Continue : CameraErrorPolicy::Stop;
  RigTimeLapseResult lapse = RunRigTimeLapse(cameraList, sinkList, options, stopRequested);
  std::string why;
  // Files close before any error is thrown; a sink error is thrown before a close error.
  const bool closed = CloseFiles(files, &why);
  if (!lapse.sinkError.empty()) throw Failure(lapse.sinkError);
  if (!closed) throw Failure(why);
  outcome.result = std::move(lapse.run);
  outcome.sets = std::move(lapse.sets);
  outcome.summary = lapse.summary;
  outcome.timePoints = std::move(lapse.timePoints);
  outcome.late = std::move(lapse.late);
  return outcome;
}

}  // namespace

// The request is checked before any camera or file is touched: at least one camera, a positive
// count, and either no paths, one path per camera, or one dataset, never paths and dataset
// together. An interval above 0 selects the time-lapse.
RigOutcome RunCameraRig(const RigRequest& request, const std::function<bool()>& stopRequested) {
  const size_t n = request.cameras.size();
  if (n == 0) throw Failure("a rig needs at least one camera");
  if (request.count <= 0) throw Failure("a sequence needs a frame count of at least 1");
  if (!request.paths.empty() && request.paths.size() != n) {
    throw Failure("a rig records one file per camera");
  }
  if (!request.paths.empty() && !request.dataset.empty()) {
    throw Failure("a rig records a file per camera or one dataset, not both");
  }
  return request.intervalMs > 0 ? RunTimeLapse(request, stopRequested)
                                : RunTogether(request, stopRequested);
}

}  // namespace qv::host::python
