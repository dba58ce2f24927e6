#include <boost/format.hpp>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/cli/camera_context.h"
#include "host/cli/commands.h"
#include "host/cli/gap_report.h"
#include "host/cli/image_summary.h"
#include "host/cli/json_output.h"
#include "host/cli/output_file.h"
#include "host/cli/page_recorder.h"
#include "host/cli/region_summary.h"
#include "host/cli/rig_sequence.h"
#include "host/cli/sequence_report.h"
#include "host/cli/time_lapse_recorder.h"
#include "host/cli/writer_behind.h"
#include "host/core/frame_gaps.h"
#include "host/core/frame_source.h"
#include "host/core/interrupt.h"
#include "host/core/time_lapse.h"
#include "host/io/camera_description.h"
#include "host/io/frame_stamp.h"
#include "host/io/tiff_writer.h"
#include "host/io/writer_thread.h"

namespace qv::host::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The consumer side of one sequence: frames leave the image buffer as they
// come (host/core/frame_source.h) and are handed to the writer thread
// (host/io/writer_thread.h), which does the per-frame work (statistics, the
// page write) while the next frames arrive; memory stays at the buffer's
// limit and the writer's queue however long the sequence is. The writer's
// time is measured so a full buffer can be explained, and a writer that
// falls behind is reported as soon as its queue is full.
class SequenceRecorder final : public FrameSink {
 public:
  SequenceRecorder(CameraContext& cameraContext, const Options& options, FrameFileWriter* output,
                   Clock::time_point began, std::string startedAt)
      : context(cameraContext),
        json(options.json),
        pages(output, options.count),
        start(began),
        startTime(std::move(startedAt)),
        exposureMs(cameraContext.camera().GetExposure()),
        bitDepth(cameraContext.camera().ImageBitDepth()),
        binning(static_cast<unsigned>(cameraContext.camera().BinFactor())),
        region(cameraContext.CurrentRegion()) {}

  // Runs until the sequence has ended, the buffer is drained and every
  // frame is written; Ctrl-C stops the camera and what it had delivered is
  // still recorded.
  bool Record(std::string* error) {
    CameraFeed feed(context.core().images(), context.camera());
    FrameSource source(feed);
    WriterThread thread([this](const ImageFrame& frame, const PageInfo& page, std::string* why) {
      const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
      return pages.Record(image, bitDepth, page, why);
    });
    writer = &thread;
    const bool taken = source.Run(*this, InterruptGuard::Requested, error);
    std::string why;
    const bool written = thread.Finish(&why);
    finalState = thread.State();
    writer = nullptr;
    wasInterrupted = source.interrupted();
    if (!taken) return false;
    if (!written) {
      *error = why;
      return false;
    }
    pages.Finish();
    return true;
  }

  // The frames lost after the last one taken; `totals` from the image buffer
  // and the camera's statistics once the sequence has stopped.
  void FinishGaps(const RunTotals& totals) { ReportGaps(gaps.Finish(totals, BufferCause()), json); }

  const PageRecorder& recorded() const { return pages; }
  const FrameGaps& frameGaps() const { return gaps; }
  bool interrupted() const { return wasInterrupted; }
  const WriterState& writerState() const { return finalState; }
  // The figures of the first moment the writer fell behind; null if never.
  const nlohmann::json& behind() const { return behindFigures; }

 private:
  bool Take(ImageFrame& frame, std::string* error) override {
    const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
    const FrameStamp frameStamp = StampOf(frame, image);
    ReportGaps(
        gaps.Receive({frame.index, frame.refusedBefore, frameStamp.cameraNumber}, BufferCause()),
        json);
    PageInfo page;
    if (pages.writing()) page = StampedPage(frame.metadata, frameStamp);
    ReportIfBehind(static_cast<double>(frame.pixels.size()));
    return writer->Hand(&frame, std::move(page), error);
  }

