// How mmgr-host tells of frames lost during a sequence (host/core/frame_gaps.h):
// each gap as it is found, one line on stderr ("mmgr-host: gap: ..."), or
// with --json one JSON object on a line of stderr, so stdout keeps its one
// document; and the counts per cause in the run's summary.
//
// Thread-safety: the host thread that records.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "host/core/frame_gaps.h"

namespace qv::host::cli {

void ReportGaps(const std::vector<FrameGap>& gaps, bool json);

// {"event": "gap", "afterFrame": N, "frames": N, "cause": "cameraDropped", "text": "..."}
nlohmann::json GapEventJson(const FrameGap& gap);

// "gaps": {"total": N, "cameraDropped": N, "hostBufferFull": N, "writerTooSlow": N}
void AddGapsJson(const FrameGaps& gaps, nlohmann::json* document);

}  // namespace qv::host::cli
