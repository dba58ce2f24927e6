/*
 * Groups the frames of several cameras into sets, one moment each. MatchFrameSets first measures
 * each camera's clock offset, then either keys frames by trigger pulse in an ordered map or
 * attaches other cameras' frames to the first camera's nearest timed frame; frames that fit
 * nowhere become lone sets. Both paths end in Finished, which derives each set's start and spread
 * and sorts by start.
 */
#include "host/core/frame_sets.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace qv::host {
namespace {

using Cameras = std::vector<std::vector<FrameTiming>>;

// A frame's start of exposure on the host's clock; a frame without one is
// placed at its arrival (it then always stands alone).
int64_t HostStart(const FrameTiming& frame, int64_t offsetUs) {
  // Example: offset 3900 and stamped start 6000 give 2100 on the host's clock, comparable across
  // cameras only after this shift.
  return frame.timed ? frame.exposureStartUs - offsetUs : frame.arrivalUs;
}

FrameSet EmptySet(size_t cameras) {
  FrameSet set;
  set.members.resize(cameras);
  set.startsUs.assign(cameras, 0);
  return set;
}

void Place(FrameSet* set, size_t camera, size_t frame, int64_t startUs) {
  set->members[camera] = frame;
  set->startsUs[camera] = startUs;
}

FrameSet LoneSet(size_t cameras, size_t camera, size_t frame, int64_t startUs) {
  FrameSet set = EmptySet(cameras);
  Place(&set, camera, frame, startUs);
  return set;
}

// startUs and spreadUs from the members; drops sets that hold nothing.
std::vector<FrameSet> Finished(std::vector<FrameSet> sets) {
  std::vector<FrameSet> kept;
  for (FrameSet& set : sets) {
    // A set with no member leaves latest below earliest, which the check below uses to drop it.
    int64_t earliest = std::numeric_limits<int64_t>::max();
    int64_t latest = std::numeric_limits<int64_t>::min();
    for (size_t c = 0; c < set.members.size(); ++c) {
      if (!set.members[c]) continue;
      earliest = std::min(earliest, set.startsUs[c]);
      latest = std::max(latest, set.startsUs[c]);
    }
    if (latest < earliest) continue;
    set.startUs = earliest;
    set.spreadUs = latest - earliest;
    kept.push_back(std::move(set));
  }
  // Stable, so sets with equal starts keep their push order, lone sets before pulse or anchored
  // sets.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const FrameSet& a, const FrameSet& b) { return a.startUs < b.startUs; });
  return kept;
}

std::vector<FrameSet> MatchByPulse(const Cameras& cameras, const std::vector<int64_t>& offsets) {
  const size_t n = cameras.size();
  std::map<uint32_t, FrameSet> byPulse;
  std::vector<FrameSet> sets;
  for (size_t c = 0; c < n; ++c) {
    for (size_t k = 0; k < cameras[c].size(); ++k) {
      const FrameTiming& frame = cameras[c][k];
      const int64_t start = HostStart(frame, offsets[c]);
      // A frame without its own time or pulse cannot share a set; it gets one of its own at its
      // arrival or host start.
      if (!frame.timed || frame.pulse == 0) {
        sets.push_back(LoneSet(n, c, k, start));
        continue;
      }
      // try_emplace creates the pulse's set only on its first frame; later cameras with that pulse
      // find it.
      auto [it, added] = byPulse.try_emplace(frame.pulse, EmptySet(n));
      it->second.pulse = frame.pulse;
      // A second frame of one camera with the same pulse leaves the first in place; the newcomer's
      // lone set carries no pulse number.
      if (it->second.members[c]) {
        sets.push_back(LoneSet(n, c, k, start));  // one pulse twice on a camera
      } else {
        Place(&it->second, c, k, start);
      }
    }
  }
  for (auto& [pulse, set] : byPulse) sets.push_back(std::move(set));
  return Finished(std::move(sets));
}

// Half the median interval between the reference camera's starts; no
// bound when it has fewer than two.
int64_t NearestTolerance(const std::vector<int64_t>& starts) {
  if (starts.size() < 2) return std::numeric_limits<int64_t>::max();
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  // nth_element places the middle gap without a full sort, taking the upper middle for an even
  // count. Example: starts 0, 100, 200, 350 give gaps 100, 100, 150, median 100, tolerance 50.
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                   gaps.end());
  return gaps[gaps.size() / 2] / 2;
}

