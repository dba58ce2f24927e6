/*
 * Runs one sequence on several cameras at once, each with its own context, writer and file.
 * RunRigSequence opens every camera, and with a trigger rate switches each to an external trigger
 * input and binds a trigger generator. It then opens a file per camera, or one Zarr collection
 * holding them all, and takes one of two paths. A time-lapse captures one set per time point
 * through ContextCamera; otherwise RunTogether runs the cameras' own sequences through RunRig,
 * with a FileSink per camera. Both paths close files with CloseFiles and report through ReportOf
 * and Conclude.
 */
#include <boost/format.hpp>
#include <cstdio>
#include <memory>

#include "host/cli/camera_context.h"
#include "host/cli/distinct_devices.h"
#include "host/io/camera_file_name.h"
#include "host/cli/json_output.h"
#include "host/cli/output_file.h"
#include "host/cli/rig_report.h"
#include "host/cli/rig_sequence.h"
#include "host/core/camera_rig.h"
#include "host/core/interrupt.h"
#include "host/core/session_camera.h"
#include "host/core/rig_time_lapse.h"
#include "host/core/trigger_bus.h"
#include "host/io/camera_description.h"
#include "host/io/frame_stamp.h"
#include "host/io/time_point_page.h"
#include "host/io/zarr_collection.h"

namespace qv::host::cli {
namespace {

// The trigger input every camera listens to when the rig triggers them.
constexpr const char* kTriggerSourceProperty = "IO:Trigger Source";
// This is the value written to the trigger-source property. A camera that refuses it stops the run
// before any file is opened.
constexpr const char* kRigTriggerSource = "Opto-isolated input";

// One camera of the run: its context (module, host core, device) and file.
struct RigMember {
  // Set by OpenMembers. writer stays null when no output was asked for or after RemoveIfEmpty, and
  // file is cleared when its empty file is removed, so the report then names no file.
  std::unique_ptr<CameraContext> context;
  std::unique_ptr<FrameFileWriter> writer;
  std::string file;
};

// One camera's frames into its file (or only counted), on its own thread.
class FileSink final : public RigSink {
 public:
  // writer may be null, and Take then accepts each frame without storing it. The exposure and
  // start time are fixed for the whole run and stamped on every page.
  FileSink(FrameFileWriter* output, double exposure, std::string startedAt)
      : writer(output), exposureMs(exposure), startTime(std::move(startedAt)) {}

  bool Take(ImageFrame& frame, const FrameTiming& timing, std::string* error) override {
    if (writer == nullptr) return true;
    const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
    FrameStamp stamp;
    stamp.number = frame.index;
    stamp.exposureMs = exposureMs;
    stamp.startTime = startTime;
    // arrivalUs is in microseconds, so 2,500,000 becomes an elapsed time of 2.5 s.
    stamp.elapsedSeconds = static_cast<double>(timing.arrivalUs) / 1e6;
    return writer->WritePage(image, StampedPage(frame.metadata, stamp), error, {});
  }

