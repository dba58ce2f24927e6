#include "host/python/recorder.h"

#include "host/core/frame_gaps.h"
#include "host/io/frame_file.h"
#include "host/io/frame_stamp.h"
#include "host/io/writer_thread.h"
#include "host/python/frame_stream.h"

namespace qv::host::python {
namespace {

std::unique_ptr<FrameFileWriter> CreateWriter(CameraLink& link, const RecordRequest& request) {
  FrameFileOptions fileOptions;
  fileOptions.path = request.path;
  fileOptions.tiffFormat = FormatForName(request.path);  // as mmgr-host names its files
  fileOptions.tiffCompression = request.compression;
  fileOptions.zarrCompression = request.zarrCompression;
  fileOptions.expectedBytes = ExpectedFileBytes(static_cast<double>(request.count),
                                                static_cast<double>(link.ImageBufferSize()));
  fileOptions.expectedFrames = request.count > 0 ? static_cast<unsigned>(request.count) : 0;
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
    // The file is written on a thread of its own while the next frames come.
    WriterThread thread([&writer](const ImageFrame& frame, const PageInfo& page, std::string* e) {
      const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
      return writer->WritePage(image, page, e);
    });
    // A frame the buffer lost while the writer's queue had filled up is the
    // writer's loss.
    stream.SetBufferLossCause([&thread] { return BufferLossCause(thread.State().everBehind); });
    ImageFrame frame;  // reused: its storage goes back to the buffer on each pop
    FrameStamp stamp;
    for (;;) {
      const StreamResult next = stream.Next(&frame, &stamp, stopRequested);
      if (next == StreamResult::Ended) break;
      if (next == StreamResult::Interrupted) {
        result.interrupted = true;
        continue;  // write what was delivered before the stop
      }
      if (!thread.Hand(&frame, StampedPage(frame.metadata, stamp), &why)) throw Failure(why);
    }
    if (!thread.Finish(&why)) throw Failure(why);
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
