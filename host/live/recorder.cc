#include "host/live/recorder.h"

#include <cstdio>
#include <utility>

#include "host/core/memory_budget.h"
#include "host/io/output_path.h"

namespace qv::host::live {
namespace {

// The words a gap of each cause is shown with.
const char* ReasonOf(GapCause cause) {
  switch (cause) {
    case GapCause::CameraDropped:
      return kCameraDroppedFrames;
    case GapCause::HostBufferFull:
      return kDroppedBeforeRecorder;
    case GapCause::WriterTooSlow:
      return kWriterBehind;
  }
  return kDroppedBeforeRecorder;
}

}  // namespace

Recorder::Recorder() : writerThread([this] { WriteLoop(); }) {}

Recorder::~Recorder() {
  {
    MutexLock lock(mu);
    stopping = true;
  }
  queuedChanged.NotifyAll();
  writerThread.join();
}

bool Recorder::Begin(const std::string& path, uint64_t frames, const TiffWriterOptions& options,
                     const AcquisitionInfo& acquisition, std::string* error) {
  const size_t limit = DefaultImageBufferBytes();
  MutexLock writing(writeMu);
  MutexLock lock(mu);
  if (progress.active) {
    *error = "a recording is running already (" + progress.file + ")";
    return false;
  }
  // A recording never replaces a file, whoever made it since the name was chosen.
  if (!CheckOutputPath(path, false, "a recording never replaces a file", error)) return false;
  writer = TiffWriter::Create(path, options, error);
  if (writer == nullptr) return false;
  writer->SetAcquisition(acquisition);
  progress = RecordingProgress{};
  progress.active = true;
  progress.file = path;
  progress.target = frames;
  ++recording;
  queue.clear();
  queueBytes = 0;
  queueLimit = limit;
  taken = 0;
  began = Clock::now();
  startTime = acquisition.acquired;
  numbered = false;
  gaps = FrameGaps{};
  return true;
}

void Recorder::Offer(std::shared_ptr<const ImageFrame> frame, const FrameFacts& facts) {
  {
    MutexLock lock(mu);
    // Frames that arrived before the recording began are not part of it.
    if (!progress.active || taken >= progress.target || facts.arrived < began) return;
    FrameStamp stamp = StampOf(*frame, facts);
    const size_t bytes = frame->pixels.size();
    if (!queue.empty() && queueBytes + bytes > queueLimit) {
      NoteGap(1, GapCause::WriterTooSlow);
      return;
    }
    queueBytes += bytes;
    queue.push_back({std::move(frame), std::move(stamp), recording});
    ++taken;
  }
  queuedChanged.NotifyAll();
}

FrameStamp Recorder::StampOf(const ImageFrame& frame, const FrameFacts& facts) {
  const ImageView view{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  FrameStamp stamp;
  const bool first = !numbered;
  stamp.number = NumberOf(frame.index);
  stamp.elapsedSeconds = std::chrono::duration<double>(facts.arrived - began).count();
  stamp.exposureMs = facts.exposureMs;
  stamp.startTime = startTime;
  ReadCameraFacts(view, &stamp);
  stamp.geometry = GeometryOf(view, facts.binning, facts.regionX, facts.regionY);
  const FrameArrival arrival{frame.index, frame.refusedBefore, stamp.cameraNumber};
  if (first) {
    gaps.ReceiveFirst(arrival);
  } else {
    for (const FrameGap& gap : gaps.Receive(arrival, GapCause::HostBufferFull)) {
      NoteGap(gap.frames, gap.cause);
    }
  }
  return stamp;
}

// Delivery indexes count the frames the camera handed over since its
// sequence (re)started, the ones the image buffer dropped included; after a
// restart (a geometry change) they begin again at 0, and nothing was lost.
uint64_t Recorder::NumberOf(uint64_t index) {
  uint64_t number = 0;
  if (numbered && index > lastIndex) {
    number = lastNumber + 1 + (index - lastIndex - 1);  // the gap: StampOf
  } else if (numbered) {
    number = lastNumber + 1;
  }
  numbered = true;
  lastIndex = index;
  lastNumber = number;
  return number;
}

// Losses between the same two pages and for the same cause are one gap.
void Recorder::NoteGap(uint64_t frames, GapCause cause) {
  progress.lost += frames;
  const uint64_t afterPage = taken;
  if (!progress.gaps.empty() && progress.gaps.back().afterPage == afterPage &&
      progress.gaps.back().cause == cause) {
    progress.gaps.back().frames += frames;
    return;
  }
  progress.gaps.push_back({afterPage, frames, ReasonOf(cause), cause});
}

void Recorder::Cancel() {
  MutexLock writing(writeMu);
  MutexLock lock(mu);
  if (!progress.active) return;
  progress.error = "stopped after " + std::to_string(progress.written) + " frames";
  Finish();
}

RecordingProgress Recorder::Progress() const {
  MutexLock lock(mu);
  return progress;
}

void Recorder::WriteLoop() {
  for (;;) {
    Queued item;
    {
      MutexLock lock(mu);
      queuedChanged.Wait(mu, [&]() REQUIRES(mu) { return stopping || !queue.empty(); });
      if (stopping) return;
      item = std::move(queue.front());
      queue.pop_front();
      queueBytes -= item.frame->pixels.size();
    }
    MutexLock writing(writeMu);
    WriteNext(std::move(item));
  }
}

// The item left the queue before writeMu was taken: a Cancel or a new Begin
// in between may have ended its recording, and then it is not written.
void Recorder::WriteNext(Queued item) {
  {
    MutexLock lock(mu);
    if (!progress.active || item.recording != recording || writer == nullptr) return;
  }
  const ImageFrame& frame = *item.frame;
  const ImageView view{frame.pixels.data(), frame.width, frame.height, frame.bytesPerPixel};
  std::string error;
  const bool written = writer->WritePage(view, StampedPage(frame.metadata, item.stamp), &error);
  MutexLock lock(mu);
  if (!written) {
    progress.error = error;
    Finish();
    return;
  }
  progress.written += 1;
  if (progress.written >= progress.target) Finish();
}

// A TIFF file without pages is no valid file: none is left behind.
void Recorder::Finish() {
  std::string error;
  if (!writer->Close(&error) && progress.error.empty()) progress.error = error;
  const bool empty = writer->pages() == 0;
  writer.reset();
  if (empty) std::remove(progress.file.c_str());
  progress.active = false;
  queue.clear();
  queueBytes = 0;
}

}  // namespace qv::host::live
