// The --out file of snap and sequence: the writer chosen by the file name,
// --format and --compress — an OME-Zarr store for NAME.ome.zarr, a TIFF file
// otherwise (host/io/frame_file.h) — told what an OME file says about the
// acquisition (the camera, its pixel size, channel names and every property
// as it was at the start).
//
// Thread-safety: the host thread that drives the camera.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "host/cli/camera_context.h"
#include "host/cli/options.h"
#include "host/io/frame_file.h"

namespace qv::host::cli {

// How --out is told to replace what is there.
constexpr const char* kForceHint = "--force replaces it";

// Whether --out may be written (host/io/output_path.h), asked before the
// camera is opened; false with the one-line error. True without --out.
bool CheckOutputBeforeStart(const Options& options, ToolError* error);

// Creates the file; null with an error. The camera's properties are read
// here, once, for the OME metadata.
std::unique_ptr<FrameFileWriter> OpenOutput(CameraContext& context, const Options& options,
                                            double expectedBytes, std::string* error);

// Seconds from `start` to `stamp`.
double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp);

}  // namespace qv::host::cli