  void ReportIfBehind(double frameBytes) {
    if (!behindFigures.is_null()) return;
    const WriterState state = writer->State();
    if (!state.behind) return;
    ImageBuffer& buffer = context.core().images();
    const BehindFigures figures = FiguresOf(state, buffer.Stats(), buffer.limits(),
                                            SecondsSince(start, Clock::now()), frameBytes);
    behindFigures = BehindJson(figures);
    const std::string line = json ? behindFigures.dump() : "mmgr-host: " + BehindText(figures);
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  FrameStamp StampOf(const ImageFrame& frame, const ImageView& image) {
    const std::optional<Clock::time_point> arrived = context.core().TakeStamp(frame.index);
    FrameStamp frameStamp;
    frameStamp.number = frame.index;
    frameStamp.exposureMs = exposureMs;
    frameStamp.startTime = startTime;
    if (arrived) frameStamp.elapsedSeconds = SecondsSince(start, *arrived);
    ReadCameraFacts(image, &frameStamp);
    frameStamp.geometry = GeometryOf(image, binning, region.x, region.y);
    return frameStamp;
  }

  // A frame the buffer lost now: the writer's fault when its queue has
  // filled up during the run (the consumer then waited on it while the
  // buffer filled), the buffer's otherwise.
  GapCause BufferCause() const {
    return BufferLossCause((writer != nullptr ? writer->State() : finalState).everBehind);
  }

  CameraContext& context;
  const bool json;
  PageRecorder pages;  // the writer thread's while it runs
  const Clock::time_point start;
  const std::string startTime;  // ISO 8601 UTC
  const double exposureMs;
  const unsigned bitDepth;
  WriterThread* writer = nullptr;  // while Record runs
  WriterState finalState;
  nlohmann::json behindFigures;
  const unsigned binning;
  const Region region;  // fixed while the sequence runs
  FrameGaps gaps;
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
  nlohmann::json writerBehind;      // the camera's sequence: when the writer fell behind
  FrameGaps gaps;                   // the camera's own sequence only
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
    } else {
      AddGapsJson(recorded.gaps, &out);
    }
    if (!recorded.writerBehind.is_null()) out["writerBehind"] = recorded.writerBehind;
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
  const std::string gaps = GapSummaryText(recorded.gaps);
  if (!gaps.empty()) std::printf("%s\n", gaps.c_str());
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

// What the image buffer and the camera's statistics say of the whole run.
RunTotals TotalsOf(CameraContext& context, const Options& options,
                   std::optional<uint64_t> producedBefore, bool interrupted) {
  const ImageBufferStats stats = context.core().images().Stats();
  RunTotals totals;
  totals.accepted = stats.accepted;
  totals.refused = stats.refusedLost;
  totals.produced = ProducedBetween(producedBefore, ReadProducedTotal(context.device()));
  // A run stopped early (Ctrl-C, or a full buffer with --overflow stop) asked
  // for no more frames than it took: the frames still in the camera then
  // are none that anyone wanted.
  const bool stoppedEarly =
      interrupted || (stats.refused > 0 && options.overflow == OverflowPolicy::Stop);
  totals.requested = stoppedEarly ? 0 : static_cast<uint64_t>(options.count);
  return totals;
}

// The camera's own sequence, at the camera's pace.
int RunCameraSequence(CameraContext& context, const Options& options,
                      std::unique_ptr<FrameFileWriter>* writer, ToolError* error) {
  MM::Camera& camera = context.camera();
  const bool stopOnOverflow = options.overflow == OverflowPolicy::Stop;
  const std::optional<uint64_t> producedBefore = ReadProducedTotal(context.device());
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
  recorder.FinishGaps(TotalsOf(context, options, producedBefore, recorder.interrupted()));
  Recorded result = RecordedBy(recorder);
  result.gaps = recorder.frameGaps();
  result.writerBehind = recorder.behind();
  return Conclude(context, options, writer, recorded, why, result, seconds, error);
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
  if (!CheckOutputBeforeStart(options, error)) return error->code;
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