std::vector<FrameSet> MatchByNearestStart(const Cameras& cameras,
                                          const std::vector<int64_t>& offsets) {
  const size_t n = cameras.size();
  std::vector<FrameSet> sets;
  // The reference: the first camera's timed frames, in order of start.
  std::vector<FrameSet> anchored;
  std::vector<int64_t> anchors;
  if (n > 0) {
    for (size_t k = 0; k < cameras[0].size(); ++k) {
      const FrameTiming& frame = cameras[0][k];
      const int64_t start = HostStart(frame, offsets[0]);
      if (frame.timed) {
        anchors.push_back(start);
        anchored.push_back(LoneSet(n, 0, k, start));
      } else {
        sets.push_back(LoneSet(n, 0, k, start));
      }
    }
  }
  const int64_t tolerance = NearestTolerance(anchors);
  for (size_t c = 1; c < n; ++c) {
    for (size_t k = 0; k < cameras[c].size(); ++k) {
      const FrameTiming& frame = cameras[c][k];
      const int64_t start = HostStart(frame, offsets[c]);
      // lower_bound finds the first anchor at or after the start, so the only candidates are it
      // and the one before; this needs anchors ascending.
      const auto after = std::lower_bound(anchors.begin(), anchors.end(), start);
      size_t nearest = anchors.size();
      int64_t distance = std::numeric_limits<int64_t>::max();
      if (frame.timed && after != anchors.end()) {
        nearest = static_cast<size_t>(after - anchors.begin());
        distance = *after - start;
      }
      // The earlier anchor wins a tie: anchors 1000 and 2000 with start 1500 give 500 to both, and
      // `<=` picks index 0. An untimed frame keeps nearest at anchors.size().
      if (frame.timed && after != anchors.begin() && start - *(after - 1) <= distance) {
        nearest = static_cast<size_t>(after - anchors.begin()) - 1;
        distance = start - *(after - 1);
      }
      // No anchor, or one farther than half the reference period, leaves the frame on its own.
      if (nearest == anchors.size() || distance > tolerance) {
        sets.push_back(LoneSet(n, c, k, start));
        continue;
      }
      FrameSet& set = anchored[nearest];
      if (!set.members[c]) {
        Place(&set, c, k, start);
        continue;
      }
      // Two frames of this camera for one moment: the nearer one stays.
      const size_t other = *set.members[c];
      const int64_t otherStart = set.startsUs[c];
      // The frame already placed keeps its slot when at least as near its anchor; otherwise it
      // moves to a lone set with its recorded start.
      if (std::llabs(otherStart - anchors[nearest]) <= distance) {
        sets.push_back(LoneSet(n, c, k, start));
      } else {
        sets.push_back(LoneSet(n, c, other, otherStart));
        Place(&set, c, k, start);
      }
    }
  }
  for (FrameSet& set : anchored) sets.push_back(std::move(set));
  return Finished(std::move(sets));
}

}  // namespace

bool FrameSet::complete() const {
  if (members.empty()) return false;
  return std::all_of(members.begin(), members.end(),
                     [](const std::optional<size_t>& m) { return m.has_value(); });
}

std::vector<int64_t> ClockOffsets(const Cameras& cameras) {
  std::vector<int64_t> offsets;
  for (const std::vector<FrameTiming>& frames : cameras) {
    int64_t offset = std::numeric_limits<int64_t>::min();
    size_t seen = 0;
    for (const FrameTiming& frame : frames) {
      // Only timed frames count toward kOffsetFrames; untimed ones do not use up the window.
      if (seen == kOffsetFrames) break;
      if (!frame.timed) continue;
      ++seen;
      // The largest difference picks the frame that reached the host fastest. Example:
      // 5000-1200=3800 and 6000-2100=3900 give 3900, so that frame's host start equals its arrival
      // and the others' fall before theirs.
      offset = std::max(offset, frame.exposureStartUs - frame.arrivalUs);
    }
    offsets.push_back(seen > 0 ? offset : 0);
  }
  return offsets;
}

std::vector<FrameSet> MatchFrameSets(const Cameras& cameras, MatchRule rule) {
  const std::vector<int64_t> offsets = ClockOffsets(cameras);
  return rule == MatchRule::Pulse ? MatchByPulse(cameras, offsets)
                                  : MatchByNearestStart(cameras, offsets);
}

size_t FramesWithoutTheirTime(const Cameras& cameras, MatchRule rule) {
  size_t untimed = 0;
  for (const std::vector<FrameTiming>& frames : cameras) {
    for (const FrameTiming& frame : frames) {
      if (!frame.timed || (rule == MatchRule::Pulse && frame.pulse == 0)) ++untimed;
    }
  }
  return untimed;
}

MatchSummary SummariseSets(const std::vector<FrameSet>& sets, size_t cameras) {
  MatchSummary summary;
  summary.largestLagUs.assign(cameras, 0);
  for (const FrameSet& set : sets) {
    if (set.complete()) {
      ++summary.complete;
    } else {
      ++summary.incomplete;
    }
    summary.largestSpreadUs = std::max(summary.largestSpreadUs, set.spreadUs);
    for (size_t c = 0; c < cameras && c < set.members.size(); ++c) {
      if (!set.members[c]) continue;
      summary.largestLagUs[c] = std::max(summary.largestLagUs[c], set.startsUs[c] - set.startUs);
    }
  }
  return summary;
}

}  // namespace qv::host
