// The camera's image corrections: dark field (DFC), fixed pattern (FPNC),
// flat field (FFC) and the dynamic defect correction, applied to a frame
// after the sensor made it and before the bar and counter are painted.
//
// A build ("DFCInit" etc. over N frames) feeds each frame of the build into
// a sum; after the Nth the stored correction is made from it once:
//   - dark field: the mean of the N frames; applying subtracts
//     (stored dark - black level) from each value, clamped to 0 .. full scale;
//   - flat field: the mean of the N frames (taken after the dark-field and
//     fixed-pattern corrections that apply); applying multiplies each value's
//     signal above black by mean(flat - black) / (flat - black), per colour
//     component (1 where the flat holds less than an eighth of its mean);
//   - fixed pattern: the sensor's column offsets of the build's geometry
//     (the sensor model knows them); applying subtracts them. Skipped while
//     the dark field applies: the stored dark holds the offsets already.
// The defect correction needs no build: a value whose signal above black is
// more than 1 / (1 - t) times both horizontal neighbours' (hot, t the hot
// threshold) or less than (1 - t) times both (dead, t the dead threshold),
// and differs from them by more than kDefectMargin times the spread of
// ordinary dark neighbours (CorrectionJob::darkSpreadAdu16; at least
// kDefectFloorAdu16), becomes the mean of the two neighbours: the column
// offsets and noise of a dark field are left alone. A threshold of 0
// switches its half off.
//
// A stored correction belongs to one geometry (window, orientation,
// components); frames of another geometry are left alone. Values are worked
// in 16-bit converter steps, so a depth change between build and use is
// followed. Storage is allocated when a build starts and ends (never per
// frame); applying costs work per enabled correction, nothing otherwise,
// and runs on each row right after it was made, while it is in the cache.
//
// Thread safety: none; one thread (the camera's stream thread) owns it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/frame_renderer.h"

namespace qv::sim {

// Kinds in the order of the named-value prefixes "FFC", "DFC", "FPNC".
enum CorrectionKind : unsigned { kFlatField = 0, kDarkField = 1, kFixedPattern = 2 };
constexpr unsigned kCorrectionKinds = 3;

// What one frame gets; taken under the camera's lock when the frame is planned.
struct CorrectionJob {
  struct Kind {
    bool apply = false;        // enabled and built
    unsigned buildTarget = 0;  // frames of the running build, 0: none
    uint64_t build = 0;        // which build (a new "Init" is a new one)
  };
  std::array<Kind, kCorrectionKinds> kinds;
  unsigned hotPercent = 0, deadPercent = 0;  // defect thresholds x 100, 0: that half off
  double blackAdu16 = 0;                     // the black level (0 for the noiseless picture)
  double darkSpreadAdu16 = 0;  // rms of the difference of two ordinary dark neighbours
  bool Idle() const {
    for (const Kind& k : kinds)
      if (k.apply || k.buildTarget != 0) return false;
    return hotPercent == 0 && deadPercent == 0;
  }
};

class ImageCorrections final : public RowSink {
 public:
  // Plans one frame of `pattern`'s layout at `depth` bits; false when `frameJob`
  // asks for nothing (then no row needs to come).
  bool Begin(const CorrectionJob& frameJob, const FramePattern& pattern, unsigned depth);
  // One row of the planned frame, in place: feeds the running builds and
  // applies the corrections, each stage fed what the stages before it left.
  void Row(unsigned y, uint16_t* row) override;
  // After the last row: a build that took its last frame stores its correction.
  void End(const FramePattern& pattern);
  // Gives the storage back (the camera closed).
  void Release();

 private:
  struct Geometry {
    SceneWindow window;
    Orientation orientation;
    unsigned components = 0;
    bool operator==(const Geometry& o) const {
      return window == o.window && orientation == o.orientation && components == o.components;
    }
  };
  struct Build {
    uint64_t id = 0;
    bool started = false, finished = false;
    unsigned added = 0;
    Geometry geometry;
    std::vector<uint32_t> sum;  // ADU16 per value
  };
  struct Stored {
    bool valid = false;
    Geometry geometry;
  };
  // The defect test in integers (values at the frame's depth).
  struct DefectRule {
    int black = 0;
    int hotFloor = 0, deadFloor = 0;       // least difference from the neighbours
    uint32_t hotShare = 0, deadShare = 0;  // (1 - t) x 65536, at most 65535
  };

  // Starts the build of `kind` over when `k` is a new build or the geometry
  // changed under it; true when this frame feeds it.
  bool StartCollecting(unsigned kind, const CorrectionJob::Kind& k, size_t values);
  void Collect(unsigned kind, const uint16_t* row, size_t offset);
  void StoreDark();
  void StoreFlat();
  void StoreColumnOffsets(const FramePattern& pattern);
  bool Usable(unsigned kind) const;
  void SubtractDark(uint16_t* row, size_t offset) const;
  void SubtractColumnOffsets(uint16_t* row, size_t offset) const;
  void FlattenField(uint16_t* row, size_t offset) const;
  void ReplaceDefects(uint16_t* row);

  std::array<Build, kCorrectionKinds> builds;
  std::array<Stored, kCorrectionKinds> stored;
  std::vector<int32_t> darkOffset;    // per value: stored dark - black, ADU16
  std::vector<int32_t> columnOffset;  // per value, ADU16
  std::vector<uint16_t> flatGain;     // per value, x kGainOne
  std::vector<uint16_t> rowCopy;      // one row, for the defect correction
  // The frame being made (Begin).
  CorrectionJob job;
  Geometry geometry;
  unsigned shift = 0;  // 16 - depth
  size_t rowValues = 0;
  std::array<bool, kCorrectionKinds> collecting{}, applying{};
  bool defects = false;
  DefectRule rule;
  int blackAdu16 = 0;
};

}  // namespace qv::sim
