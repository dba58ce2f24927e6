/*
 * Builds the --out writer's options from the command line and creates the writer, checks the
 * output path before the camera is used, and turns two steady-clock stamps into seconds.
 * OpenOutput does not pass a finished camera description to CreateFrameFile; it passes a callback
 * that builds one.
 */
#include "host/cli/output_file.h"

#include "host/io/camera_description.h"
#include "host/io/output_path.h"

namespace qv::host::cli {

std::unique_ptr<FrameFileWriter> OpenOutput(CameraContext& context, const Options& options,
                                            double expectedBytes, std::string* error) {
  FrameFileOptions fileOptions;
  fileOptions.path = options.out;
  // With --one-dataset, --out is a camera's image in the run's store.
  fileOptions.zarrImage = options.oneDataset;
  fileOptions.tiffFormat = ChosenFormat(options);
  fileOptions.tiffCompression = options.compression;
  // The parser has refused names the format does not take.
  ZarrCompressionNamed(options.compressionName, &fileOptions.zarrCompression);
  fileOptions.expectedBytes = expectedBytes;
  // A count of 0 or less becomes 0 expected frames; for example, -1 gives 0 instead of wrapping to
  // a huge unsigned value.
  fileOptions.expectedFrames = options.count > 0 ? static_cast<unsigned>(options.count) : 0;
  fileOptions.overwrite = options.force;
  fileOptions.overwriteHint = kForceHint;
  return CreateFrameFile(
      fileOptions,
      [&context] {
        return DescribeCamera(context.camera(), context.deviceName(),
                              std::string("mmgr-host ") + QUORVEX_PROJECT_VERSION);
      },
      error);
}

bool CheckOutputBeforeStart(const Options& options, ToolError* error) {
  if (options.out.empty()) return true;
  std::string why;
  // CheckOutputPath fills `why`, and that text becomes the tool error with the failure exit code.
  if (CheckOutputPath(options.out, options.force, kForceHint, &why)) return true;
  *error = {kExitFailure, why};
  return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point stamp) {
  return std::chrono::duration<double>(stamp - start).count();
}

}  // namespace qv::host::cli
