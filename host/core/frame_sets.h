// Frames of several cameras taken together: which frames of one experiment
// belong to one moment (a "set"), by one rule that mmgr-host and the Python
// module both use.
//
// The rules:
// - Triggered (every camera on one trigger line): frames are matched by the
//   trigger pulse that started them, as the camera stamped it in the frame
//   (host/io/camera_stamp.h). One set per pulse number that any camera took;
//   a camera that missed that pulse leaves its place empty. A frame without a
//   pulse number stands in a set of its own.
// - Free-running: each camera's clock is first brought onto the host's clock
//   by an offset measured at the start: over the camera's first
//   kOffsetFrames frames, the smallest gap between the frame's arrival at
//   the host and its stamped start of exposure (the frame that came through
//   fastest). The first camera is the reference; every frame of another
//   camera joins the reference frame whose start is nearest, when that is
//   within half the reference camera's frame period (its median interval);
//   two frames of one camera that pick the same reference frame: the nearer
//   one stays, the other stands alone. A frame with no start of exposure
//   stands alone. (The cameras should run at one exposure and frame size:
//   the offset includes the exposure and readout.)
// In both, a set's spread is the largest difference between its frames'
// starts of exposure, brought onto the host's clock as above (so in a
// triggered run it shows the cameras' trigger delays).
//
// Thread-safety: pure functions over values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qv::host {

// How many of a camera's first frames its clock offset is measured over.
constexpr size_t kOffsetFrames = 8;

// One frame of one camera, as the matching sees it.
struct FrameTiming {
  uint64_t index = 0;           // its place in its camera's delivery order
  bool stamped = false;         // the frame carried a stamp at all
  uint32_t cameraFrame = 0;     // the camera's own frame count (stamped frames)
  bool timed = false;           // the stamp carried the times below
  uint32_t pulse = 0;           // the trigger pulse that started it; 0: none
  int64_t exposureStartUs = 0;  // on the camera's own clock
  int64_t arrivalUs = 0;        // its arrival at the host, on the host's clock
};

enum class MatchRule { Pulse, NearestStart };

struct FrameSet {
  // Per camera, the frame's position in that camera's list; empty: none.
  std::vector<std::optional<size_t>> members;
  // Per camera, its frame's start of exposure on the host's clock (0: none).
  std::vector<int64_t> startsUs;
  uint32_t pulse = 0;        // the pulse rule: the set's pulse number
  int64_t startUs = 0;       // the earliest start, on the host's clock
  int64_t spreadUs = 0;      // latest start minus earliest
  bool complete() const;
};

// Each camera's clock offset (its clock minus the host's, µs), measured at
// the start as described above; 0 for a camera with no timed frame.
std::vector<int64_t> ClockOffsets(const std::vector<std::vector<FrameTiming>>& cameras);

// Every frame of every camera in exactly one set, the sets in time order.
std::vector<FrameSet> MatchFrameSets(const std::vector<std::vector<FrameTiming>>& cameras,
                                     MatchRule rule);

// What the sets came to, per camera and in all.
struct MatchSummary {
  size_t complete = 0;
  size_t incomplete = 0;
  // Per camera: the largest distance of its start from the set's earliest.
  std::vector<int64_t> largestLagUs;
  int64_t largestSpreadUs = 0;
  // Frames whose stamp carried no time to match them by (FramesWithoutTheirTime).
  size_t untimed = 0;
};
MatchSummary SummariseSets(const std::vector<FrameSet>& sets, size_t cameras);

// The frames `rule` cannot match because their stamp carries no time of
// their own (no trigger pulse for the pulse rule, no start of exposure for
// either): each stands in a set of its own. A frame narrower than the whole
// timed stamp (interface/frame_stamp_layout.h: a binned frame or a small
// region) carries only its frame count.
size_t FramesWithoutTheirTime(const std::vector<std::vector<FrameTiming>>& cameras,
                              MatchRule rule);

}  // namespace qv::host
