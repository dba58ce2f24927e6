// Records a sequence into a TIFF, OME-TIFF or OME-Zarr file with mmgr-host's
// writers (host/io/frame_file.h): the format follows the file name as with
// `mmgr-host sequence --out` (".ome.zarr": an OME-Zarr store; ".ome.tif"/
// ".ome.tiff": OME-TIFF with the camera's properties in its OME-XML;
// otherwise one plain page per frame),
// each page with the frame's metadata text, arrival time and exposure. An
// interval above 0 records a time-lapse (FrameStream), DeltaT then the time
// each capture began.
//
// Contract: the path is checked before the camera starts: a directory that
// is not there or may not be written, or an existing file or store without
// `overwrite`, throws Failure with a one-line message.
// Frames go into the file as they arrive, so memory stays at the
// image buffer's limit. When `stopRequested` answers true the camera is
// stopped, the frames already delivered are written and the file is closed;
// the result says so. A failed write, or a sequence that ended short,
// throws Failure after closing the file (a file without pages is removed).
// Thread-safety: one thread; `stopRequested` is called on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/frame_gaps.h"
#include "host/core/time_lapse.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_format.h"
#include "host/python/camera_link.h"

namespace qv::host::python {

// How record() (a camera's or a rig's) is told to replace an existing file.
constexpr const char* kOverwriteHint = "overwrite=True replaces it";

struct RecordRequest {
  std::string path;
  long count = 0;
  double intervalMs = 0.0;
  TiffCompression compression = TiffCompression::None;      // a TIFF file's
  ZarrCompression zarrCompression = ZarrCompression::Zstd;  // an OME-Zarr store's
  std::string creator;                                      // the program, for the OME-XML
  bool overwrite = false;  // an existing file or store at `path` is replaced
};

struct RecordResult {
  uint64_t frames = 0;
  bool interrupted = false;
  std::vector<LateTimePoint> late;  // a time-lapse's late time points
  std::vector<FrameGap> gaps;       // frames lost, in order (host/core/frame_gaps.h)
};

RecordResult RecordSequence(const std::shared_ptr<CameraLink>& link, const RecordRequest& request,
                            const std::function<bool()>& stopRequested);

}  // namespace qv::host::python
