// The --out file of snap and sequence (and of the Python module's record()):
// the writer chosen by the file name, --format and --compress — an OME-Zarr
// store for NAME.ome.zarr (host/io/zarr_writer.h), a TIFF file otherwise —
// told what an OME file says about the acquisition (the camera, its pixel
// size, channel names and every property as it was at the start).
//
// Thread-safety: the host thread that drives the camera.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "host/cli/camera_context.h"
#include "host/cli/frame_file_writer.h"
#include "host/cli/options.h"
#include "host/cli/tiff_writer.h"
#include "host/io/ome_ngff.h"

namespace qv::host::cli {

// The bytes a file of `frames` pages of `frameBytes` pixel bytes may reach
// (directories and descriptions included), to choose BigTIFF.
double ExpectedFileBytes(double frames, double frameBytes);

// What a recording goes into: the path chooses the format; each format reads
// its own fields.
struct FrameFileSpec {
  std::string path;
  TiffFormat tiffFormat = TiffFormat::Plain;
  TiffCompression tiffCompression = TiffCompression::None;
  io::ZarrCompression zarrCompression = io::ZarrCompression::Zstd;
  double expectedBytes = 0.0;  // to choose BigTIFF
};

// Creates the file; null with an error. `describe` is called once, only for
// a format that carries the acquisition (OME-TIFF, OME-Zarr).
std::unique_ptr<FrameFileWriter> CreateFrameFile(const FrameFileSpec& spec,
                                                 const std::function<AcquisitionInfo()>& describe,
                                                 std::string* error);

// The file of --out for snap and sequence. The camera's properties are read
// here, once, for the OME metadata.
std::unique_ptr<FrameFileWriter> OpenOutput(CameraContext& context, const Options& options,
                                            double expectedBytes, std::string* error);

// Closes `writer` and removes its file or store when no frame went into it:
// a file without frames is no valid file, so none is left behind. True when
// it was removed.
bool RemoveIfEmpty(std::unique_ptr<FrameFileWriter>* writer);

// Seconds from `start` to `stamp`.
double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp);

}  // namespace qv::host::cli
