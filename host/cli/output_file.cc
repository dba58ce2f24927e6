#include "host/cli/output_file.h"

#include "host/io/camera_description.h"

namespace qv::host::cli {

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
