#include "host/io/frame_file.h"

#include <filesystem>
#include <system_error>

#include "host/io/zarr_writer.h"

namespace qv::host {

std::unique_ptr<FrameFileWriter> CreateFrameFile(const FrameFileSpec& spec,
                                                 const std::function<AcquisitionInfo()>& describe,
                                                 std::string* error) {
  std::unique_ptr<FrameFileWriter> writer;
  bool describes = true;
  if (IsZarrName(spec.path)) {
    ZarrWriterOptions options;
    options.compression = spec.zarrCompression;
    writer = ZarrWriter::Create(spec.path, options, error);
  } else {
    TiffWriterOptions options;
    options.format = spec.tiffFormat;
    options.compression = spec.tiffCompression;
    options.expectedBytes = spec.expectedBytes;
    writer = TiffWriter::Create(spec.path, options, error);
    describes = spec.tiffFormat == TiffFormat::Ome;
  }
  if (writer != nullptr && describes) writer->SetAcquisition(describe());
  return writer;
}

bool RemoveIfEmpty(std::unique_ptr<FrameFileWriter>* writer) {
  if (*writer == nullptr || (*writer)->pages() != 0) return false;
  const std::string path = (*writer)->path();
  writer->reset();
  std::error_code ignored;  // nothing to report: the recording failed already or was empty
  std::filesystem::remove_all(path, ignored);
  return true;
}

}  // namespace qv::host
