#include "host/cli/output_file.h"

#include <filesystem>
#include <system_error>

#include "host/cli/camera_description.h"
#include "host/io/zarr_writer.h"

namespace qv::host::cli {
namespace {

// What a page costs beyond its pixels: its directory, its description and
// its share of the OME-XML.
constexpr double kPageOverheadBytes = 64 * 1024;

}  // namespace

double ExpectedFileBytes(double frames, double frameBytes) {
  return frames * (frameBytes + kPageOverheadBytes);
}

std::unique_ptr<FrameFileWriter> CreateFrameFile(const FrameFileSpec& spec,
                                                 const std::function<AcquisitionInfo()>& describe,
                                                 std::string* error) {
  std::unique_ptr<FrameFileWriter> writer;
  bool describes = true;
  if (io::IsZarrName(spec.path)) {
    io::ZarrWriterOptions options;
    options.compression = spec.zarrCompression;
    writer = io::ZarrWriter::Create(spec.path, options, error);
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

std::unique_ptr<FrameFileWriter> OpenOutput(CameraContext& context, const Options& options,
                                            double expectedBytes, std::string* error) {
  FrameFileSpec spec;
  spec.path = options.out;
  spec.tiffFormat = ChosenFormat(options);
  spec.tiffCompression = options.compression;
  // The parser has refused names the format does not take.
  io::ZarrCompressionNamed(options.compressionName, &spec.zarrCompression);
  spec.expectedBytes = expectedBytes;
  return CreateFrameFile(
      spec,
      [&context] {
        return DescribeCamera(context.camera(), context.deviceName(),
                              std::string("mmgr-host ") + QUORVEX_PROJECT_VERSION);
      },
      error);
}

bool RemoveIfEmpty(std::unique_ptr<FrameFileWriter>* writer) {
  if (*writer == nullptr || (*writer)->pages() != 0) return false;
  const std::string path = (*writer)->path();
  writer->reset();
  std::error_code ignored;  // nothing to report: the recording failed already or was empty
  std::filesystem::remove_all(path, ignored);
  return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp) {
  return std::chrono::duration<double>(stamp - start).count();
}

}  // namespace qv::host::cli
