/*
 * Opens the output file of a recording and removes it again when it got no frames. CreateFrameFile
 * first checks the path, then builds a ZarrWriter when zarrImage is set or the name is a Zarr
 * name, and a TiffWriter otherwise. The caller's acquisition description is fetched only when the
 * chosen file carries it.
 */
#include "host/io/frame_file.h"

#include <filesystem>
#include <system_error>

#include "host/io/output_path.h"
#include "host/io/zarr_writer.h"

namespace qv::host {

std::unique_ptr<FrameFileWriter> CreateFrameFile(const FrameFileOptions& fileOptions,
                                                 const std::function<AcquisitionInfo()>& describe,
                                                 std::string* error) {
  if (!CheckOutputPath(fileOptions.path, fileOptions.overwrite, fileOptions.overwriteHint, error)) {
    return nullptr;
  }
  std::unique_ptr<FrameFileWriter> writer;
  bool describes = true;
  if (fileOptions.zarrImage || IsZarrName(fileOptions.path)) {
    ZarrWriterOptions options;
    options.compression = fileOptions.zarrCompression;
    writer = ZarrWriter::Create(fileOptions.path, options, error);
  } else {
    TiffWriterOptions options;
    options.format = fileOptions.tiffFormat;
    options.compression = fileOptions.tiffCompression;
    options.expectedBytes = fileOptions.expectedBytes;
    options.expectedPages = fileOptions.expectedFrames;
    options.compressionThreads = fileOptions.compressionThreads;
    writer = TiffWriter::Create(fileOptions.path, options, error);
    describes = fileOptions.tiffFormat == TiffFormat::Ome;
  }
  // `describe` is called only for a created writer, and never for plain TIFF.
  if (writer != nullptr && describes) writer->SetAcquisition(describe());
  return writer;
}

bool RemoveIfEmpty(std::unique_ptr<FrameFileWriter>* writer) {
  if (*writer == nullptr || (*writer)->pages() != 0) return false;
  // The path is copied first, because reset destroys the writer whose path() returns a reference.
  const std::string path = (*writer)->path();
  writer->reset();
  std::error_code ignored;  // nothing to report: the recording failed already or was empty
  // remove_all covers both a single TIFF file and a Zarr directory tree.
  std::filesystem::remove_all(path, ignored);
  return true;
}

}  // namespace qv::host
