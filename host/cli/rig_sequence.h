// `mmgr-host sequence --device A --device B ...`: one acquisition over
// several cameras at once, each with its own host core and image buffer and
// its frames drained by a thread of its own (host/core/camera_rig.h).
//
// - Free-running by default; --trigger-rate HZ triggers every camera from
//   one pulse generator (the simulated rig's trigger bus; each camera's
//   "IO:Trigger Source" is set to "Opto-isolated input" first).
// - --out NAME.EXT: one file per camera, NAME-<camera>.EXT
//   (host/io/camera_file_name.h); with --one-dataset and --out NAME.ome.zarr
//   one OME-Zarr store, image K the K-th --device's (host/io/zarr_collection.h).
// - Frames of one moment are matched into sets (host/core/frame_sets.h);
//   the report says per camera its frames, drops and largest lag, and how
//   many sets are complete.
// - --on-camera-error stop|continue: when one camera fails the others are
//   stopped or go on; every frame received is in the files either way, and
//   the run's exit code is 1.
// - --every SECONDS (or --interval MS): a time-lapse; at each time point
//   every camera captures at once, one set per time point (the loop the
//   Python module's Rig runs too: host/core/rig_time_lapse.h).
// The --set, --config and --region options apply to every camera.
// Thread-safety: the host thread; the cameras' threads live inside.
#pragma once

#include "host/cli/options.h"
#include "host/core/exit_codes.h"

namespace qv::host::cli {

int RunRigSequence(const Options& options, ToolError* error);

}  // namespace qv::host::cli
