// The frames of one sequence, taken from the host's image buffer by one rule
// for how a sequence ends, and handed to a sink (Run) or to the caller one at
// a time (Next). Every tool that consumes a sequence (mmgr-host sequence, the
// live view, the Python module) takes its frames here.
//
// The rule:
// - a frame is popped with a wait of one slice, and a stop request is asked
//   between slices;
// - Ended from the buffer (the acquisition finished, nothing is queued) ends
//   the sequence;
// - a wait that times out while the sequence no longer runs (it ended
//   without AcquisitionFinished) takes what is still queued without waiting,
//   then ends;
// - a stop request stops the camera once; the frames it had already pushed
//   are still handed out, then the sequence ends;
// - a sink that refuses a frame stops the camera and ends the run.
//
// No frame is copied here: a frame is popped into the frame the caller (Next)
// or the source (Run) holds, and a sink gets a reference to it. Its storage
// goes back to the buffer on the next pop; a sink that keeps a frame swaps
// its storage out.
// Thread-safety: one consumer thread drives a source; the feed's calls are
// made from that thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "host/core/image_buffer.h"
#include "interface/mm_device.h"

namespace qv::host {

// How long one wait for a frame lasts before a stop request is asked again.
constexpr std::chrono::milliseconds kFrameSlice{100};

// The camera side of a frame source: its image buffer's Pop, whether its
// sequence still runs, and its stop. StopSequence keeps what was pushed
// queued (a camera's stop joins its sequence thread).
class SequenceFeed {
 public:
  virtual ~SequenceFeed() = default;
  virtual PopResult Pop(ImageFrame* frame, std::chrono::milliseconds timeout) = 0;
  virtual bool SequenceRunning() = 0;
  virtual void StopSequence() = 0;
};

// A camera's sequence into the host's image buffer, both outliving the feed.
class CameraFeed final : public SequenceFeed {
 public:
  CameraFeed(ImageBuffer& buffer, MM::Camera& camera) : images(buffer), device(camera) {}
  PopResult Pop(ImageFrame* frame, std::chrono::milliseconds timeout) override {
    return images.Pop(frame, timeout);
  }
  bool SequenceRunning() override { return device.IsSequenceRunning(); }
  void StopSequence() override { device.StopSequence(); }

 private:
  ImageBuffer& images;
  MM::Camera& device;
};

// Where Run hands the frames.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // One frame, in delivery order. False, with *error set, ends the run; the
  // camera is then stopped.
  virtual bool Take(ImageFrame& frame, std::string* error) = 0;
};

enum class SourceStep {
  Frame,        // a frame was handed out
  Ended,        // the sequence has ended and every queued frame was handed out
  Interrupted,  // a stop request stopped the camera; queued frames follow
};

class FrameSource {
 public:
  // `input` outlives the source.
  explicit FrameSource(SequenceFeed& input, std::chrono::milliseconds wait = kFrameSlice)
      : feed(input), slice(wait) {}
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  // The next frame into *frame (its previous storage goes back to the
  // buffer). `stopRequested` (may be empty) is asked between waits until it
  // first answers true. After Ended every call answers Ended.
  SourceStep Next(ImageFrame* frame, const std::function<bool()>& stopRequested);

  // Hands every frame to `sink` until the sequence has ended: true then;
  // false with the sink's *error when the sink refused a frame.
  bool Run(FrameSink& sink, const std::function<bool()>& stopRequested, std::string* error);

  // A stop request stopped the camera.
  bool interrupted() const { return stopped; }

 private:
  SequenceFeed& feed;
  const std::chrono::milliseconds slice;
  ImageFrame frame;       // Run's: reused, so its storage cycles through the buffer
  bool stopped = false;   // the stop request was answered
  bool draining = false;  // the sequence no longer runs: no more waiting
  bool ended = false;
};

}  // namespace qv::host