 private:
  FrameFileWriter* writer;
  const double exposureMs;
  const std::string startTime;
};

// Each camera is opened with a copy of the options narrowed to that one device. On the first
// failure, the cameras already opened stay in members and error holds the failing camera's reason.
bool OpenMembers(const Options& options, std::vector<RigMember>* members, ToolError* error) {
  if (!DevicesAreDistinct(options.devices, error)) return false;
  for (const std::string& device : options.devices) {
    Options one = options;
    one.device = device;
    one.devices = {device};
    RigMember member;
    member.context = CameraContext::Open(one, error);
    if (member.context == nullptr) return false;
    members->push_back(std::move(member));
  }
  return true;
}

// Every camera listens to the rig's trigger line.
bool ListenToTheBus(std::vector<RigMember>& members, ToolError* error) {
  for (RigMember& member : members) {
    MM::Device& device = member.context->device();
    const std::string& name = member.context->deviceName();
    // Checking that the property exists first gives a clearer error than a failed write's code for
    // a camera without a trigger input.
    if (!device.PropertyExists(kTriggerSourceProperty)) {
      *error = {kExitProperty, (boost::format("--trigger-rate: camera \"%s\" has no trigger "
                                              "input (no \"%s\")") %
                                name % kTriggerSourceProperty)
                                   .str()};
      return false;
    }
    const int code = device.WriteProperty(kTriggerSourceProperty, kRigTriggerSource);
    if (code != 0) {
      *error = {kExitProperty, (boost::format("camera \"%s\": cannot set \"%s\" to \"%s\": %s "
                                              "(code %d)") %
                                name % kTriggerSourceProperty % kRigTriggerSource %
                                member.context->session().ErrorText(code) % code)
                                   .str()};
      return false;
    }
  }
  return true;
}

// --one-dataset: the store that holds every camera's image; null otherwise.
bool OpenDataset(const Options& options, size_t cameras,
                 std::unique_ptr<ZarrCollection>* dataset, ToolError* error) {
  // Without --one-dataset, dataset stays null and OpenFiles names one file per camera. With it,
  // options.out names the collection, created for the given number of cameras.
  if (!options.oneDataset) return true;
  if (!CheckOutputBeforeStart(options, error)) return false;
  std::string why;
  *dataset = ZarrCollection::Create(options.out, cameras, &why);
  if (*dataset == nullptr) *error = {kExitFailure, why};
  return *dataset != nullptr;
}

// Each camera's file: NAME-<camera>.EXT, or its image in the one dataset.
bool OpenFiles(const Options& options, std::vector<RigMember>& members,
               const ZarrCollection* dataset, ToolError* error) {
  if (options.out.empty()) return true;
  for (size_t k = 0; k < members.size(); ++k) {
    RigMember& member = members[k];
    // The copy's out is this camera's own path, so OpenOutput opens that file rather than
    // options.out, and member.file keeps the same path for the report. The expected size is count
    // frames of this camera's buffer size, so cameras with different image sizes get different
    // estimates.
    Options one = options;
    one.out = member.file = dataset != nullptr
                                ? dataset->ImagePath(k)
                                : CameraFileName(options.out, member.context->deviceName());
    const double expected = ExpectedFileBytes(static_cast<double>(options.count),
                                              member.context->camera().ImageBufferSize());
    std::string why;
    member.writer = OpenOutput(*member.context, one, expected, &why);
    if (member.writer == nullptr) {
      *error = {kExitFailure, why};
      return false;
    }
  }
  return true;
}

// Every file closed (an empty one removed), then the dataset finished;
// false with the first error.
bool CloseFiles(std::vector<RigMember>& members, ZarrCollection* dataset, std::string* why) {
  // Every writer is closed even after a failure, and only the first close error is kept in why. A
  // dataset finish error is reported only if no file failed.
  bool ok = true;
  for (RigMember& member : members) {
    if (RemoveIfEmpty(&member.writer)) member.file.clear();
    std::string closing;
    if (member.writer == nullptr || member.writer->Close(&closing)) continue;
    if (ok) *why = closing;
    ok = false;
  }
  std::string finishing;
  if (dataset != nullptr && !dataset->Finish(&finishing) && ok) {
    *why = finishing;
    ok = false;
  }
  return ok;
}

RigReport ReportOf(const Options& options, const std::vector<RigMember>& members,
                   const RigResult& result, const MatchSummary& sets) {
  RigReport report;
  report.requested = options.count;
  report.seconds = result.seconds;
  report.triggerRateHz = options.triggerRateHz;
  report.intervalMs = options.intervalMs;
  report.sets = sets;
  report.interrupted = result.interrupted;
  report.firstFailure = result.firstFailure;
  report.continueOnCameraError = options.continueOnCameraError;
  // A camera's file is picked by the same index, so result.cameras is read in the order of
  // members. A camera without a lag entry in sets reports 0.
  for (size_t i = 0; i < result.cameras.size(); ++i) {
    const CameraRun& run = result.cameras[i];
    RigCameraReport camera;
    camera.name = run.name;
    camera.file = members[i].file;
    camera.frames = run.frames;
    camera.drops = DropsOf(run);
    camera.largestLagUs = i < sets.largestLagUs.size() ? sets.largestLagUs[i] : 0;
    camera.failed = run.failed;
    camera.failure = run.failure;
    camera.failedAtSeconds = run.failedAtSeconds;
    camera.stopped = run.stopped;
    report.cameras.push_back(camera);
  }
  return report;
}

// With --json, a failure goes into the one printed document and inJsonDocument is set; without it,
// the report lines still print and the failure stays in error. The exit code is kExitOk only when
// RigFailureText finds nothing.
int Conclude(const Options& options, const RigReport& report, ToolError* error) {
  const std::string failure = RigFailureText(report);
  if (!failure.empty()) *error = {kExitFailure, failure};
  if (options.json) {
    nlohmann::json out = RigReportJson(report);
    if (!failure.empty()) {
      AddErrorJson(*error, &out);
      error->inJsonDocument = true;
    }
    PrintJson(out);
  } else {
    for (const std::string& line : RigReportLines(report)) std::printf("%s\n", line.c_str());
  }
  return failure.empty() ? kExitOk : error->code;
}

// The cameras' own sequences, free-running or triggered by the bus.
int RunTogether(const Options& options, std::vector<RigMember>& members,
                ZarrCollection* dataset, TriggerBus* bus, ToolError* error) {
  // The SessionCamera and FileSink objects live in these vectors until RunRig returns; the raw
  // pointer lists passed to it point into them.
  std::vector<std::unique_ptr<SessionCamera>> cameras;
  std::vector<std::unique_ptr<FileSink>> sinks;
  std::vector<RigCamera*> cameraList;
  std::vector<RigSink*> sinkList;
  const std::string startedAt = UtcNow();
  for (RigMember& member : members) {
    cameras.push_back(
        std::make_unique<SessionCamera>(member.context->session(), member.context->core()));
    sinks.push_back(std::make_unique<FileSink>(member.writer.get(),
                                               member.context->camera().GetExposure(), startedAt));
    cameraList.push_back(cameras.back().get());
    sinkList.push_back(sinks.back().get());
  }
  RigOptions rigOptions;
  rigOptions.count = options.count;
  rigOptions.stopOnOverflow = options.overflow == OverflowPolicy::Stop;
  rigOptions.onCameraError =
      options.continueOnCameraError ? CameraErrorPolicy::Continue : CameraErrorPolicy::Stop;
  bool busStarted = true;
  // The lambda is handed to RunRig, which decides when it runs. busStarted starts true, so a run
  // without a bus counts as started.
  const RigResult result =
      RunRig(cameraList, sinkList, rigOptions, InterruptGuard::Requested, [&] {
        if (bus != nullptr) busStarted = bus->Start(options.triggerRateHz);
      });
  // The bus is stopped after RunRig returns and before the cameras, whether or not the run
  // succeeded.
  if (bus != nullptr) bus->Stop();
  // Back to software trigger, also after runs that ended by themselves.
  for (RigMember& member : members) member.context->camera().StopSequence();
  std::string why;
  const bool closed = CloseFiles(members, dataset, &why);
  // A start error wins over a bus that did not start, which in turn wins over a close error;
  // camera failures are left to the report.
  if (!result.startError.empty() || !busStarted || !closed) {
    *error = {kExitFailure, !result.startError.empty() ? result.startError
                            : !busStarted             ? "the trigger generator did not start"
                                                      : why};
    return error->code;
  }
  std::vector<std::vector<FrameTiming>> timings;
  for (const CameraRun& run : result.cameras) timings.push_back(run.timings);
  // With a bus, frames are grouped into sets by trigger pulse; free-running cameras are matched by
  // the nearest start time.
  const MatchRule rule = bus != nullptr ? MatchRule::Pulse : MatchRule::NearestStart;
  MatchSummary sets = SummariseSets(MatchFrameSets(timings, rule), timings.size());
  sets.untimed = FramesWithoutTheirTime(timings, rule);
  return Conclude(options, ReportOf(options, members, result, sets), error);
}

// A camera of the rig as the time-lapse loop captures it.
class ContextCamera final : public TimePointCamera {
 public:
  explicit ContextCamera(CameraContext& opened) : context(opened) {}
  std::string Name() const override { return context.deviceName(); }
  // Snaps one image and copies width × height × bytesPerPixel bytes out of the camera's buffer,
  // for example 2048 × 2048 × 2 = 8,388,608 bytes. Starting the product from size_t keeps it out
  // of unsigned int arithmetic.
  bool Capture(ImageFrame* frame, double* exposureMs, std::string* error) override {
    MM::Camera& camera = context.camera();
    const int code = camera.CaptureImage();
    if (code != 0) {
      *error = (boost::format("the capture failed: %s (code %d)") %
                context.session().ErrorText(code) % code)
                   .str();
      return false;
    }
    frame->width = camera.ImageWidth();
    frame->height = camera.ImageHeight();
    frame->bytesPerPixel = camera.ImageBytesPerPixel();
    frame->pixels.assign(
        camera.ImagePixels(),
        camera.ImagePixels() + size_t{frame->width} * frame->height * frame->bytesPerPixel);
    frame->metadata = CaptureText(camera, context.deviceName());
    *exposureMs = camera.GetExposure();
    return true;
  }

