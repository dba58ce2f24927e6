/*
 * Runs one finite sequence for the Python layer in one of two modes. With a positive interval, a
 * TimeLapse paces host snaps through the link; otherwise a LinkFeed and FrameSource pop the
 * camera's own sequence. Next() copies the shared start stamp into each frame's stamp, hands off
 * to the mode and counts delivered frames. Gaps that FrameGaps finds are queued in newGaps until
 * TakeGaps() swaps them out. When the camera's sequence ends, the stream stops it, adds the gaps
 * after the last frame and throws if fewer frames came than asked without a stop.
 */
#include "host/python/frame_stream.h"

#include <boost/format.hpp>

#include "host/io/camera_description.h"
#include "host/python/link_feed.h"

namespace qv::host::python {

// Exposure, start time, binning and region are read once, before anything starts. A time-lapse
// starts no camera sequence. producedBefore is read before StartSequence so FinishGaps can compare
// the camera's produced total across the run.
FrameStream::FrameStream(std::shared_ptr<CameraLink> camera, long frames, double intervalMs)
    : link(std::move(camera)), count(frames) {
  if (count <= 0) throw Failure("a sequence needs a frame count of at least 1");
  start.exposureMs = link->Exposure();
  start.startTime = UtcNow();
  binning = link->BinFactor();
  region = link->CurrentRegion();
  if (intervalMs > 0) {
    pacing = std::make_unique<TimeLapse>(count, intervalMs);
  } else {
    feed = std::make_unique<LinkFeed>(*link);
    source = std::make_unique<FrameSource>(*feed);
    producedBefore = link->FramesProduced();
    link->StartSequence(count, intervalMs);
  }
}

FrameStream::~FrameStream() { Stop(); }

void FrameStream::Stop() {
  // Only a stop before the end counts as early, so the destructor's Stop after a normal end leaves
  // stopped() false.
  if (!ended) stoppedEarly = true;
  // A time-lapse has no camera sequence to stop; its wait loop sees stoppedEarly instead.
  if (pacing == nullptr) link->StopSequence();  // nothing when the camera is closed already
}

std::vector<FrameGap> FrameStream::TakeGaps() {
  std::vector<FrameGap> taken;
  // Swapping hands out the queued gaps and leaves newGaps empty for the next call.
  taken.swap(newGaps);
  return taken;
}

void FrameStream::NoteGaps(std::vector<FrameGap> found) {
  newGaps.insert(newGaps.end(), found.begin(), found.end());
}

// The frames lost after the last one: the buffer's counts and the camera's
// statistics now that the camera has stopped.
void FrameStream::FinishGaps() {
  const ImageBufferStats stats = link->BufferStats();
  RunTotals totals;
  totals.accepted = stats.accepted;
  totals.refused = stats.refusedLost;
  totals.produced = ProducedBetween(producedBefore, link->FramesProduced());
  // Stopped, or ended by a full buffer: no frame still in the camera was wanted.
  totals.requested = stoppedEarly || stats.refusedLost > 0 ? 0 : static_cast<uint64_t>(count);
  NoteGaps(frameGaps.Finish(totals, bufferCause()));
}

void FrameStream::Describe(const ImageFrame& frame, FrameStamp* stamp) const {
  const ImageView image{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  ReadCameraFacts(image, stamp);
  // The bin factor and region offset are the ones read in the constructor, not re-read per frame.
  stamp->geometry = GeometryOf(image, binning, region.x, region.y);
}

std::vector<LateTimePoint> FrameStream::late() const {
  return pacing == nullptr ? std::vector<LateTimePoint>() : pacing->late();
}

StreamResult FrameStream::Next(ImageFrame* frame, FrameStamp* stamp,
                               const std::function<bool()>& stopRequested) {
  if (ended) return StreamResult::Ended;
  *stamp = start;
  if (pacing != nullptr) return NextTimePoint(frame, stamp, stopRequested);
  return NextOfCamera(frame, stamp, stopRequested);
}

StreamResult FrameStream::NextTimePoint(ImageFrame* frame, FrameStamp* stamp,
                                        const std::function<bool()>& stopRequested) {
  // Stop() from another thread ends the stream; the caller's stop request
  // interrupts it.
  bool interrupted = false;
  // Stop() is checked first, so a stop from another thread ends the wait without asking the
  // caller; interrupted records that the caller's answer ended it.
  const auto stopping = [this, &stopRequested, &interrupted] {
    if (stoppedEarly) return true;
    interrupted = stopRequested();
    return interrupted;
  };
  // Anything but Due means a stop or the end of the time points; interrupted tells the caller's
  // stop apart from the rest.
  if (pacing->WaitForNext(stopping) == TimeLapse::Step::Due) {
    link->Snap(frame);
    // The index is the TimeLapse's time point number rather than a delivery count.
    frame->index = static_cast<uint64_t>(pacing->index());
    stamp->number = frame->index;
    stamp->elapsedSeconds = pacing->startedSeconds();
    stamp->exposureMs = link->Exposure();  // each capture takes the exposure set now
    Describe(*frame, stamp);
    ++deliveredCount;
    return StreamResult::Frame;
  }
  // Only the caller's request yields Interrupted; it sets stoppedEarly, so the next call's wait
  // stops at once and the stream ends.
  if (interrupted) {
    stoppedEarly = true;
    return StreamResult::Interrupted;
  }
  // A stop by Stop() from another thread also lands here and ends the stream without Interrupted.
  ended = true;
  return StreamResult::Ended;
}

StreamResult FrameStream::NextOfCamera(ImageFrame* frame, FrameStamp* stamp,
                                       const std::function<bool()>& stopRequested) {
  // After Stop() from another thread the caller is not asked any more.
  const auto asked = [this, &stopRequested] { return !stoppedEarly && stopRequested(); };
  switch (source->Next(frame, asked)) {
    case SourceStep::Frame:
      stamp->number = frame->index;
      stamp->elapsedSeconds = link->ArrivalSeconds(frame->index);
      Describe(*frame, stamp);
      // The delivery index, the frames the buffer refused before this one and the camera's own
      // number let FrameGaps find losses; the cause callback is asked at that moment.
      NoteGaps(frameGaps.Receive({frame->index, frame->refusedBefore, stamp->cameraNumber},
                                 bufferCause()));
      ++deliveredCount;
      return StreamResult::Frame;
    case SourceStep::Interrupted:
      stoppedEarly = true;  // the source has stopped the camera
      return StreamResult::Interrupted;
    case SourceStep::Ended:
      break;
  }
  ended = true;
  // The camera is stopped before FinishGaps reads the buffer statistics and the produced total.
  link->StopSequence();  // back to software trigger for snaps
  FinishGaps();
  CheckWhole();
  return StreamResult::Ended;
}

void FrameStream::CheckWhole() const {
  // A stopped stream or a full count passes. Otherwise the buffer's refused count picks the
  // message: count 10, 7 delivered and refused 3 throws the full-buffer message naming 7.
  if (stoppedEarly || deliveredCount >= static_cast<uint64_t>(count)) return;
  if (link->BufferStats().refused > 0) {
    throw Failure((boost::format("the image buffer was full after %u frames and the camera ended "
                                 "the sequence (open the camera with a larger buffer_mb, or "
                                 "consume the frames faster)") %
                   deliveredCount)
                      .str());
  }
  throw Failure(
      (boost::format("the sequence ended after %u of %d frames") % deliveredCount % count).str());
}

}  // namespace qv::host::python
