/*
 * A queue of frames between the device, which pushes them, and the host, which pops them, guarded
 * by mu_. Push copies the pixels into a frame, reusing spare storage when there is some, adds it
 * to a ring that grows as needed, and wakes any waiter. Pop waits for a frame or for the end of
 * the acquisition, hands out the oldest frame, and keeps the caller's old frame as a spare. Spare
 * storage is counted against maxBytes together with the queued bytes, so everything held stays
 * within that limit.
 */
#include "host/image_buffer.h"

#include "interface/host_core.h"

namespace qv::host {

namespace {
// Spare storage kept for reuse; more than this would only hold memory that a
// burst once needed.
constexpr size_t kMaxSpare = 8;
}  // namespace

ImageBuffer::ImageBuffer(ImageBufferLimits limits) : limits_(limits) {}

bool ImageBuffer::Fits(size_t bytes) const {
  // A limit of 0 means no limit. Only queued bytes are checked here; spares are trimmed afterwards
  // to make room.
  if (limits_.maxFrames != 0 && count_ >= limits_.maxFrames) return false;
  if (limits_.maxBytes != 0 && queuedBytes_ + bytes > limits_.maxBytes) return false;
  return true;
}

ImageFrame ImageBuffer::TakeSpare() {
  if (spare_.empty()) return {};
  ImageFrame frame = std::move(spare_.back());
  spare_.pop_back();
  // spareBytes_ counts each spare's capacity, not its size, because capacity is the memory
  // actually held.
  spareBytes_ -= frame.pixels.capacity();
  return frame;
}

void ImageBuffer::Recycle(ImageFrame&& frame) {
  const size_t held = frame.pixels.capacity();
  if (held == 0 || spare_.size() >= kMaxSpare) return;
  // A spare is kept only if queued bytes, spares and this frame's storage together still fit
  // within maxBytes; otherwise the storage is freed.
  if (limits_.maxBytes != 0 && queuedBytes_ + spareBytes_ + held > limits_.maxBytes) return;
  if (spare_.capacity() < kMaxSpare) spare_.reserve(kMaxSpare);
  spare_.push_back(std::move(frame));
  spareBytes_ += held;
}

void ImageBuffer::TrimSpares(size_t incoming) {
  if (limits_.maxBytes == 0) return;
  // Drops the last spare first, repeating until the incoming bytes fit.
  while (!spare_.empty() && queuedBytes_ + spareBytes_ + incoming > limits_.maxBytes) {
    spareBytes_ -= spare_.back().pixels.capacity();
    spare_.pop_back();
  }
}

void ImageBuffer::Enqueue(ImageFrame&& frame) {
  if (count_ == ring_.size()) {
    // Full ring: unroll it into a larger one, oldest first.
    std::vector<ImageFrame> larger(ring_.empty() ? 8 : 2 * ring_.size());
    for (size_t i = 0; i < count_; ++i) larger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
    ring_ = std::move(larger);
    head_ = 0;
  }
  ring_[(head_ + count_) % ring_.size()] = std::move(frame);
  ++count_;
}

void ImageBuffer::DequeueOldest() {
  head_ = (head_ + 1) % ring_.size();
  --count_;
}

int ImageBuffer::Push(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel, const char* metadata) {
  // Starting from size_t{width} makes the whole product size_t rather than unsigned.
  const size_t bytes = size_t{width} * height * bytesPerPixel;
  qv::MutexLock lock(mu_);
  if (!Fits(bytes)) {
    ++refused_;
    return HostBufferFull;
  }
  ImageFrame frame = TakeSpare();
  // Storage that must grow counts as new: the spares left make room for it.
  if (frame.pixels.capacity() < bytes) TrimSpares(bytes - frame.pixels.capacity());
  frame.width = width;
  frame.height = height;
  frame.bytesPerPixel = bytesPerPixel;
  // Null pixels give a frame of zeros of the full size.
  if (pixels != nullptr) {
    frame.pixels.assign(pixels, pixels + bytes);
  } else {
    frame.pixels.assign(bytes, 0);
  }
  frame.metadata.assign(metadata != nullptr ? metadata : "");
  // Indexes count from BeginAcquisition, and nextIndex_ also serves as the count of accepted
  // frames in Stats.
  frame.index = nextIndex_++;
  queuedBytes_ += bytes;
  Enqueue(std::move(frame));
  changed_.NotifyAll();
  return 0;
}

void ImageBuffer::DropQueued() {
  // Every queued frame counts as dropped, and its storage is offered to the spares.
  dropped_ += count_;
  while (count_ > 0) {
    Recycle(std::move(Oldest()));
    DequeueOldest();
  }
  queuedBytes_ = 0;
}

void ImageBuffer::Clear() {
  qv::MutexLock lock(mu_);
  DropQueued();
}

PopResult ImageBuffer::Pop(ImageFrame* frame, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  qv::MutexLock lock(mu_);
  const bool ready =
      changed_.WaitUntil(mu_, deadline, [this]() REQUIRES(mu_) { return count_ > 0 || ended_; });
  if (!ready) return PopResult::TimedOut;
  if (count_ == 0) return PopResult::Ended;
  // The caller's previous frame becomes a spare before it is overwritten, so passing in the frame
  // from the last Pop lets its memory be reused.
  Recycle(std::move(*frame));
  *frame = std::move(Oldest());
  DequeueOldest();
  // pixels.size() equals the bytes added at Push, so queuedBytes_ stays exact.
  queuedBytes_ -= frame->pixels.size();
  return PopResult::Frame;
}

void ImageBuffer::BeginAcquisition() {
  qv::MutexLock lock(mu_);
  DropQueued();
  nextIndex_ = 0;
  refused_ = 0;
  dropped_ = 0;
  ended_ = false;
}

void ImageBuffer::EndAcquisition() {
  qv::MutexLock lock(mu_);
  ended_ = true;
  changed_.NotifyAll();
}

bool ImageBuffer::AcquisitionEnded() const {
  qv::MutexLock lock(mu_);
  return ended_;
}

ImageBufferStats ImageBuffer::Stats() const {
  qv::MutexLock lock(mu_);
  ImageBufferStats stats;
  stats.queuedFrames = count_;
  stats.queuedBytes = queuedBytes_;
  stats.accepted = nextIndex_;
  stats.refused = refused_;
  stats.dropped = dropped_;
  // Held bytes include the spares, which is the memory counted against maxBytes.
  stats.heldBytes = queuedBytes_ + spareBytes_;
  return stats;
}

}  // namespace qv::host
