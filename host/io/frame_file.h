// The file a recording goes into, chosen by its name: an OME-Zarr store for
// NAME.ome.zarr (zarr_writer.h), a TIFF or OME-TIFF file otherwise
// (tiff_writer.h). mmgr-host's --out and the Python module's record() both
// open their files here, so one name gives the same file from either.
//
// Thread-safety: none; the thread that records.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/io/frame_file_writer.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_format.h"
#include "host/io/tiff_writer.h"

namespace qv::host {

// What a recording goes into: the path chooses the format; each format reads
// its own fields.
struct FrameFileOptions {
  std::string path;
  // An image of a store of several (zarr_collection.h): an OME-Zarr image
  // whatever the path's name ("NAME.ome.zarr/1").
  bool zarrImage = false;
  TiffFormat tiffFormat = TiffFormat::Plain;
  TiffCompression tiffCompression = TiffCompression::None;
  unsigned compressionThreads = 0;  // compressed TIFF: threads per page; 0 = one per core
  ZarrCompression zarrCompression = ZarrCompression::Zstd;
  double expectedBytes = 0.0;  // to choose BigTIFF
  unsigned expectedFrames = 0;  // the planned count (OME-TIFF's SizeT until the end); 0: unknown
  // An existing file or store at `path` is replaced only when set
  // (output_path.h); the refusal ends with `overwriteHint`, how to do so.
  bool overwrite = false;
  std::string overwriteHint = "it is not replaced";
};

// Creates the file; null with an error, also when the path may not be
// written or names something that is not to be replaced (output_path.h). `describe` is called once, only for
// a format that carries the acquisition (OME-TIFF, OME-Zarr).
std::unique_ptr<FrameFileWriter> CreateFrameFile(const FrameFileOptions& fileOptions,
                                                 const std::function<AcquisitionInfo()>& describe,
                                                 std::string* error);

// Closes `writer` and removes its file or store when no frame went into it:
// a file without frames is no valid file, so none is left behind. True when
// it was removed.
bool RemoveIfEmpty(std::unique_ptr<FrameFileWriter>* writer);

}  // namespace qv::host
