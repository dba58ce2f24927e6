#include <boost/format.hpp>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/image_summary.h"
#include "host/cli/json_output.h"
#include "host/cli/output_file.h"
#include "host/cli/page_recorder.h"
#include "host/cli/region_summary.h"
#include "host/cli/rig_sequence.h"
#include "host/cli/sequence_report.h"
#include "host/cli/time_lapse_recorder.h"
#include "host/core/frame_source.h"
#include "host/core/interrupt.h"
#include "host/core/time_lapse.h"
#include "host/io/camera_description.h"
#include "host/io/frame_stamp.h"
#include "host/io/tiff_writer.h"

namespace qv::host::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The consumer side of one sequence: frames leave the image buffer as they
// come (host/core/frame_source.h) and go straight into the file, so memory
// stays at the buffer's limit however long the sequence is. The per-frame
// work (statistics, a page write) is what must keep up with the camera; its
// time is measured so a full buffer can be explained.
class SequenceRecorder final : public FrameSink {
 public:
  SequenceRecorder(CameraContext& cameraContext, const Options& options, FrameFileWriter* output,
                   Clock::time_point began, std::string startedAt)
      : context(cameraContext),
        pages(output, options.count),
        start(began),
        startTime(std::move(startedAt)),
        exposureMs(cameraContext.camera().GetExposure()) {}

  // Runs until the sequence has ended and the buffer is drained; Ctrl-C
  // stops the camera and what it had delivered is still recorded.
  bool Record(std::string* error) {
    CameraFeed feed(context.core().images(), context.camera());
    FrameSource source(feed);
    const bool recorded = source.Run(*this, InterruptGuard::Requested, error);
    wasInterrupted = source.interrupted();
    if (!recorded) return false;
    pages.Finish();
    return true;
  }

  const PageRecorder& recorded() const { return pages; }
  bool interrupted() const { return wasInterrupted; }

 private:
  bool Take(ImageFrame& frame, std::string* error) override {
    const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
    const std::optional<Clock::time_point> stamp = context.core().TakeStamp(frame.index);
    PageInfo page;
    if (pages.writing()) {
      FrameStamp frameStamp;
      frameStamp.number = frame.index;
      frameStamp.exposureMs = exposureMs;
      frameStamp.startTime = startTime;
      if (stamp) frameStamp.elapsedSeconds = SecondsSince(start, *stamp);
      page = StampedPage(frame.metadata, frameStamp);
    }
    return pages.Record(image, context.camera().ImageBitDepth(), page, error);
  }

  CameraContext& context;
  PageRecorder pages;
  const Clock::time_point start;
  const std::string startTime;  // ISO 8601 UTC
  const double exposureMs;
  bool wasInterrupted = false;
};

// What a run recorded, whichever way it was paced.
struct Recorded {
  uint64_t frames = 0;
  double bytes = 0.0;
  double busySeconds = 0.0;
  bool interrupted = false;
  ImageSummary summary;
  bool timeLapse = false;
  std::vector<LateTimePoint> late;  // time-lapse only
};

template <typename Recorder>
Recorded RecordedBy(const Recorder& recorder) {
  const PageRecorder& pages = recorder.recorded();
  Recorded recorded;
  recorded.frames = pages.frames();
  recorded.bytes = pages.bytes();
  recorded.busySeconds = pages.busySeconds();
  recorded.interrupted = recorder.interrupted();
  recorded.summary = pages.summary();
  return recorded;
}

SequenceOutcome OutcomeOf(const Recorded& recorded, const ImageBufferStats& stats,
                          const Options& options, double seconds) {
  SequenceOutcome outcome;
  outcome.requested = options.count;
  outcome.frames = recorded.frames;
  outcome.accepted = stats.accepted;
  outcome.refused = stats.refused;
  outcome.dropped = stats.dropped;
  outcome.interrupted = recorded.interrupted;
  outcome.seconds = seconds;
  outcome.bytes = recorded.bytes;
  outcome.busySeconds = recorded.busySeconds;
  outcome.writing = !options.out.empty();
  return outcome;
}

nlohmann::json LateJson(const std::vector<LateTimePoint>& late) {
  nlohmann::json list = nlohmann::json::array();
  for (const LateTimePoint& point : late) {
    list.push_back({{"index", point.index}, {"lateSeconds", point.lateSeconds}});
  }
  return list;
}

