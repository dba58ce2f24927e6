/*
 * Turns a finished multi-camera run's numbers into report lines and a JSON object. RigReportLines
 * emits a header line and one line per camera, then the set summary. After that come optional
 * lines for untimed frames, for the time-lapse points and their lateness, and for the first
 * failure. RigReportJson carries the same figures, adding per-camera failure texts and the time
 * points themselves.
 */
#include "host/cli/rig_report.h"

#include <algorithm>
#include <boost/format.hpp>

#include "interface/frame_stamp_layout.h"

namespace qv::host::cli {
namespace {

// Converts microseconds to milliseconds as a double; for example, 1500 gives 1.5.
double Ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

std::string DropText(const CameraDrops& drops) {
  // Only causes with a nonzero count are named; for example, refused 3 and skipped 1, with total()
  // 4, gives "4 dropped (3 buffer full, 1 never delivered by the camera)".
  if (drops.total() == 0) return "no frame dropped";
  std::vector<std::string> causes;
  if (drops.refused > 0) causes.push_back((boost::format("%u buffer full") % drops.refused).str());
  if (drops.cleared > 0) {
    causes.push_back((boost::format("%u cleared from a full buffer") % drops.cleared).str());
  }
  if (drops.skipped > 0) {
    causes.push_back((boost::format("%u never delivered by the camera") % drops.skipped).str());
  }
  std::string text = (boost::format("%u dropped (") % drops.total()).str();
  // The separator goes only before the second and later causes.
  for (size_t i = 0; i < causes.size(); ++i) text += (i > 0 ? ", " : "") + causes[i];
  return text + ")";
}

std::string HowText(const RigReport& report) {
  if (report.intervalMs > 0) {
    // %g drops trailing zeros, so an interval of 2500 ms reads "one set every 2.5 s".
    return (boost::format("one set every %g s") % (report.intervalMs / 1000.0)).str();
  }
  if (report.triggerRateHz > 0) {
    return (boost::format("triggered at %g Hz") % report.triggerRateHz).str();
  }
  return "free-running";
}

std::string CameraLine(const RigCameraReport& camera, long requested) {
  std::string line = (boost::format("  \"%s\": %u of %d frames, %s, largest start lag in a set "
                                    "%.1f ms") %
                      camera.name % camera.frames % requested % DropText(camera.drops) %
                      Ms(camera.largestLagUs))
                         .str();
  // A failure takes precedence over a stop, so a failed camera is never also shown as stopped.
  if (camera.failed) {
    line += (boost::format(", failed at %.2f s") % camera.failedAtSeconds).str();
  } else if (camera.stopped) {
    line += ", stopped";
  }
  if (!camera.file.empty()) line += " -> " + camera.file;
  return line;
}

// Why frames stood alone: their stamp had no time to match them by.
std::string UntimedText(const RigReport& report) {
  // The missing stamp field is named after the run's matching rule; the minimum width is the
  // stamp's word count times its columns per word.
  return (boost::format("%u frames carried no %s in their stamp and stand in sets of their own "
                        "(the simulated cameras stamp it when configured with \"timeStamp\": "
                        "true, in frames at least %u columns wide)") %
          report.sets.untimed %
          (report.triggerRateHz > 0 ? "trigger pulse" : "start of exposure") %
          (kStampWords * kStampWordColumns))
      .str();
}

// Starts from 0, so an empty list of time points gives 0.
double LargestSpreadMs(const std::vector<RigTimePoint>& points) {
  double largest = 0;
  for (const RigTimePoint& point : points) largest = std::max(largest, point.spreadMs);
  return largest;
}

}  // namespace

std::string RuleText(const RigReport& report) {
  // The interval is checked before the trigger rate, so a time-lapse reads "time point" even when
  // a trigger rate is set.
  if (report.intervalMs > 0) return "time point";
  return report.triggerRateHz > 0 ? "trigger pulse" : "nearest start of exposure";
}

std::vector<std::string> RigReportLines(const RigReport& report) {
  std::vector<std::string> lines;
  lines.push_back((boost::format("sequence: %u cameras, %s, %.2f s%s") % report.cameras.size() %
                   HowText(report) % report.seconds % (report.interrupted ? ", interrupted" : ""))
                      .str());
  for (const RigCameraReport& camera : report.cameras) {
    lines.push_back(CameraLine(camera, report.requested));
  }
  lines.push_back((boost::format("sets: %u complete, %u incomplete (matched by %s); largest "
                                 "start difference within a set %.1f ms") %
                   report.sets.complete % report.sets.incomplete % RuleText(report) %
                   Ms(report.sets.largestSpreadUs))
                      .str());
  if (report.sets.untimed > 0) lines.push_back("unmatched: " + UntimedText(report));
  if (report.intervalMs > 0) {
    lines.push_back((boost::format("time points: %u; captures started within %.1f ms of each "
                                   "other at most") %
                     report.timePoints.size() % LargestSpreadMs(report.timePoints))
                        .str());
    // An empty late text leaves the "late:" line out.
    const std::string late = LateText(report.late, report.requested, report.intervalMs);
    if (!late.empty()) lines.push_back("late: " + late);
  }
  const std::string failure = RigFailureText(report);
  // RigFailureText is empty unless a camera failed, so the "failed:" line appears only after a
  // failure.
  if (!failure.empty()) lines.push_back("failed: " + failure);
  return lines;
}

nlohmann::json RigReportJson(const RigReport& report) {
  nlohmann::json cameras = nlohmann::json::array();
  for (const RigCameraReport& camera : report.cameras) {
    // A camera without a file gets JSON null for "file" instead of an empty string.
    nlohmann::json entry = {
        {"device", camera.name},
        {"file", camera.file.empty() ? nlohmann::json() : nlohmann::json(camera.file)},
        {"frames", camera.frames},
        {"dropped",
         {{"bufferFull", camera.drops.refused},
          {"cleared", camera.drops.cleared},
          {"neverDelivered", camera.drops.skipped}}},
        {"largestLagMs", Ms(camera.largestLagUs)},
        {"failed", camera.failed},
        {"stopped", camera.stopped}};
    // "failure" and "failedAtSeconds" are present only for failed cameras, so readers must treat
    // them as optional.
    if (camera.failed) {
      entry["failure"] = camera.failure;
      entry["failedAtSeconds"] = camera.failedAtSeconds;
    }
    cameras.push_back(entry);
  }
  // "onCameraError" holds the option's word, "continue" or "stop", rather than a boolean.
  nlohmann::json out = {
      {"cameras", cameras},
      {"requested", report.requested},
      {"seconds", report.seconds},
      {"triggerRateHz", report.triggerRateHz},
      {"interrupted", report.interrupted},
      {"onCameraError", report.continueOnCameraError ? "continue" : "stop"},
      {"sets",
       {{"complete", report.sets.complete},
        {"incomplete", report.sets.incomplete},
        {"matchedBy", RuleText(report)},
        {"largestSpreadMs", Ms(report.sets.largestSpreadUs)},
        {"untimed", report.sets.untimed}}}};
  // "intervalMs", "timePoints" and "late" exist only for a time-lapse; "late" is an empty array
  // when no point was late.
  if (report.intervalMs > 0) {
    nlohmann::json points = nlohmann::json::array();
    for (const RigTimePoint& point : report.timePoints) {
      points.push_back(
          {{"index", point.index}, {"seconds", point.seconds}, {"spreadMs", point.spreadMs}});
    }
    out["intervalMs"] = report.intervalMs;
    out["timePoints"] = points;
    nlohmann::json late = nlohmann::json::array();
    for (const LateTimePoint& point : report.late) {
      late.push_back({{"index", point.index}, {"lateSeconds", point.lateSeconds}});
    }
    out["late"] = late;
  }
  return out;
}

std::string RigFailureText(const RigReport& report) {
  // firstFailure is an index into cameras; when it is unset, the text is empty.
  if (!report.firstFailure) return "";
  const RigCameraReport& camera = report.cameras[*report.firstFailure];
  std::string text = (boost::format("camera \"%s\" failed at %.2f s: %s") % camera.name %
                      camera.failedAtSeconds % camera.failure)
                         .str();
  // With a single camera there are no other cameras to mention.
  if (report.cameras.size() < 2) return text;
  return text + (report.continueOnCameraError ? "; the other cameras went on"
                                              : "; the other cameras were stopped");
}

}  // namespace qv::host::cli
