/*
 * Formats frame gaps. Each gap becomes one stderr line, either plain text or a compact JSON object
 * from GapEventJson. The totals go into a "gaps" object holding the total and one count per cause,
 * for cause values 0 up to kGapCauses.
 */
#include "host/cli/gap_report.h"

#include <cstdio>

namespace qv::host::cli {

nlohmann::json GapEventJson(const FrameGap& gap) {
  return {{"event", "gap"},
          {"afterFrame", gap.afterFrame},
          {"frames", gap.frames},
          {"cause", GapCauseKey(gap.cause)},
          {"text", GapText(gap)}};
}

void ReportGaps(const std::vector<FrameGap>& gaps, bool json) {
  for (const FrameGap& gap : gaps) {
    const std::string line =
        json ? GapEventJson(gap).dump() : std::string("mmgr-host: gap: ") + GapText(gap);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void AddGapsJson(const FrameGaps& gaps, nlohmann::json* document) {
  nlohmann::json counts = {{"total", gaps.total()}};
  for (size_t i = 0; i < kGapCauses; ++i) {
    const auto cause = static_cast<GapCause>(i);
    counts[GapCauseKey(cause)] = gaps.count(cause);
  }
  (*document)["gaps"] = counts;
}

}  // namespace qv::host::cli
