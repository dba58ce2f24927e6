#include "host/python/recorder.h"

#include <chrono>
#include <optional>

#include "host/io/frame_file.h"
#include "host/io/frame_stamp.h"
#include "host/python/frame_stream.h"

namespace qv::host::python {
namespace {

using Clock = std::chrono::steady_clock;

// How record() is told to replace an existing file.
constexpr const char* kOverwriteHint = "overwrite=True replaces it";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::unique_ptr<FrameFileWriter> CreateWriter(CameraLink& link, const RecordRequest& request) {
  FrameFileOptions fileOptions;
  fileOptions.path = request.path;
  fileOptions.tiffFormat = FormatForName(request.path);  // as mmgr-host names its files
  fileOptions.tiffCompression = request.compression;
  fileOptions.zarrCompression = request.zarrCompression;
  fileOptions.expectedBytes = ExpectedFileBytes(static_cast<double>(request.count),
                                                static_cast<double>(link.ImageBufferSize()));
  fileOptions.overwrite = request.overwrite;
  fileOptions.overwriteHint = kOverwriteHint;
  std::string why;
  std::unique_ptr<FrameFileWriter> writer = CreateFrameFile(
      fileOptions, [&link, &request] { return link.DescribeAcquisition(request.creator); }, &why);
  if (writer == nullptr) throw Failure(why);
  return writer;
}

// A file without frames is no valid file: none is left behind.
void Finish(std::unique_ptr<FrameFileWriter>* writer, std::string* why, bool* closed) {
  *closed = RemoveIfEmpty(writer) || (*writer)->Close(why);
}

}  // namespace

RecordResult RecordSequence(const std::shared_ptr<CameraLink>& link, const RecordRequest& request,
                            const std::function<bool()>& stopRequested) {
  std::unique_ptr<FrameFileWriter> writer = CreateWriter(*link, request);
  RecordResult result;
  std::string why;
  bool closed = false;
  try {
    FrameStream stream(link, request.count, request.intervalMs);
    // The writer's share of the time since the first frame came: nearly all
    // of it makes a full buffer the writer's fault.
    std::optional<Clock::time_point> firstFrame;
    double busySeconds = 0.0;  // writing pages
    stream.SetBufferLossCause([&busySeconds, &firstFrame] {
      const double seconds = firstFrame ? Seconds(Clock::now() - *firstFrame) : 0.0;
      return BufferLossCause(true, seconds > 0 ? busySeconds / seconds : 0.0);
    });
    ImageFrame frame;  // reused: its storage goes back to the buffer on each pop
    FrameStamp stamp;
    for (;;) {
      const StreamResult next = stream.Next(&frame, &stamp, stopRequested);
      if (next == StreamResult::Ended) break;
      if (next == StreamResult::Interrupted) {
        result.interrupted = true;
        continue;  // write what was delivered before the stop
      }
      const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
      const Clock::time_point writing = Clock::now();
      if (!firstFrame) firstFrame = writing;
      if (!writer->WritePage(image, StampedPage(frame.metadata, stamp), &why)) {
        throw Failure(why);
      }
      busySeconds += Seconds(Clock::now() - writing);
    }
    result.frames = stream.delivered();
    result.late = stream.late();
    result.gaps = stream.TakeGaps();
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