// `failure`: a sequence that ended short; with --json its document carries
// the error, so stdout still holds one document.
void PrintSummary(const CameraContext& context, const Options& options, const Recorded& recorded,
                  const SequenceOutcome& outcome, ToolError* failure) {
  const double seconds = outcome.seconds;
  const double fps = seconds > 0 ? recorded.frames / seconds : 0.0;
  const double mbps = seconds > 0 ? recorded.bytes / 1e6 / seconds : 0.0;
  if (options.json) {
    nlohmann::json out = {
        {"device", context.deviceName()},
        {"file", options.out.empty() ? nlohmann::json() : nlohmann::json(options.out)},
        {"requested", options.count},
        {"frames", recorded.frames},
        {"dropped", outcome.dropped},
        {"refused", outcome.refused},
        {"interrupted", recorded.interrupted},
        {"seconds", seconds},
        {"fps", fps},
        {"mbPerSecond", mbps},
        {"consumerBusy", outcome.BusyShare()}};
    if (recorded.timeLapse) {
      out["intervalMs"] = options.intervalMs;
      out["late"] = LateJson(recorded.late);
    }
    AddSummaryJson(recorded.summary, &out);
    AddRegionJson(context, &out);
    if (failure != nullptr) {
      AddErrorJson(*failure, &out);
      failure->inJsonDocument = true;
    }
    PrintJson(out);
    return;
  }
  const std::string pace =
      recorded.timeLapse ? (boost::format(", one every %g ms") % options.intervalMs).str() : "";
  std::printf("%s",
              (boost::format("sequence: %u of %d frames in %.2f s (%.1f fps, %.1f MB/s%s)%s\n") %
               recorded.frames % options.count % seconds % fps % mbps % pace %
               (recorded.interrupted ? ", interrupted" : ""))
                  .str()
                  .c_str());
  const std::string losses = LossText(outcome);
  if (!losses.empty()) std::printf("%s\n", losses.c_str());
  const std::string late = LateText(recorded.late, options.count, options.intervalMs);
  if (!late.empty()) std::printf("late: %s\n", late.c_str());
  if (recorded.frames > 0) std::printf("frames: %s\n", SummaryText(recorded.summary).c_str());
  std::printf("%s\n", RegionSummaryText(context).c_str());
  if (!options.out.empty()) std::printf("written: %s\n", options.out.c_str());
}

// The end of every run: the file closed (or removed when empty), then the
// summary, or the error of a failed or short run.
int Conclude(CameraContext& context, const Options& options,
             std::unique_ptr<FrameFileWriter>* writer, bool ok, std::string why,
             const Recorded& recorded, double seconds, ToolError* error) {
  RemoveIfEmpty(writer);
  if (*writer != nullptr && ok && !(*writer)->Close(&why)) ok = false;
  if (!ok) {
    *error = {kExitFailure, why};
    return error->code;
  }
  const SequenceOutcome outcome =
      OutcomeOf(recorded, context.core().images().Stats(), options, seconds);
  const std::string shortfall = ShortfallText(outcome);
  if (shortfall.empty()) {
    PrintSummary(context, options, recorded, outcome, nullptr);
    return kExitOk;
  }
  *error = {kExitFailure, shortfall};
  PrintSummary(context, options, recorded, outcome, error);
  return error->code;
}

// The camera's own sequence, at the camera's pace.
int RunCameraSequence(CameraContext& context, const Options& options,
                      std::unique_ptr<FrameFileWriter>* writer, ToolError* error) {
  MM::Camera& camera = context.camera();
  const bool stopOnOverflow = options.overflow == OverflowPolicy::Stop;
  const Clock::time_point start = Clock::now();
  const std::string startedAt = UtcNow();
  const int code = camera.StartSequence(options.count, options.intervalMs, stopOnOverflow);
  if (code != 0) {
    RemoveIfEmpty(writer);
    *error = {kExitFailure, (boost::format("the sequence did not start: %s (code %d)") %
                             context.session().ErrorText(code) % code)
                                .str()};
    return error->code;
  }
  SequenceRecorder recorder(context, options, writer->get(), start, startedAt);
  std::string why;
  const bool recorded = recorder.Record(&why);
  const double seconds = SecondsSince(start, Clock::now());
  camera.StopSequence();  // back to software trigger, also after a run that ended by itself
  return Conclude(context, options, writer, recorded, why, RecordedBy(recorder), seconds, error);
}

// A time-lapse: the host captures at each time point.
int RunTimeLapse(CameraContext& context, const Options& options,
                 std::unique_ptr<FrameFileWriter>* writer, ToolError* error) {
  const Clock::time_point start = Clock::now();
  TimeLapseRecorder recorder(context, options, writer->get());
  std::string why;
  const bool ok = recorder.Record(&why);
  const double seconds = SecondsSince(start, Clock::now());
  Recorded recorded = RecordedBy(recorder);
  recorded.timeLapse = true;
  recorded.late = recorder.late();
  return Conclude(context, options, writer, ok, why, recorded, seconds, error);
}

}  // namespace

int RunSequence(const Options& options, ToolError* error) {
  if (options.devices.size() > 1) return RunRigSequence(options, error);
  const auto context = CameraContext::Open(options, error);
  if (context == nullptr) return error->code;
  std::unique_ptr<FrameFileWriter> writer;
  if (!options.out.empty()) {
    std::string why;
    const double expected =
        ExpectedFileBytes(static_cast<double>(options.count), context->camera().ImageBufferSize());
    writer = OpenOutput(*context, options, expected, &why);
    if (writer == nullptr) {
      *error = {kExitFailure, why};
      return error->code;
    }
  }
  InterruptGuard interrupt;
  if (options.intervalMs > 0) return RunTimeLapse(*context, options, &writer, error);
  return RunCameraSequence(*context, options, &writer, error);
}

}  // namespace qv::host::cli
