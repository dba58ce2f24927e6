// Several cameras of the Python API in one acquisition (host/core/camera_rig.h):
// every camera's sequence started, each drained by a thread of its own, free-
// running or on the simulated rig's trigger bus, and the frames matched into
// sets by the rule mmgr-host uses (host/core/frame_sets.h). With an interval
// it is a time-lapse instead (host/core/rig_time_lapse.h, mmgr-host's loop):
// every camera snaps at each time point, one set per time point.
//
// Contract: with `paths` empty the frames are kept and handed back with their
// sets once every camera has ended (the run's frames must fit in memory);
// with a path per camera each camera's frames go into its file as they come
// (host/io/frame_file.h) and only their timings are kept; with a `dataset`
// every camera's frames go into its image of that one OME-Zarr store
// (host/io/zarr_collection.h), and `files` says where. A camera that
// fails is reported in the result, never thrown: the caller decides. A rig
// that cannot start (a refused sequence, no trigger bus, a file that cannot
// be created, a trigger rate with an interval) throws Failure, with nothing
// left running; so does a time-lapse whose file refused a page (the run
// ends there, every file closed). Kept time-lapse frames carry the stamp
// their page would (host/io/time_point_page.h).
// Thread-safety: one calling thread; `stopRequested` is called from every
// camera's thread (in a time-lapse, from the calling thread only).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/camera_rig.h"
#include "host/core/frame_sets.h"
#include "host/core/rig_time_lapse.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_format.h"
#include "host/python/camera_link.h"

namespace qv::host::python {

struct RigRequest {
  std::vector<std::shared_ptr<CameraLink>> cameras;
  long count = 10;
  double triggerRateHz = 0.0;  // > 0: every camera on the rig's trigger bus
  double intervalMs = 0.0;     // > 0: a time-lapse of `count` time points
  std::string adapterDir;      // where the module (and its SDK) was loaded from
  bool continueOnCameraError = false;
  std::vector<std::string> paths;  // one file per camera; empty: keep the frames
  std::string dataset;             // NAME.ome.zarr: one store, an image per camera
  bool overwrite = false;          // existing files are replaced
  TiffCompression compression = TiffCompression::None;
  ZarrCompression zarrCompression = ZarrCompression::Zstd;
  std::string creator;
};

struct RigOutcome {
  RigResult result;
  std::vector<std::vector<ImageFrame>> frames;  // per camera, when kept
  // Per camera, each kept frame's time in seconds since the start: its
  // arrival, or in a time-lapse its time point's start.
  std::vector<std::vector<double>> times;
  std::vector<FrameSet> sets;
  MatchSummary summary;
  std::vector<RigTimePoint> timePoints;  // time-lapse only, one per set
  std::vector<LateTimePoint> late;       // time-lapse only
  std::vector<std::string> files;        // per camera, where its frames went (recorded runs)
};

RigOutcome RunCameraRig(const RigRequest& request, const std::function<bool()>& stopRequested);

}  // namespace qv::host::python
