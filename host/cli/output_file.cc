#include "host/cli/output_file.h"

#include "host/cli/camera_description.h"

namespace qv::host::cli {
namespace {

// What a page costs beyond its pixels: its directory, its description and
// its share of the OME-XML.
constexpr double kPageOverheadBytes = 64 * 1024;

}  // namespace

double ExpectedFileBytes(double frames, double frameBytes) {
  return frames * (frameBytes + kPageOverheadBytes);
}

std::unique_ptr<TiffWriter> OpenOutput(CameraContext& context, const Options& options,
                                       double expectedBytes, std::string* error) {
  TiffWriterOptions writerOptions;
  writerOptions.format = ChosenFormat(options);
  writerOptions.compression = options.compression;
  writerOptions.expectedBytes = expectedBytes;
  auto writer = TiffWriter::Create(options.out, writerOptions, error);
  if (writer != nullptr && writerOptions.format == TiffFormat::Ome) {
    writer->SetAcquisition(DescribeCamera(context.camera(), context.deviceName(),
                                          std::string("mmgr-host ") + QUORVEX_PROJECT_VERSION));
  }
  return writer;
}

double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp) {
  return std::chrono::duration<double>(stamp - start).count();
}

}  // namespace qv::host::cli