 private:
  CameraContext& context;
};

// A time-lapse (host/core/rig_time_lapse.h): one set per time point.
int RunTimeLapse(const Options& options, std::vector<RigMember>& members,
                 ZarrCollection* dataset, ToolError* error) {
  const std::string startedAt = UtcNow();
  std::vector<std::unique_ptr<ContextCamera>> cameras;
  std::vector<std::unique_ptr<TimePointFileSink>> sinks;
  std::vector<TimePointCamera*> cameraList;
  std::vector<TimePointSink*> sinkList;
  for (RigMember& member : members) {
    cameras.push_back(std::make_unique<ContextCamera>(*member.context));
    cameraList.push_back(cameras.back().get());
    // sinkList stays parallel to cameraList: a camera without a writer gets a null sink, so sinks
    // may hold fewer entries than cameras.
    if (member.writer != nullptr) {
      sinks.push_back(std::make_unique<TimePointFileSink>(member.writer.get(), startedAt));
    }
    sinkList.push_back(member.writer != nullptr ? sinks.back().get() : nullptr);
  }
  RigTimeLapseOptions lapseOptions;
  lapseOptions.count = options.count;
  lapseOptions.intervalMs = options.intervalMs;
  lapseOptions.onCameraError =
      options.continueOnCameraError ? CameraErrorPolicy::Continue : CameraErrorPolicy::Stop;
  RigTimeLapseResult lapse =
      RunRigTimeLapse(cameraList, sinkList, lapseOptions, InterruptGuard::Requested);
  std::string closeWhy;
  const bool closed = CloseFiles(members, dataset, &closeWhy);
  // A sink error wins over a close error; camera failures are left to the report.
  if (!lapse.sinkError.empty() || !closed) {
    *error = {kExitFailure, !lapse.sinkError.empty() ? lapse.sinkError : closeWhy};
    return error->code;
  }
  RigReport report = ReportOf(options, members, lapse.run, lapse.summary);
  report.timePoints = std::move(lapse.timePoints);
  report.late = std::move(lapse.late);
  return Conclude(options, report, error);
}

}  // namespace

int RunRigSequence(const Options& options, ToolError* error) {
  // A trigger rate and a time-lapse interval are refused together before any camera is opened.
  if (options.triggerRateHz > 0 && options.intervalMs > 0) {
    *error = {kExitUsage, "--trigger-rate and a time-lapse (--every, --interval) do not go "
                          "together: a time-lapse captures at its time points"};
    return error->code;
  }
  std::vector<RigMember> members;
  if (!OpenMembers(options, &members, error)) return error->code;
  std::unique_ptr<TriggerBus> bus;
  if (options.triggerRateHz > 0) {
    if (!ListenToTheBus(members, error)) return error->code;
    std::string why;
    bus = TriggerBus::Bind(ResolveAdapterDir(options), &why);
    if (bus == nullptr) {
      *error = {kExitFailure, why};
      return error->code;
    }
  }
  std::unique_ptr<ZarrCollection> dataset;
  if (!OpenDataset(options, members.size(), &dataset, error)) return error->code;
  if (!OpenFiles(options, members, dataset.get(), error)) return error->code;
  // The guard lives until the chosen run returns; both runs poll InterruptGuard::Requested.
  InterruptGuard interrupt;
  // A positive interval alone picks the time-lapse. A trigger rate was already refused alongside
  // it, so no bus exists on this path.
  if (options.intervalMs > 0) return RunTimeLapse(options, members, dataset.get(), error);
  return RunTogether(options, members, dataset.get(), bus.get(), error);
}

}  // namespace qv::host::cli
