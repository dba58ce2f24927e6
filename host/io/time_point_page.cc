/*
 * Turns a rig time-lapse capture into a page. TimePointStamp fills a stamp from the capture's time
 * point, seconds and exposure, plus the run's start time. TimePointFileSink::Take wraps the
 * frame's pixels in an ImageView and writes it, with its stamped metadata, as the writer's next
 * page.
 */
#include "host/io/time_point_page.h"

#include "host/io/tiff_writer.h"

namespace qv::host {

FrameStamp TimePointStamp(const TimePointCapture& capture, const std::string& startTime) {
  FrameStamp stamp;
  // The capture's time point numbers the page, not a count of pages written.
  stamp.number = static_cast<uint64_t>(capture.timePoint);
  stamp.elapsedSeconds = capture.seconds;
  stamp.exposureMs = capture.exposureMs;
  stamp.startTime = startTime;
  return stamp;
}

TimePointFileSink::TimePointFileSink(FrameFileWriter* output, std::string startedAt)
    : writer(output), startTime(std::move(startedAt)) {}

bool TimePointFileSink::Take(TimePointCapture& capture, std::string* error) {
  const ImageFrame& frame = capture.frame;
  const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  return writer->WritePage(image, StampedPage(frame.metadata, TimePointStamp(capture, startTime)),
                           error, {});
}

}  // namespace qv::host
