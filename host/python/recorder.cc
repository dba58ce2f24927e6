#include "host/python/recorder.h"

#include "host/cli/frame_stamp.h"
#include "host/cli/options.h"
#include "host/cli/output_file.h"
#include "host/cli/tiff_writer.h"
#include "host/python/frame_stream.h"

namespace qv::host::python {
namespace {

// The file layout mmgr-host gives the same file name.
cli::TiffFormat FormatFor(const std::string& path) {
  cli::Options options;
  options.out = path;
  return cli::ChosenFormat(options);
}

std::unique_ptr<cli::FrameFileWriter> CreateWriter(CameraLink& link,
                                                   const RecordRequest& request) {
  cli::FrameFileSpec spec;
  spec.path = request.path;
  spec.tiffFormat = FormatFor(request.path);
  spec.tiffCompression = request.compression;
  spec.zarrCompression = request.zarrCompression;
  spec.expectedBytes = cli::ExpectedFileBytes(static_cast<double>(request.count),
                                              static_cast<double>(link.ImageBufferSize()));
  std::string why;
  std::unique_ptr<cli::FrameFileWriter> writer = cli::CreateFrameFile(
      spec, [&link, &request] { return link.DescribeAcquisition(request.creator); }, &why);
  if (writer == nullptr) throw Failure(why);
  return writer;
}

// A file without frames is no valid file: none is left behind.
void Finish(std::unique_ptr<cli::FrameFileWriter>* writer, std::string* why, bool* closed) {
  *closed = cli::RemoveIfEmpty(writer) || (*writer)->Close(why);
}

}  // namespace

RecordResult RecordSequence(const std::shared_ptr<CameraLink>& link, const RecordRequest& request,
                            const std::function<bool()>& stopRequested) {
  std::unique_ptr<cli::FrameFileWriter> writer = CreateWriter(*link, request);
  RecordResult result;
  std::string why;
  bool closed = false;
  try {
    FrameStream stream(link, request.count, request.intervalMs);
    ImageFrame frame;  // reused: its storage goes back to the buffer on each pop
    cli::FrameStamp stamp;
    for (;;) {
      const StreamResult next = stream.Next(&frame, &stamp, stopRequested);
      if (next == StreamResult::Ended) break;
      if (next == StreamResult::Interrupted) {
        result.interrupted = true;
        continue;  // write what was delivered before the stop
      }
      const cli::ImageView image{frame.pixels.data(), frame.width, frame.height,
                                 frame.bytesPerPixel};
      if (!writer->WritePage(image, cli::StampedPage(frame.metadata, stamp), &why)) {
        throw Failure(why);
      }
    }
    result.frames = stream.delivered();
    result.late = stream.late();
  } catch (const Failure&) {
    // The stream's destructor stopped the camera; keep the pages written.
    Finish(&writer, &why, &closed);
    throw;
  }
  Finish(&writer, &why, &closed);
  if (!closed) throw Failure(why);
  return result;
}

}  // namespace qv::host::python
