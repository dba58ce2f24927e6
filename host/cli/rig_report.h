// What mmgr-host says at the end of a sequence over several cameras: per
// camera its frames, its drops by cause, its largest start-of-exposure lag
// within a set and, when it failed, when and why; the matched sets; for a
// time-lapse its time points' real times and their jitter.
//
// Thread-safety: pure functions over a finished run's numbers.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/core/camera_rig.h"
#include "host/core/frame_sets.h"
#include "host/core/rig_time_lapse.h"
#include "host/core/time_lapse.h"

namespace qv::host::cli {

struct RigCameraReport {
  std::string name;
  std::string file;  // "" when not writing
  uint64_t frames = 0;
  CameraDrops drops;
  int64_t largestLagUs = 0;
  bool failed = false;
  std::string failure;
  double failedAtSeconds = 0;
  bool stopped = false;
};

struct RigReport {
  std::vector<RigCameraReport> cameras;
  long requested = 0;  // frames per camera, or time points
  double seconds = 0;
  double triggerRateHz = 0;  // 0: free-running (or a time-lapse)
  double intervalMs = 0;     // > 0: a time-lapse
  MatchSummary sets;
  std::vector<RigTimePoint> timePoints;  // time-lapse only
  std::vector<LateTimePoint> late;       // time-lapse only
  bool interrupted = false;
  std::optional<size_t> firstFailure;
  bool continueOnCameraError = false;
};

// The sets' rule in words: "trigger pulse", "nearest start of exposure" or
// "time point".
std::string RuleText(const RigReport& report);

// The report as lines of text, without line ends.
std::vector<std::string> RigReportLines(const RigReport& report);

nlohmann::json RigReportJson(const RigReport& report);

// The error of a run in which a camera failed: "camera "B" failed at 1.20 s:
// ...; the other cameras were stopped" (or "went on"); "" when none did.
std::string RigFailureText(const RigReport& report);

}  // namespace qv::host::cli
